#ifndef KVXCORE_SKIPLIST_H
#define KVXCORE_SKIPLIST_H

#include "kvxcore/base/CoreMemory.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/containers/Functors.h"
#include "kvxcore/containers/Iterator.h"
#include "kvxcore/strings/String.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// The memory checkers must see every node come and go: under them each node
// is a heap block of its own, never a room kept for reuse.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KVX_PLAIN_NODES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KVX_PLAIN_NODES 1
#endif
#endif

namespace KVXCore {

// Level source of every skip list: a 15-bit generator per thread, seeded
// from the time-stamp counter on its first use.
uint16_t KVXSkipListRandom();
// Reseeds this thread's generator, for reproducible level sequences.
void KVXSkipListSeed(uint64_t seed);
// A level from 1 to 31; each step up has probability one half and the level
// never passes maximumLevel + 1.
uint16_t KVXSkipListRandomLevel(uint16_t maximumLevel);

// Rooms for the nodes of one long list, cut in turn from blocks that grow
// by doubling and go back to the heap all at once with the pool. A room
// given back waits for the next node of its level, which has its size, so a
// list that keeps erasing and inserting holds no more than its peak.
class KVXSkipListNodePool {
public:
    static const uint16_t kLevels = 32;

    KVXSkipListNodePool();
    KVXSkipListNodePool(const KVXSkipListNodePool&) = delete;
    KVXSkipListNodePool& operator=(const KVXSkipListNodePool&) = delete;
    ~KVXSkipListNodePool();

    // A room of the given size (a multiple of the default new alignment)
    // for a node of the level; null when the heap refuses.
    void* take(uint16_t level, size_t bytes);
    // Keeps a room that take gave for that level.
    void give(void* room, uint16_t level);
    // Whether the room lies in one of the pool's blocks.
    bool holds(const void* room) const;

private:
    struct Block {
        char* begin;
        char* end;
    };

    void* _free[kLevels];
    std::vector<Block> _blocks; // in address order
    char* _next;
    char* _end;
    size_t _blockBytes;
};

// The ordered map of the toolkit. It owns its nodes and nothing else: pointer
// keys and values (wide texts included) are stored as pointers, never copied
// nor deleted. Not locked; one list must not be changed by two threads at once.
template <typename K, typename V, typename Equal = tKVXCompareEqual<K>, typename Less = tKVXCompareLess<K>,
          typename Empty = tKVXDefinedEmpty<K>>
class KVXSkipList : public virtual KVXCoreMemory {
public:
    static const uint16_t kHeaderLevel = 31;
    static const uint16_t kInitialHeaderLevel = 7;
    static const uint16_t kInitialMaximumLevel = 5;
    // A list that reaches this many entries takes its further nodes from a
    // pool of its own; the many short lists keep one heap block a node.
    static const uint32_t kPooledFrom = 16;

    class _Node : public virtual KVXCoreMemory {
    public:
        ~_Node() override = default;

