#ifndef PIXLORE_RUNTIME_IDREGISTRY_H
#define PIXLORE_RUNTIME_IDREGISTRY_H

#include <cstdint>
#include <vector>

namespace Pixlore {

class MutexLock;

// Numbers live objects. Ids start at 1 and the id of a removed entry goes to
// the next object added, most recently removed first, so an id is unique only
// among live entries; 0 and negative values are never issued. The registry
// is a handle table: an id reaches its entry directly, never through an
// object address. It does not lock by itself: users that share it between
// threads call ensureLock once and bracket every operation with lock and unlock.
class IdRegistry {
public:
    struct Node {
        void* object; // not owned
        int32_t id;
        Node* next;
        Node* previous;
    };

    static const int32_t kInvalidId = 0;

    explicit IdRegistry(int32_t maximumId = 2147483647);
    ~IdRegistry();
    IdRegistry(const IdRegistry&) = delete;
    IdRegistry& operator=(const IdRegistry&) = delete;

    void ensureLock();
    void lock();
    void unlock();

    // The id of the new entry. Throws std::bad_alloc when no node can be had
    // or every id up to the maximum is live; the registry is then unchanged.
    int32_t add(void* object);
    // The removed entry's node (kept for reuse), or null when no live entry has the id.
    Node* remove(int32_t id);
    Node* removeObject(void* object);
    void* find(int32_t id) const;
    // Position 0 is the most recently added live entry; null past the count.
    void* getAt(int32_t position) const;
    int32_t getCount() const;
    // Frees every node (the objects are not touched) and the lock.
    void clear();

private:
    static void _freeList(Node* head);

    Node* _activeHead;
    Node* _spareHead;
    int32_t _activeCount;
    int32_t _spareCount;
    int32_t _maximumId;
    int32_t _lastId;
    MutexLock* _lock;
    std::vector<Node*> _liveById; // index id; null for ids not live
};

} // namespace Pixlore

#endif
