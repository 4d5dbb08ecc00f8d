#ifndef KVXCORE_ATOMIC_H
#define KVXCORE_ATOMIC_H

#include <cstdint>

namespace KVXCore {

// Interlocked counters: one locked add, returning the new value (wrapping at the 32-bit limits).
inline int32_t atomicIncrement(int32_t* counter)
{
    return __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

inline int32_t atomicDecrement(int32_t* counter)
{
    return __atomic_sub_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

} // namespace KVXCore

#endif
