/*
 * Keeps each node on one of two linked lists, active or spare, and indexes active nodes by id in a
 * vector. Adding takes a spare node before making a new one, and removing moves the node back, so
 * nodes are freed only by clear. Lookup by id is direct, while lookup by object or position walks
 * the active list.
 */
#include "pixlore/runtime/IdRegistry.h"

#include "pixlore/posix/WinSynchronization.h"

#include <memory>
#include <new>

namespace Pixlore {

IdRegistry::IdRegistry(int32_t maximumId)
    : _activeHead(nullptr),
      _spareHead(nullptr),
      _activeCount(0),
      _spareCount(0),
      _maximumId(maximumId),
      _lastId(0),
      _lock(nullptr)
{
}

IdRegistry::~IdRegistry()
{
    clear();
}

// Until this has run, lock and unlock do nothing.
void IdRegistry::ensureLock()
{
    if (!_lock)
        _lock = new WinMutexLock;
}

void IdRegistry::lock()
{
    if (_lock)
        _lock->lock();
}

void IdRegistry::unlock()
{
    if (_lock)
        _lock->unlock();
}

int32_t IdRegistry::add(void* object)
{
    // A spare node keeps its id: with 1, 2 and 3 live, removing 2 makes the next add return 2.
    Node* node = _spareHead;
    if (node) {
        _spareHead = node->next;
        if (_spareHead)
            _spareHead->previous = nullptr;
        --_spareCount;
    } else {
        if (_lastId >= _maximumId)
            throw std::bad_alloc();
        // Both steps that can throw come before any change of the lists or _lastId, and the
        // unique_ptr frees the node if the vector cannot grow. The size is id + 1 because slot 0
        // stays unused.
        std::unique_ptr<Node> fresh(new Node{nullptr, _lastId + 1, nullptr, nullptr});
        _liveById.resize(static_cast<size_t>(fresh->id) + 1, nullptr);
        node = fresh.release();
        ++_lastId;
    }
    node->object = object;
    node->previous = nullptr;
    node->next = _activeHead;
    if (_activeHead)
        _activeHead->previous = node;
    _activeHead = node;
    ++_activeCount;
    _liveById[static_cast<size_t>(node->id)] = node;
    return node->id;
}

IdRegistry::Node* IdRegistry::remove(int32_t id)
{
    if (id <= 0 || static_cast<size_t>(id) >= _liveById.size())
        return nullptr;
    Node* node = _liveById[static_cast<size_t>(id)];
    if (!node)
        return nullptr;
    // The emptied slot makes a second removal of the same id return null.
    _liveById[static_cast<size_t>(id)] = nullptr;
    if (node->previous)
        node->previous->next = node->next;
    else
        _activeHead = node->next;
    if (node->next)
        node->next->previous = node->previous;
    --_activeCount;
    node->previous = nullptr;
    node->next = _spareHead;
    if (_spareHead)
        _spareHead->previous = node;
    _spareHead = node;
    ++_spareCount;
    // The node still holds its object and id, readable until a later add reuses it or clear frees
    // it.
    return node;
}

// With an object added twice, the most recent entry goes, since the walk starts at the head.
IdRegistry::Node* IdRegistry::removeObject(void* object)
{
    for (Node* node = _activeHead; node; node = node->next)
        if (node->object == object)
            return remove(node->id);
    return nullptr;
}

void* IdRegistry::find(int32_t id) const
{
    if (id <= 0 || static_cast<size_t>(id) >= _liveById.size())
        return nullptr;
    Node* node = _liveById[static_cast<size_t>(id)];
    return node ? node->object : nullptr;
}

void* IdRegistry::getAt(int32_t position) const
{
    if (position < 0 || position >= _activeCount)
        return nullptr;
    Node* node = _activeHead;
    for (int32_t i = 0; i < position; ++i)
        node = node->next;
    return node->object;
}

int32_t IdRegistry::getCount() const
{
    return _activeCount;
}

void IdRegistry::_freeList(Node* head)
{
    while (head) {
        Node* next = head->next;
        delete head;
        head = next;
    }
}

// Ids start at 1 again afterwards. The lock is deleted too, so no thread may hold it or wait for
// it here.
void IdRegistry::clear()
{
    _freeList(_activeHead);
    _freeList(_spareHead);
    _activeHead = _spareHead = nullptr;
    _activeCount = _spareCount = 0;
    _lastId = 0;
    _liveById.clear();
    delete _lock;
    _lock = nullptr;
}

} // namespace Pixlore
