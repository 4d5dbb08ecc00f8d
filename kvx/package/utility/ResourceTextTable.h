#ifndef KVX_PACKAGE_UTILITY_RESOURCETEXTTABLE_H
#define KVX_PACKAGE_UTILITY_RESOURCETEXTTABLE_H

#include "kvxcore/base/CoreMemory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KVXToolkit {

class KVXResource;

// Resources by a text they hold (href or object id), for lookups beside the
// ordered index: one flat array probed in line, so that a lookup touches the
// slot and the text and nothing else, and an entry costs no allocation of
// its own. The texts belong to the resources and stay unchanged while held.
class KVXResourceTextTable {
public:
    KVXResourceTextTable() : _count(0) {}

    // The slot's resource for the text, or null.
    KVXResource* const* find(const KVXCore::KVXWChar* text) const;
    KVXResource** find(const KVXCore::KVXWChar* text)
    {
        return const_cast<KVXResource**>(static_cast<const KVXResourceTextTable*>(this)->find(text));
    }
    // True when the text was new; an existing entry takes the text and the
    // resource only with replace.
    bool insert(const KVXCore::KVXWChar* text, KVXResource* resource, bool replace);
    void erase(const KVXCore::KVXWChar* text);
    void clear();
    size_t size() const { return _count; }
    // Calls visit(text, resource) for every entry, in no particular order.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const _Slot& slot : _slots)
            if (slot.resource)
                visit(slot.text, slot.resource);
    }

    static uint64_t Hash(const KVXCore::KVXWChar* text);

private:
    struct _Slot {
        uint64_t hash;
        const KVXCore::KVXWChar* text;
        KVXResource* resource; // null for a free slot
    };

    // The slot holding the text, or the free slot where it would go.
    size_t _probe(const KVXCore::KVXWChar* text, uint64_t hash) const;
    void _grow();

    std::vector<_Slot> _slots; // a power of two in size, at most half full
    size_t _count;
};

} // namespace KVXToolkit

#endif