        // The forward array of level + 1 slots lives in the same block.
        static _Node* Create(uint16_t level, const K& key, const V& value, const char16_t* message,
                             const char* function)
        {
            void* raw = ::operator new(Bytes(level), std::nothrow);
            if (!raw)
                KVX_THROW(KVXMemoryException, message, function);
            try {
                return Place(raw, level, key, value);
            } catch (...) {
                ::operator delete(raw);
                throw;
            }
        }
        static void Destroy(_Node* node)
        {
            node->~_Node();
            ::operator delete(static_cast<void*>(node));
        }
        // The size of a node of the level with its forward array, rounded
        // so that rooms cut one after another stay aligned.
        static size_t Bytes(uint16_t level)
        {
            static_assert(alignof(_Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "node alignment");
            const size_t unit = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
            return (_Offset() + (size_t(level) + 1) * sizeof(_Node*) + unit - 1) / unit * unit;
        }
        // Builds the node in a room of Bytes(level); the room stays the
        // caller's when the key or value cannot be copied.
        static _Node* Place(void* raw, uint16_t level, const K& key, const V& value)
        {
            const size_t slots = size_t(level) + 1;
            _Node** forward = reinterpret_cast<_Node**>(static_cast<char*>(raw) + _Offset());
            for (size_t i = 0; i < slots; ++i)
                forward[i] = nullptr;
            return new (raw) _Node(forward, key, value);
        }

        _Node** forward;
        K key;
        V value;

    private:
        _Node(_Node** forwardArray, const K& k, const V& v) : forward(forwardArray), key(k), value(v) {}
        static size_t _Offset()
        {
            return (sizeof(_Node) + alignof(_Node*) - 1) / alignof(_Node*) * alignof(_Node*);
        }
    };

private:
    // The walk along level 0 shared by both iterators.
    template <typename Interface, typename NodePointer, typename ValueReference, bool Constant>
    class _NodeWalk : public Interface {
    public:
        ~_NodeWalk() override = default;
        void reset() override { _current = _start; }
        bool valid() override { return _current != nullptr; }
        bool next() override
        {
            if (!_current)
                return false;
            _current = _current->forward[0];
            return _current != nullptr;
        }
        const K& key() override
        {
            if (!_current)
                KVX_THROW(KVXIllegalStateException, u"Cannot get key from iterator",
                          Constant ? "KVXCore::KVXSkipList::ConstIterator::key" : "KVXCore::KVXSkipList::Iterator::key");
            return _current->key;
        }
        ValueReference value() override
        {
            if (!_current)
                KVX_THROW(KVXIllegalStateException, u"Cannot get value from iterator",
                          Constant ? "KVXCore::KVXSkipList::ConstIterator::value"
                                   : "KVXCore::KVXSkipList::Iterator::value");
            return _current->value;
        }

    protected:
        explicit _NodeWalk(NodePointer start) : _start(start), _current(start) {}

    private:
        NodePointer _start;
        NodePointer _current;
    };

public:
    class Iterator : public _NodeWalk<KVXKVIterator<K, V>, _Node*, V&, false> {
    public:
        ~Iterator() override = default;

    protected:
        // An empty iterator; derived iterators bring their own walk.
        Iterator() : _NodeWalk<KVXKVIterator<K, V>, _Node*, V&, false>(nullptr) {}

    private:
        friend class KVXSkipList;
        explicit Iterator(_Node* start) : _NodeWalk<KVXKVIterator<K, V>, _Node*, V&, false>(start) {}
    };

    class ConstIterator : public _NodeWalk<KVXKVConstIterator<K, V>, const _Node*, const V&, true> {
    public:
        ~ConstIterator() override = default;

    protected:
        ConstIterator() : _NodeWalk<KVXKVConstIterator<K, V>, const _Node*, const V&, true>(nullptr) {}

    private:
        friend class KVXSkipList;
        explicit ConstIterator(const _Node* start)
            : _NodeWalk<KVXKVConstIterator<K, V>, const _Node*, const V&, true>(start)
        {
        }
    };

    // The header node is made by the first insert: the many lists that stay
    // empty (an object's owners, a resource's properties) cost no allocation.
    KVXSkipList()
        : _header(nullptr), _headerLevel(0), _maximumLevel(kInitialMaximumLevel), _currentLevel(0), _count(0)
    {
    }
    KVXSkipList(const KVXSkipList&) = delete;
    KVXSkipList& operator=(const KVXSkipList&) = delete;

    ~KVXSkipList() override
    {
        _freeNodes();
        if (_header)
            _Node::Destroy(_header);
    }

    virtual void clear()
    {
        _freeNodes();
        if (_header) {
            _Node** before = _before();
            for (uint16_t i = 0; i <= _headerLevel; ++i) {
                _header->forward[i] = _finger()[i] = nullptr;
                if (before)
                    before[i] = nullptr;
            }
        }
        _maximumLevel = kInitialMaximumLevel;
        _currentLevel = 0;
        _count = 0;
    }

    virtual uint32_t size() const { return _count; }

    // Starts at the entry of the key and runs to the end; empty when the key
    // is absent. Null when the iterator cannot be allocated.
    virtual Iterator* iterator(const K& key) { return new (std::nothrow) Iterator(_search(key, nullptr)); }
    virtual Iterator* iterator() { return new (std::nothrow) Iterator(_first()); }
    virtual ConstIterator* constIterator(const K& key) const
    {
        return new (std::nothrow) ConstIterator(_search(key, nullptr));
    }
    virtual ConstIterator* constIterator() const { return new (std::nothrow) ConstIterator(_first()); }

