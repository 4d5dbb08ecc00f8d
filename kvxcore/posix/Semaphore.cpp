/*
 * Counts permits with a mutex and a condition variable. init() makes the full count available and
 * must run before lock() and unlock(), which throw until then; destroy() brings that unready state
 * back. lock() sleeps until a permit is free and takes it, and unlock() gives one back and wakes
 * one sleeper.
 */
#include "kvxcore/threads/Semaphore.h"

#include "kvxcore/base/Exception.h"

namespace KVXCore {

KVXSemaphore::KVXSemaphore(int32_t count) : _initialized(false), _maximum(count), _available(0) {}

KVXSemaphore::~KVXSemaphore()
{
    destroy();
}

void KVXSemaphore::init()
{
    std::lock_guard<std::mutex> hold(_guard);
    if (_initialized)
        KVX_THROW(KVXIllegalStateException, u"Semaphore already initialized", "KVXCore::KVXSemaphore::init");
    // A semaphore that can never be taken is refused, as the platform call refuses it.
    if (_maximum <= 0)
        KVX_THROW(KVXUnexpectedException, u"Failed to initialize semaphore", "KVXCore::KVXSemaphore::init");
    _available = _maximum;
    _initialized = true;
}

void KVXSemaphore::destroy()
{
    std::lock_guard<std::mutex> hold(_guard);
    _initialized = false;
}

// Reads the flag without locking, so the caller must already hold the mutex.
void KVXSemaphore::_check(const char* function) const
{
    if (!_initialized)
        KVX_THROW(KVXIllegalStateException, u"Semaphore not initialized", function);
}

void KVXSemaphore::lock()
{
    std::unique_lock<std::mutex> hold(_guard);
    _check("KVXCore::KVXSemaphore::lock");
    _released.wait(hold, [this] { return _available > 0; });
    --_available;
}

bool KVXSemaphore::trylock()
{
    std::lock_guard<std::mutex> hold(_guard);
    _check("KVXCore::KVXSemaphore::trylock");
    KVX_THROW(KVXNotImplementedException, u"This feature is not available on Win32 systems",
              "KVXCore::KVXSemaphore::trylock");
}

void KVXSemaphore::unlock()
{
    std::lock_guard<std::mutex> hold(_guard);
    _check("KVXCore::KVXSemaphore::unlock");
    // The count never passes the maximum: with a maximum of 1, a second unlock() in a row finds 1
    // < 1 false and changes nothing.
    if (_available < _maximum) {
        ++_available;
        _released.notify_one();
    }
}

} // namespace KVXCore
