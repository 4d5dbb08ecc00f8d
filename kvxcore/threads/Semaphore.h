#ifndef KVXCORE_SEMAPHORE_H
#define KVXCORE_SEMAPHORE_H

#include "kvxcore/base/CoreMemory.h"
#include "kvxcore/threads/Synchronization.h"

#include <condition_variable>
#include <mutex>

namespace KVXCore {

// Counting semaphore; the count given is both the initial and the maximum count.
class KVXSemaphore : public virtual KVXCoreMemory, public KVXSynchronization {
public:
    explicit KVXSemaphore(int32_t count);
    ~KVXSemaphore() override;

    void init() override;
    void destroy() override;
    void lock() override;    // waits without time limit for one count
    bool trylock() override; // never succeeds: always throws
    void unlock() override;  // gives one count back; never beyond the maximum

private:
    void _check(const char* function) const;

    bool _initialized;
    int32_t _maximum;
    int32_t _available;
    mutable std::mutex _guard;
    std::condition_variable _released;
};

} // namespace KVXCore

#endif