    // The stored value, valid until its entry is erased; null when absent.
    virtual V* find(const K& key)
    {
        _Node* node = _search(key, nullptr);
        return node ? &node->value : nullptr;
    }
    const V* find(const K& key) const
    {
        const _Node* node = _search(key, nullptr);
        return node ? &node->value : nullptr;
    }

    // Positional access in key order; linear in the index.
    virtual const K& key(uint64_t index) const { return _nodeAt(index, "KVXCore::KVXSkipList::key")->key; }
    virtual V& value(uint64_t index) { return _nodeAt(index, "KVXCore::KVXSkipList::value")->value; }
    const V& value(uint64_t index) const { return _nodeAt(index, "KVXCore::KVXSkipList::value")->value; }

    // True when an entry was removed; its value is not deleted.
    virtual bool erase(const K& key)
    {
        _Node* update[kHeaderLevel + 1];
        _Node* node = _search(key, update);
        if (!node)
            return false;
        // The node is linked on levels 0 to its own level, and on no other.
        uint16_t level = 0;
        for (uint16_t i = 0; i <= _currentLevel; ++i) {
            if (update[i]->forward[i] != node)
                break;
            update[i]->forward[i] = node->forward[i];
            level = i;
        }
        while (_currentLevel > 0 && !_header->forward[_currentLevel])
            --_currentLevel;
        _finger()[0] = nullptr;
        --_count;
        _release(node, level);
        return true;
    }

    // True when the key was new. An existing entry keeps its key and value
    // unless replace is set; a replaced value is overwritten, never deleted.
    // A failed insert leaves the list unchanged.
    virtual bool insert(const K& key, const V& value, bool replace)
    {
        if (!_header)
            _growHeader(kInitialHeaderLevel);
        _Node* update[kHeaderLevel + 1];
        _Node* found = _searchAfterFinger(key, update);
        if (found) {
            if (replace) {
                found->key = key;
                found->value = value;
            }
            return false;
        }
        uint16_t level = KVXSkipListRandomLevel(_maximumLevel);
        if (level > _headerLevel) {
            _Node* former = _header;
            _growHeader(level);
            for (int i = _currentLevel; i >= 0; --i)
                if (update[i] == former)
                    update[i] = _header;
        }
        _Node* node = _make(level, key, value, "KVXCore::KVXSkipList::insert");
        if (level >= _maximumLevel)
            _maximumLevel = uint16_t(level + 1);
        if (level > _currentLevel) {
            for (uint16_t i = uint16_t(_currentLevel + 1); i <= level; ++i)
                update[i] = _header;
            _currentLevel = level;
        }
        _Node** finger = _finger();
        _Node** before = _before();
        for (uint16_t i = 0; i <= level; ++i) {
            node->forward[i] = update[i]->forward[i];
            update[i]->forward[i] = node;
            finger[i] = node;
        }
        for (uint16_t i = uint16_t(level + 1); i <= _currentLevel; ++i)
            finger[i] = update[i];
        if (before)
            for (uint16_t i = 0; i <= _currentLevel; ++i)
                before[i] = update[i];
        ++_count;
        return true;
    }

    // Fills an empty list from entries in strictly ascending key order, each
    // linked at the end without a search: the list is as if each had been
    // inserted. Nothing happens to a list that holds entries.
    template <typename Iterator>
    void fillSorted(Iterator first, Iterator last)
    {
        if (_count != 0 || first == last)
            return;
        if (!_header)
            _growHeader(kInitialHeaderLevel);
        _Node* tails[kHeaderLevel + 1];
        for (uint16_t i = 0; i <= kHeaderLevel; ++i)
            tails[i] = _header;
        for (; first != last; ++first) {
            uint16_t level = KVXSkipListRandomLevel(_maximumLevel);
            if (level > _headerLevel) {
                _Node* former = _header;
                _growHeader(level);
                for (uint16_t i = 0; i <= kHeaderLevel; ++i)
                    if (tails[i] == former)
                        tails[i] = _header;
            }
            _Node* node = _make(level, first->first, first->second, "KVXCore::KVXSkipList::fillSorted");
            if (level >= _maximumLevel)
                _maximumLevel = uint16_t(level + 1);
            if (level > _currentLevel)
                _currentLevel = level;
            for (uint16_t i = 0; i <= level; ++i) {
                tails[i]->forward[i] = node;
                tails[i] = node;
            }
            ++_count;
        }
        for (uint16_t i = 0; i <= _currentLevel; ++i)
            _finger()[i] = tails[i];
        if (_Node** before = _before())
            before[0] = nullptr;
    }

