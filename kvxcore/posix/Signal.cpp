/*
 * An event that resets itself, built from a flag, a mutex and a condition variable. raise() sets
 * the flag and a successful wait() clears it, so one raise lets one waiter through. A raise with
 * nobody waiting is remembered, but several before the next wait count as one. init() must run
 * first.
 */
#include "kvxcore/threads/Signal.h"

#include "kvxcore/base/Exception.h"

#include <chrono>

namespace KVXCore {

KVXSignal::KVXSignal() : _initialized(false), _raised(false) {}

KVXSignal::~KVXSignal() = default;

void KVXSignal::init()
{
    std::lock_guard<std::mutex> hold(_guard);
    if (_initialized)
        KVX_THROW(KVXIllegalStateException, u"Signal already initialized", "KVXCore::KVXSignal::init");
    _raised = false;
    _initialized = true;
}

// Zero means no time limit, not a poll. False is returned only when the time runs out with the
// flag still down.
bool KVXSignal::wait(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> hold(_guard);
    if (!_initialized)
        KVX_THROW(KVXIllegalStateException, u"Signal not initialized", "KVXCore::KVXSignal::wait");
    // The all-ones value is the platform's own "forever" and stays so.
    if (milliseconds == 0 || milliseconds == UINT32_MAX) {
        _changed.wait(hold, [this] { return _raised; });
    } else if (!_changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return _raised; })) {
        return false;
    }
    _raised = false;
    return true;
}

void KVXSignal::raise()
{
    std::lock_guard<std::mutex> hold(_guard);
    if (!_initialized)
        KVX_THROW(KVXIllegalStateException, u"Signal not initialized", "KVXCore::KVXSignal::raise");
    _raised = true;
    _changed.notify_one();
}

} // namespace KVXCore
