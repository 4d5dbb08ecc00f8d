#ifndef KVXCORE_CONTAINERS_NODEINDEX_H
#define KVXCORE_CONTAINERS_NODEINDEX_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KVXCore {

// Finds a node by its key where each node knows its own key: a table of node
// numbers alone, open addressed and at most half full, so an entry costs a
// few bytes and no allocation. keyOf(node) gives a held node's key; the keys
// are addresses.
class KVXNodeIndex {
public:
    typedef uint32_t Node;
    static constexpr Node kNone = UINT32_MAX;

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    template <typename KeyOf>
    Node find(const void* key, KeyOf keyOf) const
    {
        if (_slots.empty())
            return kNone;
        for (size_t i = _home(key);; i = (i + 1) & _mask()) {
            const Node node = _slots[i];
            if (node == kNone || keyOf(node) == key)
                return node;
        }
    }

    // Room for one more entry; raises std::bad_alloc and then changes nothing.
    template <typename KeyOf>
    void reserveOne(KeyOf keyOf)
    {
        if ((_size + 1) * 2 <= _slots.size())
            return;
        std::vector<Node> old(_slots.empty() ? 16 : _slots.size() * 2, kNone);
        old.swap(_slots);
        for (Node node : old)
            if (node != kNone)
                _place(node, keyOf(node));
    }

    // For a node whose key is not held, after reserveOne.
    template <typename KeyOf>
    void insert(Node node, KeyOf keyOf) noexcept
    {
        _place(node, keyOf(node));
        ++_size;
    }

    // Takes the held key's node out; the key of every other node must still
    // be known, as those after it close the gap.
    template <typename KeyOf>
    void erase(const void* key, KeyOf keyOf) noexcept
    {
        if (_slots.empty())
            return;
        size_t gap = _home(key);
        for (; _slots[gap] != kNone; gap = (gap + 1) & _mask())
            if (keyOf(_slots[gap]) == key)
                break;
        if (_slots[gap] == kNone)
            return;
        --_size;
        // Each later entry of the run moves into the gap unless the gap lies
        // before its home, where a lookup would never reach it.
        for (size_t i = (gap + 1) & _mask(); _slots[i] != kNone; i = (i + 1) & _mask()) {
            const size_t home = _home(keyOf(_slots[i]));
            if (((i - home) & _mask()) >= ((i - gap) & _mask())) {
                _slots[gap] = _slots[i];
                gap = i;
            }
        }
        _slots[gap] = kNone;
    }

    // Every entry out, the room kept: for nodes that are numbered anew and
    // inserted again, no more of them than were held.
    void reset() noexcept
    {
        std::fill(_slots.begin(), _slots.end(), kNone);
        _size = 0;
    }

    void clear() noexcept
    {
        std::vector<Node>().swap(_slots);
        _size = 0;
    }

private:
    size_t _mask() const { return _slots.size() - 1; }
    size_t _home(const void* key) const
    {
        // Addresses differ in their middle bits; the multiply spreads them
        // into the top ones, which pick the slot.
        const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return size_t(mixed >> 32) & _mask();
    }
    void _place(Node node, const void* key) noexcept
    {
        size_t i = _home(key);
        while (_slots[i] != kNone)
            i = (i + 1) & _mask();
        _slots[i] = node;
    }

    std::vector<Node> _slots;
    size_t _size = 0;
};

} // namespace KVXCore

#endif
