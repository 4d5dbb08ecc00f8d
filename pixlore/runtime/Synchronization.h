#ifndef PIXLORE_RUNTIME_SYNCHRONIZATION_H
#define PIXLORE_RUNTIME_SYNCHRONIZATION_H

#include <cstdint>

namespace Pixlore {

// Time limits are in milliseconds; a negative limit waits without end and 0
// only tries.

// Many readers or one writer. Each lock operation answers whether the lock
// was taken within the time limit.
class ReadManyWriteOneLock {
public:
    virtual ~ReadManyWriteOneLock() = default;
    virtual bool readLock(int32_t milliseconds) = 0;
    virtual void readUnlock() = 0;
    virtual bool writeLock(int32_t milliseconds) = 0;
    virtual void writeUnlock() = 0;
};

// A mutual-exclusion lock that its owner may take again; lock and unlock
// pair up on one thread.
class MutexLock {
public:
    virtual ~MutexLock() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// Holds a MutexLock for the life of the object; a null lock holds nothing.
class MutexLockHolder {
public:
    explicit MutexLockHolder(MutexLock* lock) : _lock(lock)
    {
        if (_lock)
            _lock->lock();
    }
    ~MutexLockHolder()
    {
        if (_lock)
            _lock->unlock();
    }
    MutexLockHolder(const MutexLockHolder&) = delete;
    MutexLockHolder& operator=(const MutexLockHolder&) = delete;

private:
    MutexLock* _lock;
};

// A manual-reset event, not signalled when made.
class Event {
public:
    virtual ~Event() = default;
    // True when the event was signalled within the time limit.
    virtual bool wait(int32_t milliseconds) = 0;
    // Waits without limit; true.
    virtual bool wait() = 0;
    // true signals the event, false resets it.
    virtual void set(bool signalled) = 0;
};

} // namespace Pixlore

#endif
