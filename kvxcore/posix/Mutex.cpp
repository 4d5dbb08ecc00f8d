/*
 * Puts an initialised flag in front of the inner lock: init sets it, destroy clears it, and lock,
 * trylock and unlock raise unless it is set. The flag is tested before the lock is taken, so init
 * has to finish before threads share the mutex.
 */
#include "kvxcore/threads/Mutex.h"

#include "kvxcore/base/Exception.h"

namespace KVXCore {

KVXThreadMutex::KVXThreadMutex() : _initialized(false) {}

KVXThreadMutex::~KVXThreadMutex()
{
    destroy();
}

void KVXThreadMutex::init()
{
    if (_initialized)
        KVX_THROW(KVXUnexpectedException, u"Mutex already initialized", "KVXCore::KVXThreadMutex::init");
    _initialized = true;
}

void KVXThreadMutex::destroy()
{
    // Clearing the flag twice does no harm, and init may follow.
    _initialized = false;
}

void KVXThreadMutex::_check(const char* function) const
{
    if (!_initialized)
        KVX_THROW(KVXUnexpectedException, u"Mutex not initialized", function);
}

void KVXThreadMutex::lock()
{
    _check("KVXCore::KVXThreadMutex::lock");
    _section.lock();
}

bool KVXThreadMutex::trylock()
{
    _check("KVXCore::KVXThreadMutex::trylock");
    return _section.try_lock();
}

void KVXThreadMutex::unlock()
{
    _check("KVXCore::KVXThreadMutex::unlock");
    _section.unlock();
}

} // namespace KVXCore
