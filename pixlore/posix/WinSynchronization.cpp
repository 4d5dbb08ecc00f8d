/*
 * Maps the run time's locks and event onto standard library primitives. For the timed calls a
 * negative time waits without limit, zero tries once, and a positive one is a limit in
 * milliseconds.
 */
#include "pixlore/posix/WinSynchronization.h"

#include <chrono>

namespace Pixlore {

bool WinReadWriteLock::readLock(int32_t milliseconds)
{
    if (milliseconds < 0) {
        _lock.lock_shared();
        return true;
    }
    if (milliseconds == 0)
        return _lock.try_lock_shared();
    return _lock.try_lock_shared_for(std::chrono::milliseconds(milliseconds));
}

void WinReadWriteLock::readUnlock()
{
    _lock.unlock_shared();
}

bool WinReadWriteLock::writeLock(int32_t milliseconds)
{
    if (milliseconds < 0) {
        _lock.lock();
        return true;
    }
    if (milliseconds == 0)
        return _lock.try_lock();
    return _lock.try_lock_for(std::chrono::milliseconds(milliseconds));
}

void WinReadWriteLock::writeUnlock()
{
    _lock.unlock();
}

void WinMutexLock::lock()
{
    _mutex.lock();
}

void WinMutexLock::unlock()
{
    _mutex.unlock();
}

bool WinEvent::wait(int32_t milliseconds)
{
    std::unique_lock<std::mutex> hold(_mutex);
    if (milliseconds < 0) {
        // The predicate is checked before sleeping and after each wake, so an event already set
        // returns at once and a spurious wake does not count. Waiting does not clear the event.
        _changed.wait(hold, [this] { return _signalled; });
        return true;
    }
    return _changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return _signalled; });
}

bool WinEvent::wait()
{
    return wait(-1);
}

void WinEvent::set(bool signalled)
{
    {
        std::lock_guard<std::mutex> hold(_mutex);
        _signalled = signalled;
    }
    // Notified after the mutex is released, so woken threads need not block on it again.
    if (signalled)
        _changed.notify_all();
}

} // namespace Pixlore
