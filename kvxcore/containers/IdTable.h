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

// How a KVXIdTable lays out its slots and keys. Every slot starts with the
// key's hash and a ref (where its key starts in the key block, or kEmpty, or
// kGone); a layout adds what else a slot holds, hashes a key and compares it.
namespace KVXIdSlots {

typedef std::u16string_view Text;

inline constexpr uint32_t kEmpty = 0xFFFFFFFFu;
inline constexpr uint32_t kGone = 0xFFFFFFFEu;

// The keys of a table, one after the other, repacked on every rehash.
struct KeyBlock {
    std::vector<char> bytes;

    // Room for that many bytes at the end, where every ref stays below
    // limit; where they start. Raises KVXMemoryException, changing nothing.
    uint32_t add(size_t count, size_t limit)
    {
        const size_t at = bytes.size();
        if (at + count >= limit)
            fail();
        try {
            // By half again, not double: the block is most of the table,
            // and a grown one stays as it is until the next rehash.
            const size_t need = at + count;
            if (need > bytes.capacity())
                bytes.reserve(std::max(need, bytes.capacity() + bytes.capacity() / 2));
            bytes.resize(need);
        } catch (const std::bad_alloc&) {
            fail();
        }
        return uint32_t(at);
    }
    uint32_t header(uint32_t ref) const
    {
        uint32_t value;
        std::memcpy(&value, bytes.data() + ref, 4);
        return value;
    }
    [[noreturn]] static void fail()
    {
        KVX_THROW(KVXMemoryException, u"Failed to allocate id table", "KVXCore::KVXIdTable::insert");
    }
};

// Slots of a hash, a ref and the value (16 bytes for a pointer); every key
// is in the block, a unit a byte when every unit of the key is below 0x100,
// as ids nearly always are, two bytes a unit otherwise.
struct Plain {
    template <typename V>
    struct Slot {
        uint32_t hash = 0;
        uint32_t ref = kEmpty;
        V value{};
    };
    struct Probe {
        Text text;
        uint32_t hash;
    };

    // Eight bytes a step, each step mixed by a multiply; ids are short.
    static Probe probe(Text text)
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
        return Probe{text, uint32_t(h >> 32)};
    }
    // The slot's key (a live one, of the probe's hash) is the probe's.
    template <typename Slot>
    static bool holds(const Slot& slot, const Probe& probe, const KeyBlock& keys)
    {
        const uint32_t header = keys.header(slot.ref);
        if ((header & ~kNarrow) != probe.text.size())
            return false;
        const char* stored = keys.bytes.data() + slot.ref + 4;
        if (!(header & kNarrow))
            return probe.text.empty() || std::memcmp(stored, probe.text.data(), probe.text.size() * 2) == 0;
        for (size_t i = 0; i < probe.text.size(); ++i)
            if (uint16_t(probe.text[i]) != uint8_t(stored[i]))
                return false;
        return true;
    }
    // Keeps the probe's key; the slot's ref.
    template <typename Slot>
    static uint32_t keep(Slot&, const Probe& probe, KeyBlock& keys)
    {
        const Text text = probe.text;
        bool narrow = true;
        for (KVXWChar unit : text)
            narrow = narrow && uint16_t(unit) < 0x100;
        if (text.size() >= kNarrow)
            KeyBlock::fail();
        const uint32_t at = keys.add(4 + text.size() * (narrow ? 1 : 2), kGone);
        const uint32_t header = uint32_t(text.size()) | (narrow ? kNarrow : 0);
        std::memcpy(&keys.bytes[at], &header, 4);
        char* units = &keys.bytes[at + 4];
        if (narrow) {
            for (size_t i = 0; i < text.size(); ++i)
                units[i] = char(uint8_t(text[i]));
        } else if (!text.empty()) {
            std::memcpy(units, text.data(), text.size() * 2);
        }
        return at;
    }
    static bool inBlock(uint32_t) { return true; }
    static size_t keyBytes(const KeyBlock& keys, uint32_t ref)
    {
        const uint32_t header = keys.header(ref);
        return 4 + size_t(header & ~kNarrow) * (header & kNarrow ? 1 : 2);
    }

private:
    // In a key's header, beside its length: its units are a byte each.
    static constexpr uint32_t kNarrow = 0x80000000u;
};

