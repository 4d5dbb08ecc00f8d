#include "kvx/package/utility/ResourceTextTable.h"

#include "kvxcore/containers/Functors.h"

namespace KVXToolkit {

namespace {

const size_t kFirstSlots = 2;

bool sameText(const KVXCore::KVXWChar* left, const KVXCore::KVXWChar* right)
{
    return KVXCore::KVXWideCompareNullSafe(left, right) == 0;
}

} // namespace

uint64_t KVXResourceTextTable::Hash(const KVXCore::KVXWChar* text)
{
    // Four code units at a time into one multiply: hrefs are long and alike
    // in their beginnings, and every lookup hashes one. The final mix spreads
    // every unit into the low bits that choose the slot.
    uint64_t h = 0x9E3779B97F4A7C15ull;
    uint64_t word = 0;
    uint64_t units = 0;
    if (text)
        for (; *text; ++text) {
            word = word << 16 | uint16_t(*text);
            if ((++units & 3) == 0) {
                h = (h ^ word) * 0xFF51AFD7ED558CCDull;
                h ^= h >> 29;
                word = 0;
            }
        }
    h ^= word ^ units << 56;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

size_t KVXResourceTextTable::_probe(const KVXCore::KVXWChar* text, uint64_t hash) const
{
    const size_t mask = _slots.size() - 1;
    for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
        const _Slot& slot = _slots[at];
        if (!slot.resource || (slot.hash == hash && sameText(slot.text, text)))
            return at;
    }
}

KVXResource* const* KVXResourceTextTable::find(const KVXCore::KVXWChar* text) const
{
    if (_count == 0)
        return nullptr;
    const _Slot& slot = _slots[_probe(text, Hash(text))];
    return slot.resource ? &slot.resource : nullptr;
}

bool KVXResourceTextTable::insert(const KVXCore::KVXWChar* text, KVXResource* resource, bool replace)
{
    if ((_count + 1) * 2 > _slots.size())
        _grow();
    const uint64_t hash = Hash(text);
    _Slot& slot = _slots[_probe(text, hash)];
    if (slot.resource) {
        if (replace) {
            slot.text = text;
            slot.resource = resource;
        }
        return false;
    }
    slot = _Slot{hash, text, resource};
    ++_count;
    return true;
}

void KVXResourceTextTable::erase(const KVXCore::KVXWChar* text)
{
    if (_count == 0)
        return;
    const size_t mask = _slots.size() - 1;
    size_t hole = _probe(text, Hash(text));
    if (!_slots[hole].resource)
        return;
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
    std::vector<_Slot>().swap(_slots);
    _count = 0;
}

void KVXResourceTextTable::_grow()
{
    std::vector<_Slot> old;
    old.swap(_slots);
    _slots.assign(old.empty() ? kFirstSlots : old.size() * 2, _Slot{0, nullptr, nullptr});
    const size_t mask = _slots.size() - 1;
    for (const _Slot& slot : old) {
        if (!slot.resource)
            continue;
        size_t at = size_t(slot.hash) & mask;
        while (_slots[at].resource)
            at = (at + 1) & mask;
        _slots[at] = slot;
    }
}

} // namespace KVXToolkit