    // Introspection of the level rule, for tests and diagnostics.
    uint16_t maximumLevel() const { return _maximumLevel; }
    uint16_t currentLevel() const { return _currentLevel; }

private:
    // The search walk. With an update array it records, per level in use,
    // the last node before the walk went down.
    _Node* _first() const { return _header ? _header->forward[0] : nullptr; }

    _Node* _search(const K& key, _Node** update) const
    {
        if (!_header)
            return nullptr;
        _Node* node = _header;
        _Node* last = nullptr;
        for (int i = _currentLevel; i >= 0; --i) {
            // The node one level down is where the walk continues; fetching
            // it early overlaps its cache miss with this level's compares.
            _Node* forward;
            if (i > 0)
                __builtin_prefetch(node->forward[i - 1]);
            while ((forward = node->forward[i]) != nullptr && forward != last && _less(forward->key, key)) {
                node = forward;
                if (i > 0)
                    __builtin_prefetch(node->forward[i - 1]);
            }
            last = node->forward[i];
            if (update)
                update[i] = node;
        }
        _Node* candidate = node->forward[0];
        return candidate && _equal(candidate->key, key) ? candidate : nullptr;
    }

    // The header's block holds, past its forward slots, the finger: per
    // level in use, the last node of that level at or before the entry
    // inserted last (null at level 0 when an erase or clear has spoiled it).
    _Node** _finger() const { return _header->forward + _headerLevel + 1; }
    // Past the finger, once the header has outgrown its first height (so
    // the many short lists carry nothing more): per level in use, the node
    // the entry inserted last was linked after (null at level 0 when
    // unknown, as after a fill). Null while the header has no such slots.
    static bool _HasBefore(uint16_t headerLevel) { return headerLevel > kInitialHeaderLevel; }
    _Node** _before() const
    {
        return _HasBefore(_headerLevel) ? _header->forward + 2 * (_headerLevel + 1) : nullptr;
    }
    // The header's last slot holds the list's node pool, null until the
    // list grows long.
    static uint16_t _PoolSlot(uint16_t headerLevel)
    {
        return uint16_t((_HasBefore(headerLevel) ? 3 : 2) * (headerLevel + 1));
    }
    KVXSkipListNodePool* _pool() const
    {
        return _header ? reinterpret_cast<KVXSkipListNodePool*>(_header->forward[_PoolSlot(_headerLevel)]) : nullptr;
    }
    void _setPool(KVXSkipListNodePool* pool)
    {
        _header->forward[_PoolSlot(_headerLevel)] = reinterpret_cast<_Node*>(pool);
    }

    // A node for an entry: from the pool once the list is long, else a
    // heap block of its own.
    _Node* _make(uint16_t level, const K& key, const V& value, const char* function)
    {
#ifndef KVX_PLAIN_NODES
        KVXSkipListNodePool* pool = _pool();
        if (!pool && _count >= kPooledFrom) {
            pool = new (std::nothrow) KVXSkipListNodePool();
            if (pool)
                _setPool(pool);
        }
        if (pool) {
            void* room = pool->take(level, _Node::Bytes(level));
            if (!room)
                KVX_THROW(KVXMemoryException, u"Failed to allocate node", function);
            try {
                return _Node::Place(room, level, key, value);
            } catch (...) {
                pool->give(room, level);
                throw;
            }
        }
#endif
        return _Node::Create(level, key, value, u"Failed to allocate node", function);
    }
    void _release(_Node* node, uint16_t level)
    {
        KVXSkipListNodePool* pool = _pool();
        if (pool && pool->holds(node)) {
            node->~_Node();
            pool->give(node, level);
        } else {
            _Node::Destroy(node);
        }
    }

