#ifndef KVX_PACKAGE_UTILITY_CONTENTIDINDEX_H
#define KVX_PACKAGE_UTILITY_CONTENTIDINDEX_H

#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/String.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace KVXToolkit {

class KVXClass;
class KVXContentElement;
class KVXEntity;
class KVXFeature;
class KVXGroup;
class KVXInstance;
class KVXObject;
class KVXPropertySet;

// Values by id, hashed, for a content's lookups. An id of at most eight
// units, each below 0x100, as a document's nearly always are, sits in its
// slot, so finding it reads the slot and nothing else; longer ids go to a
// key block. Unordered; not locked.
template <typename V>
class KVXContentIdTable {
public:
    KVXContentIdTable() = default;
    KVXContentIdTable(const KVXContentIdTable&) = delete;
    KVXContentIdTable& operator=(const KVXContentIdTable&) = delete;

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    V* find(const KVXCore::KVXString& key)
    {
        return const_cast<V*>(static_cast<const KVXContentIdTable*>(this)->find(key));
    }
    const V* find(const KVXCore::KVXString& key) const
    {
        if (_size == 0)
            return nullptr;
        const Probe probe = _probe(key);
        for (size_t i = probe.hash & _mask;; i = (i + 1) & _mask) {
            const Slot& slot = _slots[i];
            if (slot.ref == kEmpty)
                return nullptr;
            if (_is(slot, probe))
                return &slot.value;
        }
    }

    // The value of the id, made with V() when absent. Valid until the next
    // insertion; raises KVXMemoryException without memory, changing nothing.
    V& operator[](const KVXCore::KVXString& key)
    {
        const Probe probe = _probe(key);
        if ((_size + _gone + 1) * 4 > _slots.size() * 3)
            _rehash(_size + 1);
        size_t free = SIZE_MAX;
        size_t i = probe.hash & _mask;
        for (;; i = (i + 1) & _mask) {
            Slot& slot = _slots[i];
            if (slot.ref == kEmpty)
                break;
            if (slot.ref == kGone) {
                if (free == SIZE_MAX)
                    free = i;
            } else if (_is(slot, probe)) {
                return slot.value;
            }
        }
        const uint32_t ref = probe.inSlot ? kInSlot | uint32_t(probe.text.size()) : _store(probe.text);
        if (free != SIZE_MAX) {
            i = free;
            --_gone;
        }
        Slot& slot = _slots[i];
        slot.hash = probe.hash;
        slot.ref = ref;
        slot.word = probe.word;
        slot.value = V();
        ++_size;
        return slot.value;
    }

    bool erase(const KVXCore::KVXString& key)
    {
        V* value = find(key);
        if (!value)
            return false;
        Slot* slot = reinterpret_cast<Slot*>(reinterpret_cast<char*>(value) - offsetof(Slot, value));
        slot->ref = kGone;
        slot->value = V();
        --_size;
        ++_gone;
        return true;
    }

    void clear()
    {
        std::vector<Slot>().swap(_slots);
        std::vector<char>().swap(_keys);
        _mask = 0;
        _size = 0;
        _gone = 0;
    }

private:
    static const uint32_t kEmpty = 0xFFFFFFFFu;
    static const uint32_t kGone = 0xFFFFFFFEu;
    // In a slot's ref: the id is in the slot, and this many units long.
    // Below it, where a longer id starts in the key block.
    static const uint32_t kInSlot = 0x80000000u;
    typedef std::u16string_view Text;

    struct Slot {
        uint32_t hash = 0;
        uint32_t ref = kEmpty;
        // The units of an id held in the slot, a byte each, first lowest.
        uint64_t word = 0;
        V value{};
    };
    // An id as a lookup compares it.
    struct Probe {
        Text text;
        uint64_t word;
        bool inSlot;
        uint32_t hash;
    };

