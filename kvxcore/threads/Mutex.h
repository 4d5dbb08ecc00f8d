/*
 * A mutual-exclusion lock behind the KVXSynchronization interface, with a flag beside the standard
 * mutex for its initialised state.
 */
#ifndef KVXCORE_MUTEX_H
#define KVXCORE_MUTEX_H

#include "kvxcore/base/CoreMemory.h"
#include "kvxcore/threads/Synchronization.h"

#include <mutex>

namespace KVXCore {

// Recursive mutual-exclusion lock; unusable until init.
class KVXThreadMutex : public virtual KVXCoreMemory, public KVXSynchronization {
public:
    KVXThreadMutex();
    ~KVXThreadMutex() override;

    void init() override;
    void destroy() override;
    void lock() override;
    bool trylock() override; // true when entered
    void unlock() override;

private:
    void _check(const char* function) const;

    bool _initialized;
    // Lets the holding thread enter again; each entry needs its own unlock.
    std::recursive_mutex _section;
};

} // namespace KVXCore

#endif
