#include "kvx/package/utility/ResourceTextTable.h"

#include "kvx/package/resources/Resource.h"

#include "kvxcore/containers/Functors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace KVXToolkit {

namespace {

const size_t kFirstSlots = 2;

bool sameText(const KVXCore::KVXWChar* left, const KVXCore::KVXWChar* right)
{
    return KVXCore::KVXWideCompareNullSafe(left, right) == 0;
}

} // namespace

namespace {

// The hash of a text and its length: its units up to the first zero or the
// bound, whichever comes first.
uint64_t hashText(const KVXCore::KVXWChar* text, size_t bound, size_t& units)
{
    // Four code units at a time into one multiply, read as one word while
    // none of them is zero: hrefs are long and alike in their beginnings,
    // and every lookup hashes one. The final mix spreads every unit into the
    // low bits that choose the slot.
    uint64_t h = 0x9E3779B97F4A7C15ull;
    units = 0;
    uint64_t word = 0;
    if (text) {
        for (; units + 4 <= bound; units += 4) {
            std::memcpy(&word, text + units, sizeof word);
            if ((word - 0x0001000100010001ull) & ~word & 0x8000800080008000ull)
                break;
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 29;
        }
        word = 0;
        for (; units < bound && text[units]; ++units)
            word = word << 16 | uint16_t(text[units]);
    }
    h ^= word ^ uint64_t(units) << 56;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

} // namespace

uint64_t KVXResourceTextTable::Hash(const KVXCore::KVXWChar* text, size_t bound)
{
    size_t units = 0;
    return hashText(text, bound, units);
}

KVXResourceTextTable::Key KVXResourceTextTable::KeyOf(const KVXCore::KVXWChar* text, size_t bound)
{
    size_t units = 0;
    const uint64_t hash = hashText(text, bound, units);
    return Key{text, uint32_t(hash), units < UINT32_MAX ? uint32_t(units) : UINT32_MAX};
}

const KVXCore::KVXWChar* KVXResourceTextTable::_textOf(const KVXResource* resource) const
{
    return _keyed == Keyed::href ? resource->href() : resource->objectId();
}

size_t KVXResourceTextTable::_probe(const Key& key) const
{
    const size_t mask = _capacity - 1;
    for (size_t at = size_t(key.hash) & mask;; at = (at + 1) & mask) {
        const _Slot& slot = _slots[at];
        if (!slot.resource)
            return at;
        if (slot.hash != key.hash || slot.length != key.length)
            continue;
        // Both texts hold exactly this many units before their end.
        const size_t bytes = size_t(key.length) * sizeof *key.text;
        if (bytes == 0)
            return at;
        const KVXCore::KVXWChar* text = _textOf(slot.resource);
        if (key.length == UINT32_MAX ? sameText(text, key.text) : std::memcmp(text, key.text, bytes) == 0)
            return at;
    }
}

KVXResource* const* KVXResourceTextTable::find(const Key& key) const
{
    if (_count == 0)
        return nullptr;
    const _Slot& slot = _slots[_probe(key)];
    return slot.resource ? &slot.resource : nullptr;
}

bool KVXResourceTextTable::insert(const Key& key, KVXResource* resource, bool replace)
{
    if ((size_t(_count) + 1) * 2 > _capacity)
        _grow();
    _Slot& slot = _slots[_probe(key)];
    if (slot.resource) {
        if (replace)
            slot.resource = resource;
        return false;
    }
    slot = _Slot{key.hash, key.length, resource};
    ++_count;
    return true;
}

void KVXResourceTextTable::erase(const KVXCore::KVXWChar* text, size_t bound)
{
    if (_count == 0)
        return;
    const size_t hole = _probe(KeyOf(text, bound));
    if (_slots[hole].resource)
        _eraseAt(hole);
}

bool KVXResourceTextTable::erase(const Key& key, const KVXResource* resource)
{
    if (_count == 0)
        return false;
    const size_t hole = _probe(key);
    if (!_slots[hole].resource || _slots[hole].resource != resource)
        return false;
    _eraseAt(hole);
    return true;
}

void KVXResourceTextTable::_eraseAt(size_t hole)
{
    const size_t mask = _capacity - 1;
    _slots[hole].resource = nullptr;
    --_count;
    // Entries after the hole that would no longer be found move back into it.
    for (size_t at = (hole + 1) & mask; _slots[at].resource; at = (at + 1) & mask) {
        const size_t home = size_t(_slots[at].hash) & mask;
        const bool reachable = hole <= at ? (home <= hole || home > at) : (home <= hole && home > at);
        if (reachable) {
            _slots[hole] = _slots[at];
            _slots[at].resource = nullptr;
            hole = at;
        }
    }
}

void KVXResourceTextTable::clear()
{
    delete[] _slots;
    _slots = nullptr;
    _capacity = 0;
    _count = 0;
}

void KVXResourceTextTable::_grow()
{
    if (_capacity > UINT32_MAX / 2)
        throw std::bad_alloc();
    const uint32_t capacity = _capacity ? _capacity * 2 : uint32_t(kFirstSlots);
    _Slot* slots = new _Slot[capacity]();
    const size_t mask = capacity - 1;
    for (size_t from = 0; from < _capacity; ++from) {
        const _Slot& slot = _slots[from];
        if (!slot.resource)
            continue;
        size_t at = size_t(slot.hash) & mask;
        while (slots[at].resource)
            at = (at + 1) & mask;
        slots[at] = slot;
    }
    delete[] _slots;
    _slots = slots;
    _capacity = capacity;
}

void KVXSortByText(std::vector<std::pair<const KVXCore::KVXWChar*, KVXResource*>>& entries)
{
    // Hrefs share long beginnings (the section's folder): each entry is
    // sorted by the four code units after what all share, packed in one
    // number, and only ties compare the texts.
    if (entries.size() < 2)
        return;
    static const KVXCore::KVXWChar kEmpty[1] = {0};
    auto textOf = [](const KVXCore::KVXWChar* text) { return text ? text : kEmpty; };
    const KVXCore::KVXWChar* first = textOf(entries.front().first);
    size_t shared = KVXCore::KVXWideLength(first);
    for (const auto& entry : entries) {
        const KVXCore::KVXWChar* text = textOf(entry.first);
        size_t i = 0;
        while (i < shared && text[i] == first[i])
            ++i;
        shared = i;
    }
    struct Keyed {
        uint64_t key;
        const KVXCore::KVXWChar* rest;
        std::pair<const KVXCore::KVXWChar*, KVXResource*> entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (const auto& entry : entries) {
        const KVXCore::KVXWChar* rest = textOf(entry.first) + shared;
        uint64_t key = 0;
        for (int i = 0; i < 4; ++i) {
            key = key << 16 | uint16_t(*rest);
            if (*rest)
                ++rest;
        }
        keyed.push_back(Keyed{key, rest, entry});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& left, const Keyed& right) {
        if (left.key != right.key)
            return left.key < right.key;
        return KVXCore::KVXWideCompare(left.rest, right.rest) < 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        entries[i] = keyed[i].entry;
}

} // namespace KVXToolkit