    // The insert's search. Keys that arrive after the one inserted last,
    // as ids numbered in turn do, are found from the finger in a few steps.
    // A key between the one inserted last and the entry before it, as
    // children given before their parents bring, takes the same places.
    _Node* _searchAfterFinger(const K& key, _Node** update) const
    {
        _Node** finger = _finger();
        if (!finger[0])
            return _search(key, update);
        if (!_less(finger[0]->key, key)) {
            _Node** before = _before();
            if (!before || !before[0] || !_less(key, finger[0]->key) ||
                (before[0] != _header && !_less(before[0]->key, key)))
                return _search(key, update);
            for (int i = _currentLevel; i >= 0; --i)
                update[i] = before[i];
            return nullptr;
        }
        int top = 0;
        _Node* forward;
        while (top < _currentLevel && (forward = finger[top]->forward[top]) != nullptr && _less(forward->key, key))
            ++top;
        for (int i = _currentLevel; i > top; --i)
            update[i] = finger[i];
        _Node* node = finger[top];
        _Node* last = nullptr;
        for (int i = top; i >= 0; --i) {
            while ((forward = node->forward[i]) != nullptr && forward != last && _less(forward->key, key))
                node = forward;
            last = node->forward[i];
            update[i] = node;
        }
        _Node* candidate = node->forward[0];
        return candidate && _equal(candidate->key, key) ? candidate : nullptr;
    }

    // The header holds as many levels as are in use, at least
    // kInitialHeaderLevel, and grows by doubling up to kHeaderLevel; the
    // many short lists never carry the full height.
    void _growHeader(uint16_t level)
    {
        uint16_t levels = _headerLevel ? _headerLevel : kInitialHeaderLevel;
        while (levels < level)
            levels = uint16_t(levels * 2 + 1);
        if (levels > kHeaderLevel)
            levels = kHeaderLevel;
        // The forward array, the finger, then (in a grown header) the places
        // before the entry inserted last, left unknown: the insert that grows
        // the header sets them.
        const uint16_t slots = uint16_t(_PoolSlot(levels) + 1);
        _Node* grown = _Node::Create(uint16_t(slots - 1), Empty()(), V(), u"Failed to allocate header node",
                                     "KVXCore::KVXSkipList::insert");
        if (_header) {
            _Node** finger = _finger();
            _Node** grownFinger = grown->forward + levels + 1;
            for (uint16_t i = 0; i <= _headerLevel; ++i) {
                grown->forward[i] = _header->forward[i];
                grownFinger[i] = finger[i] == _header ? grown : finger[i];
            }
            grown->forward[_PoolSlot(levels)] = _header->forward[_PoolSlot(_headerLevel)];
            _Node::Destroy(_header);
        }
        _header = grown;
        _headerLevel = levels;
    }

    _Node* _nodeAt(uint64_t index, const char* function) const
    {
        if (index >= _count)
            KVX_THROW(KVXOverflowException, u"Index exceeds list size", function);
        _Node* node = _header->forward[0];
        for (uint64_t i = 0; i < index; ++i)
            node = node->forward[0];
        return node;
    }

    // Every node goes, and the pool's blocks with them.
    void _freeNodes()
    {
        KVXSkipListNodePool* pool = _pool();
        _Node* node = _first();
        while (node) {
            _Node* following = node->forward[0];
            if (pool && pool->holds(node))
                node->~_Node();
            else
                _Node::Destroy(node);
            node = following;
        }
        if (pool) {
            delete pool;
            _setPool(nullptr);
        }
    }

    _Node* _header;
    uint16_t _headerLevel;
    uint16_t _maximumLevel;
    uint16_t _currentLevel;
    uint32_t _count;
    Equal _equal;
    Less _less;
};

// Keys are wide texts held as pointers: the caller keeps each text alive and
// unchanged while its entry exists. Ordered by code unit.
template <typename V>
class KVXWCharKeySkipList : public KVXSkipList<const KVXWChar*, V, tKVXWCharCompareEqual, tKVXWCharCompareLess,
                                               tKVXDefinedEmpty<const KVXWChar*>> {
public:
    KVXWCharKeySkipList() = default;
    ~KVXWCharKeySkipList() override = default;
};

// Keys are copied KVXStrings; the empty string sorts first.
template <typename V>
class KVXStringKeySkipList : public KVXSkipList<KVXString, V, tKVXCompareEqual<KVXString>, tKVXCompareLess<KVXString>,
                                                tKVXStringDefinedEmpty> {
public:
    KVXStringKeySkipList() = default;
    ~KVXStringKeySkipList() override = default;
};

// An ordered set: each element is its own key and value, held once.
template <typename T, typename Equal = tKVXCompareEqual<T>, typename Less = tKVXCompareLess<T>,
          typename Empty = tKVXDefinedEmpty<T>>
class KVXSortedList : public virtual KVXCoreMemory {
public:
    typedef KVXSkipList<T, T, Equal, Less, Empty> List;

