#ifndef KVXCORE_IDTABLE_H
#define KVXCORE_IDTABLE_H

#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/String.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace KVXCore {

// Values by text key, hashed: the index beside an ordered map for lookups
// that need no order. The keys are copied into one block (a unit a byte
// when every unit of the key is below 0x100, as ids nearly always are, two
// bytes a unit otherwise) and the slots are
// small and contiguous, so a lookup touches a slot and its key and little
// else, however many keys there are. Keys are wide text (a fixed-ASCII key
// raises as the wide accessor does). Unordered; not locked.
template <typename V>
class KVXIdTable {
public:
    KVXIdTable() = default;
    KVXIdTable(const KVXIdTable&) = delete;
    KVXIdTable& operator=(const KVXIdTable&) = delete;

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    V* find(const KVXString& key) { return const_cast<V*>(static_cast<const KVXIdTable*>(this)->find(key)); }
    const V* find(const KVXString& key) const
    {
        if (_size == 0)
            return nullptr;
        const Text text = _text(key);
        const uint32_t hash = _hash(text);
        for (size_t i = hash & _mask;; i = (i + 1) & _mask) {
            const Slot& slot = _slots[i];
            if (slot.key == kEmpty)
                return nullptr;
            if (slot.hash == hash && slot.key != kGone && _keyIs(slot.key, text))
                return &slot.value;
        }
    }

    // The value of the key, made with V() when absent. Valid until the next
    // insertion; raises KVXMemoryException without memory.
    V& operator[](const KVXString& key)
    {
        const Text text = _text(key);
        const uint32_t hash = _hash(text);
        if ((_size + _gone + 1) * 4 > _slots.size() * 3)
            _rehash(_size + 1);
        size_t free = SIZE_MAX;
        size_t i = hash & _mask;
        for (;; i = (i + 1) & _mask) {
            Slot& slot = _slots[i];
            if (slot.key == kEmpty)
                break;
            if (slot.key == kGone) {
                if (free == SIZE_MAX)
                    free = i;
            } else if (slot.hash == hash && _keyIs(slot.key, text)) {
                return slot.value;
            }
        }
        const uint32_t at = _store(text);
        if (free != SIZE_MAX) {
            i = free;
            --_gone;
        }
        Slot& slot = _slots[i];
        slot.hash = hash;
        slot.key = at;
        slot.value = V();
        ++_size;
        return slot.value;
    }

    bool erase(const KVXString& key)
    {
        V* value = find(key);
        if (!value)
            return false;
        _drop(*_slotOf(value));
        return true;
    }

    // Erases every entry for which drop(value) answers true.
    template <typename Drop>
    void eraseIf(Drop drop)
    {
        for (Slot& slot : _slots)
            if (slot.key != kEmpty && slot.key != kGone && drop(slot.value))
                _drop(slot);
    }

    template <typename Visit>
    void forEach(Visit visit)
    {
        for (Slot& slot : _slots)
            if (slot.key != kEmpty && slot.key != kGone)
                visit(slot.value);
    }

    void clear()
    {
        std::vector<Slot>().swap(_slots);
        std::vector<char>().swap(_keys);
        _mask = 0;
        _size = 0;
        _gone = 0;
    }

    // Room for that many keys without a rehash.
    void reserve(size_t keys)
    {
        if ((keys + _gone) * 4 > _slots.size() * 3)
            _rehash(keys);
    }

private:
    static const uint32_t kEmpty = 0xFFFFFFFFu;
    static const uint32_t kGone = 0xFFFFFFFEu;
    // In a key's length: its units are stored a byte each.
    static const uint32_t kNarrow = 0x80000000u;

    struct Slot {
        uint32_t hash = 0;
        // Where the key starts in the key block, or kEmpty, or kGone.
        uint32_t key = kEmpty;
        V value{};
    };
    typedef std::u16string_view Text;

