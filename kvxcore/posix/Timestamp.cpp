/*
 * Reads a counter for measuring elapsed time: the time-stamp counter on x86, monotonic clock
 * nanoseconds elsewhere, so the unit depends on the processor.
 */
#include "kvxcore/base/Timestamp.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <time.h>
#endif

namespace KVXCore {

uint64_t cpuTimestamp()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
#endif
}

} // namespace KVXCore