    class Iterator : public KVXIterator<T> {
    public:
        ~Iterator() override { delete _inner; }
        void reset() override { _inner->reset(); }
        bool valid() override { return _inner->valid(); }
        bool next() override { return _inner->next(); }
        // The stored copy that is not the key, so changing it cannot break
        // the order.
        T& get() override
        {
            if (!_inner->valid())
                (void)_inner->key();
            return _inner->value();
        }

    private:
        friend class KVXSortedList;
        explicit Iterator(typename List::Iterator* inner) : _inner(inner) {}
        typename List::Iterator* _inner;
    };

    class ConstIterator : public KVXConstIterator<T> {
    public:
        ~ConstIterator() override { delete _inner; }
        void reset() override { _inner->reset(); }
        bool valid() override { return _inner->valid(); }
        bool next() override { return _inner->next(); }
        const T& get() override { return _inner->key(); }

    private:
        friend class KVXSortedList;
        explicit ConstIterator(typename List::ConstIterator* inner) : _inner(inner) {}
        typename List::ConstIterator* _inner;
    };

    KVXSortedList() = default;
    KVXSortedList(const KVXSortedList&) = delete;
    KVXSortedList& operator=(const KVXSortedList&) = delete;
    ~KVXSortedList() override = default;

    virtual void clear() { _list.clear(); }
    virtual uint32_t size() const { return _list.size(); }
    virtual Iterator* iterator(const T& element) { return _wrap<Iterator>(_list.iterator(element)); }
    virtual Iterator* iterator() { return _wrap<Iterator>(_list.iterator()); }
    virtual ConstIterator* constIterator(const T& element) const
    {
        return _wrap<ConstIterator>(_list.constIterator(element));
    }
    virtual ConstIterator* constIterator() const { return _wrap<ConstIterator>(_list.constIterator()); }
    virtual bool contains(const T& element) const { return _list.find(element) != nullptr; }
    virtual bool erase(const T& element) { return _list.erase(element); }
    virtual bool insert(const T& element, bool replace) { return _list.insert(element, element, replace); }

private:
    template <typename Outer, typename Inner>
    static Outer* _wrap(Inner* inner)
    {
        if (!inner)
            return nullptr;
        Outer* outer = new (std::nothrow) Outer(inner);
        if (!outer)
            delete inner;
        return outer;
    }

    List _list;
};

// A two-level map: first key, then second key, then value. It owns its inner
// lists (and nothing their values point to).
template <typename K1, typename K2, typename V, typename Equal1 = tKVXCompareEqual<K1>,
          typename Equal2 = tKVXCompareEqual<K2>, typename Less1 = tKVXCompareLess<K1>,
          typename Less2 = tKVXCompareLess<K2>, typename Empty1 = tKVXDefinedEmpty<K1>,
          typename Empty2 = tKVXDefinedEmpty<K2>>
class KVXChainedSkipList : public virtual KVXCoreMemory {
public:
    typedef KVXSkipList<K2, V, Equal2, Less2, Empty2> InnerList;
    typedef KVXSkipList<K1, InnerList*, Equal1, Less1, Empty1> ChainList;

private:
    // The walk over one chain (no chain iterator) or over every chain in
    // first-key order, skipping chains that have become empty.
    template <typename ChainIterator, typename InnerIterator, bool Constant>
    class _ChainWalk {
    public:
        _ChainWalk(ChainIterator* chain, InnerIterator* inner) : _chain(chain), _inner(inner)
        {
            if (_chain && !_inner && _chain->valid())
                _inner = _open(_chain->value());
        }
        _ChainWalk(const _ChainWalk&) = delete;
        _ChainWalk& operator=(const _ChainWalk&) = delete;
        ~_ChainWalk()
        {
            delete _inner;
            delete _chain;
        }