    static Probe _probe(const KVXCore::KVXString& key)
    {
        const KVXCore::KVXWChar* units = key;
        Probe probe{units ? Text(units, key.chars()) : Text(), 0, false, 0};
        const size_t n = probe.text.size();
        uint64_t h;
        if (n <= 8) {
            uint16_t seen = 0;
            for (size_t i = 0; i < n; ++i) {
                const uint16_t unit = uint16_t(probe.text[i]);
                seen |= unit;
                probe.word |= uint64_t(unit & 0xFF) << (8 * i);
            }
            probe.inSlot = seen < 0x100;
        }
        if (probe.inSlot) {
            h = (probe.word ^ (uint64_t(n) << 59)) * 0xFF51AFD7ED558CCDull;
        } else {
            // Four units a step, each mixed by a multiply.
            h = 0x9E3779B97F4A7C15ull ^ n;
            for (size_t i = 0; i < n; i += 4) {
                uint64_t word = 0;
                for (size_t j = i; j < n && j < i + 4; ++j)
                    word |= uint64_t(uint16_t(probe.text[j])) << (16 * (j - i));
                h = (h ^ word) * 0xC4CEB9FE1A85EC53ull;
                h ^= h >> 29;
            }
        }
        h ^= h >> 32;
        h *= 0x9E3779B97F4A7C15ull;
        probe.hash = uint32_t(h >> 32);
        return probe;
    }
    bool _is(const Slot& slot, const Probe& probe) const
    {
        if (slot.hash != probe.hash || slot.ref == kGone)
            return false;
        if (probe.inSlot)
            return slot.ref == (kInSlot | uint32_t(probe.text.size())) && slot.word == probe.word;
        if (slot.ref & kInSlot)
            return false;
        // A key in the block: four bytes of length, then its units.
        uint32_t length;
        std::memcpy(&length, _keys.data() + slot.ref, 4);
        return length == probe.text.size() &&
               std::memcmp(_keys.data() + slot.ref + 4, probe.text.data(), probe.text.size() * 2) == 0;
    }
    size_t _keyBytes(uint32_t ref) const
    {
        uint32_t length;
        std::memcpy(&length, _keys.data() + ref, 4);
        return 4 + size_t(length) * 2;
    }
    uint32_t _store(Text text)
    {
        const size_t bytes = 4 + text.size() * 2;
        const size_t at = _keys.size();
        if (at + bytes >= kInSlot)
            _fail();
        try {
            // By half again, not double: a grown block stays as it is until
            // the next rehash.
            const size_t need = at + bytes;
            if (need > _keys.capacity())
                _keys.reserve(std::max(need, _keys.capacity() + _keys.capacity() / 2));
            _keys.resize(need);
        } catch (const std::bad_alloc&) {
            _fail();
        }
        const uint32_t length = uint32_t(text.size());
        std::memcpy(&_keys[at], &length, 4);
        std::memcpy(&_keys[at + 4], text.data(), text.size() * 2);
        return uint32_t(at);
    }
    // A table at most half full with that many ids (it grows again at three
    // quarters); the ids that are gone leave the key block.
    void _rehash(size_t keys)
    {
        size_t count = 16;
        while (count < keys * 2)
            count *= 2;
        try {
            std::vector<Slot> slots(count);
            std::vector<char> block;
            block.reserve(_keys.size());
            for (const Slot& old : _slots) {
                if (old.ref == kEmpty || old.ref == kGone)
                    continue;
                size_t i = old.hash & (count - 1);
                while (slots[i].ref != kEmpty)
                    i = (i + 1) & (count - 1);
                slots[i] = old;
                if (!(old.ref & kInSlot)) {
                    const char* key = _keys.data() + old.ref;
                    slots[i].ref = uint32_t(block.size());
                    block.insert(block.end(), key, key + _keyBytes(old.ref));
                }
            }
            _slots.swap(slots);
            _keys.swap(block);
        } catch (const std::bad_alloc&) {
            _fail();
        }
        _mask = count - 1;
        _gone = 0;
    }
    [[noreturn]] static void _fail()
    {
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate id table", "KVXToolkit::KVXContentIdTable::insert");
    }

    std::vector<Slot> _slots;
    std::vector<char> _keys;
    size_t _mask = 0;
    size_t _size = 0;
    size_t _gone = 0;
};

// What a content holds by id, kind by kind, hashed: the lookups of a parse
// and a merge, beside the content's ordered maps (which keep the id order
// for walks and writes). Each kind's table is small and contiguous, so a
// lookup touches little memory. Owns nothing.
class KVXContentIdIndex {
public:
    template <typename Element>
    using Table = KVXContentIdTable<Element*>;
    // One kind of what the index holds.
    template <typename Element>
    using Kind = Table<Element> KVXContentIdIndex::*;

    Table<KVXClass> classes;
    Table<KVXFeature> features;
    Table<KVXEntity> entities;
    Table<KVXObject> objects;
    Table<KVXGroup> groups;
    Table<KVXInstance> instances;
    Table<KVXPropertySet> sharedSets;
    // The nested sets of the parse under way; owned by their owners.
    Table<KVXPropertySet> nestedSets;

    template <typename Element>
    Element* find(Kind<Element> kind, const KVXCore::KVXString& id) const
    {
        Element* const* found = (this->*kind).find(id);
        return found ? *found : nullptr;
    }
    // The object, group, entity, feature or class of the id, in this order
    // of precedence.
    KVXContentElement* findElement(const KVXCore::KVXString& id) const;
    // The shared set of the id, else the nested set of the parse under way.
    KVXPropertySet* findPropertySet(const KVXCore::KVXString& id) const;

    // Clears the kind under the id.
    template <typename Element>
    void erase(Kind<Element> kind, const KVXCore::KVXString& id)
    {
        (this->*kind).erase(id);
    }
    void clear();
};

} // namespace KVXToolkit

#endif
