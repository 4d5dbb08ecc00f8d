#ifndef KVXCORE_CHAINPOOL_H
#define KVXCORE_CHAINPOOL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace KVXCore {

// Values in doubly linked chains over one block of nodes, linked by index:
// a value costs no allocation of its own, a freed node is reused, and a walk
// stays within the block. A node stays where it is (and its number valid)
// until it is erased, whatever else comes, goes or moves.
template <typename Value>
class KVXChainPool {
public:
    typedef uint32_t Node;
    static constexpr Node kNone = UINT32_MAX;

    struct Chain {
        Node head = kNone;
        Node tail = kNone;
        uint32_t size = 0;
        bool empty() const { return head == kNone; }
    };

    // In front of `before`, or at the back for kNone. Raises std::bad_alloc
    // and then changes nothing.
    Node insert(Chain& chain, Node before, const Value& value)
    {
        Node node;
        if (_free != kNone) {
            node = _free;
            _free = _nodes[node].next;
            _nodes[node].value = value;
        } else {
            if (_nodes.size() >= size_t(kNone))
                throw std::bad_alloc();
            // Made before the block may move: the value may be one of its own.
            _Node fresh{value, kNone, kNone};
            // Past 1 KB a block grows fourfold: each large block asked for
            // makes the allocator sweep its small free chunks first.
            if (_nodes.size() == _nodes.capacity())
                _nodes.reserve(_nodes.size() < 64 ? std::max<size_t>(8, _nodes.size() * 2) : _nodes.size() * 4);
            _nodes.push_back(std::move(fresh));
            node = Node(_nodes.size() - 1);
        }
        _link(chain, node, before);
        return node;
    }

    void erase(Chain& chain, Node node) noexcept
    {
        _unlink(chain, node);
        _nodes[node].value = Value();
        _nodes[node].next = _free;
        _free = node;
    }

    // Takes a node out of one chain and puts it at the back of another (or
    // of the same one).
    void moveToBack(Chain& to, Chain& from, Node node) noexcept
    {
        _unlink(from, node);
        _link(to, node, kNone);
    }

    Value& value(Node node) { return _nodes[node].value; }
    const Value& value(Node node) const { return _nodes[node].value; }
    Node next(Node node) const { return _nodes[node].next; }

    template <typename Visit>
    void forEach(const Chain& chain, Visit visit) const
    {
        for (Node node = chain.head; node != kNone; node = _nodes[node].next)
            visit(_nodes[node].value);
    }

    // Every chain over the pool is empty afterwards.
    void clear() noexcept
    {
        std::vector<_Node>().swap(_nodes);
        _free = kNone;
    }
    void swap(KVXChainPool& other) noexcept
    {
        _nodes.swap(other._nodes);
        std::swap(_free, other._free);
    }

private:
    struct _Node {
        Value value;
        Node prev;
        Node next;
    };

    void _link(Chain& chain, Node node, Node before) noexcept
    {
        _Node& linked = _nodes[node];
        linked.next = before;
        linked.prev = before == kNone ? chain.tail : _nodes[before].prev;
        if (linked.prev == kNone)
            chain.head = node;
        else
            _nodes[linked.prev].next = node;
        if (before == kNone)
            chain.tail = node;
        else
            _nodes[before].prev = node;
        ++chain.size;
    }
    void _unlink(Chain& chain, Node node) noexcept
    {
        _Node& unlinked = _nodes[node];
        if (unlinked.prev == kNone)
            chain.head = unlinked.next;
        else
            _nodes[unlinked.prev].next = unlinked.next;
        if (unlinked.next == kNone)
            chain.tail = unlinked.prev;
        else
            _nodes[unlinked.next].prev = unlinked.prev;
        --chain.size;
    }

    std::vector<_Node> _nodes;
    // Erased nodes, linked through `next`.
    Node _free = kNone;
};

} // namespace KVXCore

#endif
