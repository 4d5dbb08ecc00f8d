/*
 * Lets code take and release a lock or a semaphore through one abstract interface.
 */
#ifndef KVXCORE_SYNCHRONIZATION_H
#define KVXCORE_SYNCHRONIZATION_H

namespace KVXCore {

// Common face of the lock and the semaphore.
class KVXSynchronization {
public:
    KVXSynchronization() = default;
    KVXSynchronization(const KVXSynchronization&) = delete;
    KVXSynchronization& operator=(const KVXSynchronization&) = delete;
    // Virtual, so deleting through a base pointer runs the derived destructor.
    virtual ~KVXSynchronization() = default;

    virtual void init() = 0;
    virtual void destroy() = 0;
    virtual void lock() = 0;
    virtual bool trylock() = 0;
    virtual void unlock() = 0;
};

} // namespace KVXCore

#endif