// Slots of a hash, a ref, an 8-byte word and the value (24 bytes for a
// pointer). A key of at most eight units, each below 0x100, sits in its
// slot's word, so finding it reads the slot and nothing else; longer keys go
// to the block, two bytes a unit.
struct ShortKeysInSlot {
    template <typename V>
    struct Slot {
        uint32_t hash = 0;
        uint32_t ref = kEmpty;
        // The units of a key held in the slot, a byte each, first lowest.
        uint64_t word = 0;
        V value{};
    };
    struct Probe {
        Text text;
        uint64_t word;
        bool inSlot;
        uint32_t hash;
    };

    static Probe probe(Text text)
    {
        Probe probe{text, 0, false, 0};
        const size_t n = text.size();
        uint64_t h;
        if (n <= 8) {
            uint16_t seen = 0;
            for (size_t i = 0; i < n; ++i) {
                const uint16_t unit = uint16_t(text[i]);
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
                    word |= uint64_t(uint16_t(text[j])) << (16 * (j - i));
                h = (h ^ word) * 0xC4CEB9FE1A85EC53ull;
                h ^= h >> 29;
            }
        }
        h ^= h >> 32;
        h *= 0x9E3779B97F4A7C15ull;
        probe.hash = uint32_t(h >> 32);
        return probe;
    }
    template <typename Slot>
    static bool holds(const Slot& slot, const Probe& probe, const KeyBlock& keys)
    {
        if (probe.inSlot)
            return slot.ref == (kInSlot | uint32_t(probe.text.size())) && slot.word == probe.word;
        if (slot.ref & kInSlot)
            return false;
        return keys.header(slot.ref) == probe.text.size() &&
               std::memcmp(keys.bytes.data() + slot.ref + 4, probe.text.data(), probe.text.size() * 2) == 0;
    }
    template <typename Slot>
    static uint32_t keep(Slot& slot, const Probe& probe, KeyBlock& keys)
    {
        slot.word = probe.word;
        if (probe.inSlot)
            return kInSlot | uint32_t(probe.text.size());
        const uint32_t at = keys.add(4 + probe.text.size() * 2, kInSlot);
        const uint32_t length = uint32_t(probe.text.size());
        std::memcpy(&keys.bytes[at], &length, 4);
        std::memcpy(&keys.bytes[at + 4], probe.text.data(), probe.text.size() * 2);
        return at;
    }
    static bool inBlock(uint32_t ref) { return !(ref & kInSlot); }
    static size_t keyBytes(const KeyBlock& keys, uint32_t ref) { return 4 + size_t(keys.header(ref)) * 2; }

private:
    // In a slot's ref: the key is in the slot, and this many units long.
    // Below it, where a longer key starts in the block.
    static constexpr uint32_t kInSlot = 0x80000000u;
};

} // namespace KVXIdSlots

// Values by text key, hashed: the index beside an ordered map for lookups
// that need no order. The slots are small and contiguous and the keys they
// do not hold are copied into one block, so a lookup touches a slot and its
// key and little else, however many keys there are. Keys are wide text (a
// fixed-ASCII key raises as the wide accessor does). Unordered; not locked.
template <typename V, typename Layout = KVXIdSlots::Plain>
class KVXIdTable {
public:
    KVXIdTable() = default;
    KVXIdTable(const KVXIdTable&) = delete;
    KVXIdTable& operator=(const KVXIdTable&) = delete;

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    // A key hashed once, for lookups of the same key in several tables of
    // one layout; it reads the key's own text, so the key outlives it.
    typedef typename Layout::Probe Probe;
    static Probe probeOf(const KVXString& key) { return Layout::probe(_text(key)); }

    V* find(const KVXString& key) { return const_cast<V*>(static_cast<const KVXIdTable*>(this)->find(key)); }
    const V* find(const KVXString& key) const { return _size == 0 ? nullptr : find(probeOf(key)); }
    const V* find(const Probe& probe) const
    {
        if (_size == 0)
            return nullptr;
        for (size_t i = probe.hash & _mask;; i = (i + 1) & _mask) {
            const Slot& slot = _slots[i];
            if (slot.ref == KVXIdSlots::kEmpty)
                return nullptr;
            if (slot.hash == probe.hash && slot.ref != KVXIdSlots::kGone && Layout::holds(slot, probe, _keys))
                return &slot.value;
        }
    }