        bool valid()
        {
            if (_chain) {
                while (_chain->valid() && _inner && !_inner->valid()) {
                    delete _inner;
                    _inner = nullptr;
                    if (_chain->next())
                        _inner = _open(_chain->value());
                }
            }
            return _inner && _inner->valid();
        }
        bool next()
        {
            if (!_inner)
                return false;
            _inner->next();
            return valid();
        }
        void reset()
        {
            if (!_chain) {
                if (_inner)
                    _inner->reset();
                return;
            }
            _chain->reset();
            delete _inner;
            _inner = nullptr;
            if (_chain->valid())
                _inner = _open(_chain->value());
        }
        InnerIterator* current(const char* function)
        {
            valid();
            if (!_inner)
                KVX_THROW(KVXDoesNotExistException, u"No more elements", function);
            return _inner;
        }

    private:
        static InnerIterator* _open(InnerList* list)
        {
            if constexpr (Constant)
                return list->constIterator();
            else
                return list->iterator();
        }

        ChainIterator* _chain;
        InnerIterator* _inner;
    };

public:
    class Iterator : public InnerList::Iterator {
    public:
        ~Iterator() override = default;
        void reset() override { _walk.reset(); }
        bool valid() override { return _walk.valid(); }
        bool next() override { return _walk.next(); }
        const K2& key() override { return _walk.current("KVXCore::KVXChainedSkipList::Iterator::key")->key(); }
        V& value() override { return _walk.current("KVXCore::KVXChainedSkipList::Iterator::value")->value(); }

    private:
        friend class KVXChainedSkipList;
        typedef typename ChainList::Iterator ChainIterator;
        typedef typename InnerList::Iterator InnerIterator;
        Iterator(ChainIterator* chain, InnerIterator* inner) : _walk(chain, inner) {}
        _ChainWalk<ChainIterator, InnerIterator, false> _walk;
    };

    class ConstIterator : public InnerList::ConstIterator {
    public:
        ~ConstIterator() override = default;
        void reset() override { _walk.reset(); }
        bool valid() override { return _walk.valid(); }
        bool next() override { return _walk.next(); }
        const K2& key() override
        {
            return _walk.current("KVXCore::KVXChainedSkipList::ConstIterator::key")->key();
        }
        const V& value() override
        {
            return _walk.current("KVXCore::KVXChainedSkipList::ConstIterator::value")->value();
        }

    private:
        friend class KVXChainedSkipList;
        typedef typename ChainList::ConstIterator ChainIterator;
        typedef typename InnerList::ConstIterator InnerIterator;
        ConstIterator(ChainIterator* chain, InnerIterator* inner) : _walk(chain, inner) {}
        _ChainWalk<ChainIterator, InnerIterator, true> _walk;
    };

    KVXChainedSkipList() = default;
    KVXChainedSkipList(const KVXChainedSkipList&) = delete;
    KVXChainedSkipList& operator=(const KVXChainedSkipList&) = delete;
    ~KVXChainedSkipList() override { _deleteChains(); }

    virtual void clear()
    {
        _deleteChains();
        _chains.clear();
    }

    virtual uint32_t size(const K1& first) const
    {
        InnerList* const* inner = _chains.find(first);
        return inner ? (*inner)->size() : 0;
    }
    virtual uint32_t size() const
    {
        uint32_t total = 0;
        _eachChain([&total](InnerList* inner) { total += inner->size(); });
        return total;
    }

    // Over the first key's chain from the second key on; null when the first
    // key is absent.
    virtual Iterator* iterator(const K1& first, const K2& second)
    {
        InnerList** inner = _chains.find(first);
        return inner ? _single<Iterator>((*inner)->iterator(second)) : nullptr;
    }
    virtual Iterator* iterator(const K1& first)
    {
        InnerList** inner = _chains.find(first);
        return inner ? _single<Iterator>((*inner)->iterator()) : nullptr;
    }
    // Over every entry of every chain, chains in first-key order.
    virtual Iterator* iterator() { return _all<Iterator>(_chains.iterator()); }
    virtual ConstIterator* constIterator(const K1& first, const K2& second) const
    {
        InnerList* const* inner = _chains.find(first);
        return inner ? _single<ConstIterator>(static_cast<const InnerList*>(*inner)->constIterator(second)) : nullptr;
    }
    virtual ConstIterator* constIterator(const K1& first) const
    {
        InnerList* const* inner = _chains.find(first);
        return inner ? _single<ConstIterator>(static_cast<const InnerList*>(*inner)->constIterator()) : nullptr;
    }
    virtual ConstIterator* constIterator() const { return _all<ConstIterator>(_chains.constIterator()); }

