#include "kvxcore/containers/SkipList.h"

#include "kvxcore/base/Random.h"
#include "kvxcore/base/Timestamp.h"

namespace KVXCore {

namespace {

struct LevelSource {
    KVXRandom15 random;
    bool seeded = false;
};

// One generator per thread: lists on different threads never share state.
thread_local LevelSource tLevelSource;

} // namespace

uint16_t KVXSkipListRandom()
{
    LevelSource& source = tLevelSource;
    if (!source.seeded) {
        // Threads started within one tick still differ by their source's address.
        source.random.seed(cpuTimestamp() ^ (uint64_t(reinterpret_cast<uintptr_t>(&source)) << 20));
        source.seeded = true;
    }
    return source.random.next();
}

void KVXSkipListSeed(uint64_t seed)
{
    tLevelSource.random.seed(seed);
    tLevelSource.seeded = true;
}

uint16_t KVXSkipListRandomLevel(uint16_t maximumLevel)
{
    // 16384 of the 32768 values lie in the lower half: one half per step.
    uint16_t level = 1;
    uint16_t r = KVXSkipListRandom();
    while (r < 16384 && level <= maximumLevel && level < 31) {
        ++level;
        r = KVXSkipListRandom();
    }
    return level;
}

} // namespace KVXCore