    static Text _text(const KVXString& key)
    {
        const KVXWChar* units = key;
        return units ? Text(units, key.chars()) : Text();
    }
    // Eight bytes a step, each step mixed by a multiply; ids are short.
    static uint32_t _hash(Text text)
    {
        const char* p = reinterpret_cast<const char*>(text.data());
        size_t n = text.size() * 2;
        uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        if (n) {
            // The last two, four or six bytes, copied by fixed sizes, which
            // compile to plain moves where a copy of n bytes is a call.
            uint64_t word = 0;
            char* bytes = reinterpret_cast<char*>(&word);
            const size_t at = n & 4;
            if (at)
                std::memcpy(bytes, p, 4);
            if (n & 2)
                std::memcpy(bytes + at, p + at, 2);
            h = (h ^ word) * 0xC4CEB9FE1A85EC53ull;
            h ^= h >> 29;
        }
        h *= 0x9E3779B97F4A7C15ull;
        return uint32_t(h >> 32);
    }
    // A key is four bytes of length (with kNarrow), then its units.
    uint32_t _header(uint32_t at) const
    {
        uint32_t header;
        std::memcpy(&header, _keys.data() + at, 4);
        return header;
    }
    bool _keyIs(uint32_t at, Text text) const
    {
        const uint32_t header = _header(at);
        if ((header & ~kNarrow) != text.size())
            return false;
        const char* stored = _keys.data() + at + 4;
        if (!(header & kNarrow))
            return text.empty() || std::memcmp(stored, text.data(), text.size() * 2) == 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (uint16_t(text[i]) != uint8_t(stored[i]))
                return false;
        return true;
    }
    size_t _keyBytes(uint32_t at) const
    {
        const uint32_t header = _header(at);
        return 4 + size_t(header & ~kNarrow) * (header & kNarrow ? 1 : 2);
    }
    uint32_t _store(Text text)
    {
        bool narrow = true;
        for (KVXWChar unit : text)
            narrow = narrow && uint16_t(unit) < 0x100;
        const size_t bytes = 4 + text.size() * (narrow ? 1 : 2);
        const size_t at = _keys.size();
        if (text.size() >= kNarrow || at + bytes >= kGone)
            _fail();
        try {
            // By half again, not double: the block is most of the table,
            // and a grown one stays as it is until the next rehash.
            const size_t need = at + bytes;
            if (need > _keys.capacity())
                _keys.reserve(std::max(need, _keys.capacity() + _keys.capacity() / 2));
            _keys.resize(need);
        } catch (const std::bad_alloc&) {
            _fail();
        }
        const uint32_t header = uint32_t(text.size()) | (narrow ? kNarrow : 0);
        std::memcpy(&_keys[at], &header, 4);
        char* units = &_keys[at + 4];
        if (narrow) {
            for (size_t i = 0; i < text.size(); ++i)
                units[i] = char(uint8_t(text[i]));
        } else if (!text.empty()) {
            std::memcpy(units, text.data(), text.size() * 2);
        }
        return uint32_t(at);
    }
    Slot* _slotOf(V* value)
    {
        return reinterpret_cast<Slot*>(reinterpret_cast<char*>(value) - offsetof(Slot, value));
    }
    void _drop(Slot& slot)
    {
        slot.key = kGone;
        slot.value = V();
        --_size;
        ++_gone;
    }
    // A table at most half full with that many keys (it grows again at
    // three quarters); the keys that are gone leave the key block.
    void _rehash(size_t keys)
    {
        size_t count = 16;
        while (count < keys * 2)
            count *= 2;
        try {
            std::vector<Slot> slots(count);
            std::vector<char> block;
            block.reserve(_keys.size());
            for (Slot& old : _slots) {
                if (old.key == kEmpty || old.key == kGone)
                    continue;
                const char* key = _keys.data() + old.key;
                size_t i = old.hash & (count - 1);
                while (slots[i].key != kEmpty)
                    i = (i + 1) & (count - 1);
                slots[i].hash = old.hash;
                slots[i].key = uint32_t(block.size());
                slots[i].value = std::move(old.value);
                block.insert(block.end(), key, key + _keyBytes(old.key));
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
        KVX_THROW(KVXMemoryException, u"Failed to allocate id table", "KVXCore::KVXIdTable::insert");
    }

    std::vector<Slot> _slots;
    std::vector<char> _keys;
    size_t _mask = 0;
    size_t _size = 0;
    size_t _gone = 0;
};

} // namespace KVXCore

#endif
