#ifndef KVX_PACKAGE_UTILITY_RESOURCETEXTTABLE_H
#define KVX_PACKAGE_UTILITY_RESOURCETEXTTABLE_H

#include "kvxcore/base/CoreMemory.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace KVXToolkit {

class KVXResource;

// Resources by a text they hold (href or object id), for lookups beside the
// ordered index: one flat array probed in line, so that a lookup touches the
// slot and, on a likely hit, the resource's text, and an entry costs no
// allocation of its own. A slot keeps the text's hash and length, not the
// text: that is the resource's own, and stays unchanged while held.
class KVXResourceTextTable {
public:
    // Which of its resources' texts the table holds them by.
    enum class Keyed : uint8_t { href, objectId };
    explicit KVXResourceTextTable(Keyed keyed) : _keyed(keyed) {}
    ~KVXResourceTextTable() { delete[] _slots; }
    KVXResourceTextTable(const KVXResourceTextTable&) = delete;
    KVXResourceTextTable& operator=(const KVXResourceTextTable&) = delete;

    // A text with its hash, worked out once for several operations on the
    // same text (which must stay unchanged meanwhile). A key given to insert
    // is the resource's own text.
    struct Key {
        const KVXCore::KVXWChar* text;
        uint32_t hash;
        uint32_t length; // UINT32_MAX: as long or longer, compared unit by unit
    };
    static Key KeyOf(const KVXCore::KVXWChar* text, size_t bound);

    // A text is its code units up to the first zero. Each operation may be
    // given a bound on its length (a string's count of units), which the
    // text is not read beyond; without one the text is measured.
    // The slot's resource for the text, or null.
    KVXResource* const* find(const Key& key) const;
    KVXResource* const* find(const KVXCore::KVXWChar* text, size_t bound) const { return find(KeyOf(text, bound)); }
    KVXResource* const* find(const KVXCore::KVXWChar* text) const { return find(text, _Length(text)); }
    KVXResource** find(const KVXCore::KVXWChar* text, size_t bound)
    {
        return const_cast<KVXResource**>(static_cast<const KVXResourceTextTable*>(this)->find(text, bound));
    }
    KVXResource** find(const KVXCore::KVXWChar* text) { return find(text, _Length(text)); }
    // True when the text was new; an existing entry takes the text and the
    // resource only with replace.
    bool insert(const Key& key, KVXResource* resource, bool replace);
    bool insert(const KVXCore::KVXWChar* text, size_t bound, KVXResource* resource, bool replace)
    {
        return insert(KeyOf(text, bound), resource, replace);
    }
    bool insert(const KVXCore::KVXWChar* text, KVXResource* resource, bool replace)
    {
        return insert(text, _Length(text), resource, replace);
    }
    void erase(const KVXCore::KVXWChar* text, size_t bound);
    // Erases the text's entry only while it holds that resource; true when it did.
    bool erase(const Key& key, const KVXResource* resource);
    void erase(const KVXCore::KVXWChar* text) { erase(text, _Length(text)); }
    void clear();
    size_t size() const { return _count; }
    // Calls visit(text, resource) for every entry, in no particular order.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (size_t at = 0; at < _capacity; ++at)
            if (_slots[at].resource)
                visit(_textOf(_slots[at].resource), _slots[at].resource);
    }

    static uint64_t Hash(const KVXCore::KVXWChar* text, size_t bound);
    static uint64_t Hash(const KVXCore::KVXWChar* text) { return Hash(text, _Length(text)); }

private:
    // The text's length beside its hash, so that a hit is settled by one
    // comparison of bytes and a miss by the numbers alone.
    struct _Slot {
        uint32_t hash;
        uint32_t length; // UINT32_MAX: as long or longer, compared unit by unit
        KVXResource* resource; // null for a free slot
    };

    static size_t _Length(const KVXCore::KVXWChar* text) { return text ? KVXCore::KVXWideLength(text) : 0; }
    const KVXCore::KVXWChar* _textOf(const KVXResource* resource) const;
    // The slot holding the text, or the free slot where it would go.
    size_t _probe(const Key& key) const;
    void _eraseAt(size_t hole);
    void _grow();

    // A bare array, not a vector: every section carries two tables.
    _Slot* _slots = nullptr;
    uint32_t _capacity = 0; // a power of two, at most half full
    uint32_t _count = 0;
    Keyed _keyed;
};

// Sorts the entries by text in code-unit order (a null text is the empty
// one), entries of equal text in no particular order. Texts that share a long
// beginning, as the hrefs of one folder do, cost little more than short ones.
void KVXSortByText(std::vector<std::pair<const KVXCore::KVXWChar*, KVXResource*>>& entries);

} // namespace KVXToolkit

#endif
