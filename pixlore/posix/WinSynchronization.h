/*
 * Declares the standard library backed forms of the run time's lock and event interfaces.
 */
#ifndef PIXLORE_POSIX_WINSYNCHRONIZATION_H
#define PIXLORE_POSIX_WINSYNCHRONIZATION_H

#include "pixlore/runtime/Synchronization.h"

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

namespace Pixlore {

class WinReadWriteLock : public ReadManyWriteOneLock {
public:
    bool readLock(int32_t milliseconds) override;
    void readUnlock() override;
    bool writeLock(int32_t milliseconds) override;
    void writeUnlock() override;

private:
    std::shared_timed_mutex _lock;
};

class WinMutexLock : public MutexLock {
public:
    void lock() override;
    void unlock() override;

private:
    // Recursive, so the owning thread may lock again, with one unlock due for each lock.
    std::recursive_mutex _mutex;
};

class WinEvent : public Event {
public:
    bool wait(int32_t milliseconds) override;
    bool wait() override;
    void set(bool signalled) override;

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    // Stays true until set(false), so one set releases all current waiters and lets later ones
    // through.
    bool _signalled = false;
};

} // namespace Pixlore

#endif