    virtual V* find(const K1& first, const K2& second)
    {
        InnerList** inner = _chains.find(first);
        return inner ? (*inner)->find(second) : nullptr;
    }
    const V* find(const K1& first, const K2& second) const
    {
        InnerList* const* inner = _chains.find(first);
        return inner ? static_cast<const InnerList*>(*inner)->find(second) : nullptr;
    }

    // Erasing the last entry of a chain keeps the (now empty) chain.
    virtual bool erase(const K1& first, const K2& second)
    {
        InnerList** inner = _chains.find(first);
        return inner ? (*inner)->erase(second) : false;
    }
    // Removes the whole chain of the first key.
    virtual bool erase(const K1& first)
    {
        InnerList** found = _chains.find(first);
        if (!found)
            return false;
        InnerList* inner = *found;
        _chains.erase(first);
        delete inner;
        return true;
    }

    // Creates the first key's chain when needed. A failed insert leaves the
    // list as it was.
    virtual bool insert(const K1& first, const K2& second, const V& value, bool replace)
    {
        InnerList** found = _chains.find(first);
        if (found)
            return (*found)->insert(second, value, replace);
        InnerList* inner = new (std::nothrow) InnerList();
        if (!inner)
            KVX_THROW(KVXMemoryException, u"Failed to allocate chain", "KVXCore::KVXChainedSkipList::insert");
        try {
            _chains.insert(first, inner, true);
        } catch (...) {
            delete inner;
            throw;
        }
        try {
            return inner->insert(second, value, replace);
        } catch (...) {
            _chains.erase(first);
            delete inner;
            throw;
        }
    }

private:
    // Null when a part or the whole cannot be allocated; the parts then go.
    template <typename Outer, typename Chain, typename Inner>
    static Outer* _wrap(Chain* chain, Inner* inner)
    {
        if (!chain && !inner)
            return nullptr;
        Outer* outer = new (std::nothrow) Outer(chain, inner);
        if (!outer) {
            delete chain;
            delete inner;
        }
        return outer;
    }
    template <typename Outer>
    static Outer* _single(typename Outer::InnerIterator* inner)
    {
        return _wrap<Outer>(static_cast<typename Outer::ChainIterator*>(nullptr), inner);
    }
    template <typename Outer>
    static Outer* _all(typename Outer::ChainIterator* chain)
    {
        return _wrap<Outer>(chain, static_cast<typename Outer::InnerIterator*>(nullptr));
    }

    template <typename Visit>
    void _eachChain(Visit visit) const
    {
        // Most lists never hold a chain: no iterator to make for them.
        if (_chains.size() == 0)
            return;
        typename ChainList::ConstIterator* chains = _chains.constIterator();
        if (chains) {
            for (; chains->valid(); chains->next())
                visit(chains->value());
            delete chains;
        } else {
            for (uint64_t i = 0; i < _chains.size(); ++i)
                visit(_chains.value(i));
        }
    }

    void _deleteChains()
    {
        _eachChain([](InnerList* inner) { delete inner; });
    }

    ChainList _chains;
};

// Properties by category and name.
template <typename V>
class KVXStringKeyChainedSkipList
    : public KVXChainedSkipList<KVXString, KVXString, V, tKVXCompareEqual<KVXString>, tKVXCompareEqual<KVXString>,
                                tKVXCompareLess<KVXString>, tKVXCompareLess<KVXString>, tKVXStringDefinedEmpty,
                                tKVXStringDefinedEmpty> {
public:
    KVXStringKeyChainedSkipList() = default;
    ~KVXStringKeyChainedSkipList() override = default;
};

} // namespace KVXCore

#endif