    // The value of the key, made with V() when absent. Valid until the next
    // insertion; raises KVXMemoryException without memory, changing no entry.
    V& operator[](const KVXString& key)
    {
        const Probe probe = Layout::probe(_text(key));
        if ((_size + _gone + 1) * 4 > _slots.size() * 3)
            _rehash(_size + 1);
        size_t free = SIZE_MAX;
        size_t i = probe.hash & _mask;
        for (;; i = (i + 1) & _mask) {
            Slot& slot = _slots[i];
            if (slot.ref == KVXIdSlots::kEmpty)
                break;
            if (slot.ref == KVXIdSlots::kGone) {
                if (free == SIZE_MAX)
                    free = i;
            } else if (slot.hash == probe.hash && Layout::holds(slot, probe, _keys)) {
                return slot.value;
            }
        }
        if (free != SIZE_MAX)
            i = free;
        Slot& slot = _slots[i];
        // Kept first: the slot is empty or gone, so a failure leaves it so.
        const uint32_t ref = Layout::keep(slot, probe, _keys);
        if (free != SIZE_MAX)
            --_gone;
        slot.hash = probe.hash;
        slot.ref = ref;
        slot.value = V();
        ++_size;
        return slot.value;
    }

    bool erase(const KVXString& key)
    {
        V* value = find(key);
        if (!value)
            return false;
        _drop(*reinterpret_cast<Slot*>(reinterpret_cast<char*>(value) - offsetof(Slot, value)));
        return true;
    }

    // Erases every entry for which drop(value) answers true.
    template <typename Drop>
    void eraseIf(Drop drop)
    {
        for (Slot& slot : _slots)
            if (_live(slot) && drop(slot.value))
                _drop(slot);
    }

    template <typename Visit>
    void forEach(Visit visit)
    {
        for (Slot& slot : _slots)
            if (_live(slot))
                visit(slot.value);
    }

    void clear()
    {
        std::vector<Slot>().swap(_slots);
        std::vector<char>().swap(_keys.bytes);
        _mask = 0;
        _size = 0;
        _gone = 0;
    }

    // Starts reading the slot where a lookup of the probe begins, so that
    // the lookups of one key in several tables wait for memory once.
    void prefetch(const Probe& probe) const
    {
        if (_size != 0)
            __builtin_prefetch(&_slots[probe.hash & _mask]);
    }

    // Room for that many keys without a rehash.
    void reserve(size_t keys)
    {
        if ((keys + _gone) * 4 > _slots.size() * 3)
            _rehash(keys);
    }

private:
    typedef typename Layout::template Slot<V> Slot;

    static KVXIdSlots::Text _text(const KVXString& key)
    {
        const KVXWChar* units = key;
        return units ? KVXIdSlots::Text(units, key.chars()) : KVXIdSlots::Text();
    }
    static bool _live(const Slot& slot) { return slot.ref != KVXIdSlots::kEmpty && slot.ref != KVXIdSlots::kGone; }
    void _drop(Slot& slot)
    {
        slot.ref = KVXIdSlots::kGone;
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
            KVXIdSlots::KeyBlock block;
            block.bytes.reserve(_keys.bytes.size());
            for (Slot& old : _slots) {
                if (!_live(old))
                    continue;
                size_t i = old.hash & (count - 1);
                while (slots[i].ref != KVXIdSlots::kEmpty)
                    i = (i + 1) & (count - 1);
                Slot& slot = slots[i];
                slot = std::move(old);
                if (Layout::inBlock(slot.ref)) {
                    const char* key = _keys.bytes.data() + slot.ref;
                    const size_t bytes = Layout::keyBytes(_keys, slot.ref);
                    slot.ref = uint32_t(block.bytes.size());
                    block.bytes.insert(block.bytes.end(), key, key + bytes);
                }
            }
            _slots.swap(slots);
            _keys.bytes.swap(block.bytes);
        } catch (const std::bad_alloc&) {
            KVXIdSlots::KeyBlock::fail();
        }
        _mask = count - 1;
        _gone = 0;
    }

    std::vector<Slot> _slots;
    KVXIdSlots::KeyBlock _keys;
    size_t _mask = 0;
    size_t _size = 0;
    size_t _gone = 0;
};

} // namespace KVXCore

#endif
