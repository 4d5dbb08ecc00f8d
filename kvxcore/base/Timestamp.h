#ifndef KVXCORE_TIMESTAMP_H
#define KVXCORE_TIMESTAMP_H

#include <cstdint>

namespace KVXCore {

// The processor's 64-bit time-stamp counter (a monotonic nanosecond clock
// where the processor has none). Seeds the random generators.
uint64_t cpuTimestamp();

} // namespace KVXCore

#endif
