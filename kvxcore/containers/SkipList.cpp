#include "kvxcore/containers/SkipList.h"

#include "kvxcore/base/Random.h"
#include "kvxcore/base/Timestamp.h"

#include <algorithm>
#include <functional>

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
    // Each of a draw's 15 bits is one fair step, so most levels take one
    // draw: the trailing zero bits are the steps up.
    const unsigned top = std::min(unsigned(maximumLevel) + 1, 31u);
    unsigned level = 1;
    for (;;) {
        const uint16_t r = KVXSkipListRandom();
        if (r != 0) {
            level += unsigned(__builtin_ctz(r));
            break;
        }
        level += 15;
        if (level >= top)
            break;
    }
    return uint16_t(std::min(level, top));
}

namespace {

// The first block takes about as many nodes as a list holds when it starts
// pooling; the blocks stop doubling below the size the heap maps apart.
const size_t kFirstBlockBytes = 2048;
const size_t kLargestBlockBytes = 64 * 1024;

} // namespace

KVXSkipListNodePool::KVXSkipListNodePool() : _free(), _next(nullptr), _end(nullptr), _blockBytes(kFirstBlockBytes) {}

KVXSkipListNodePool::~KVXSkipListNodePool()
{
    for (const Block& block : _blocks)
        ::operator delete(static_cast<void*>(block.begin));
}

void* KVXSkipListNodePool::take(uint16_t level, size_t bytes)
{
    if (level < kLevels && _free[level]) {
        void* room = _free[level];
        _free[level] = *static_cast<void**>(room);
        return room;
    }
    if (size_t(_end - _next) < bytes) {
        const size_t size = std::max(_blockBytes, bytes);
        char* begin = static_cast<char*>(::operator new(size, std::nothrow));
        if (!begin)
            return nullptr;
        const Block block = {begin, begin + size};
        auto at = std::upper_bound(_blocks.begin(), _blocks.end(), block, [](const Block& a, const Block& b) {
            return std::less<const char*>()(a.begin, b.begin);
        });
        try {
            _blocks.insert(at, block);
        } catch (...) {
            ::operator delete(static_cast<void*>(begin));
            return nullptr;
        }
        // The rest of the former block is left unused: it is smaller than
        // the node that did not fit.
        _next = begin;
        _end = begin + size;
        _blockBytes = std::min(_blockBytes * 2, kLargestBlockBytes);
    }
    void* room = _next;
    _next += bytes;
    return room;
}

void KVXSkipListNodePool::give(void* room, uint16_t level)
{
    if (level >= kLevels)
        return; // no node has such a level; the room stays with its block
    *static_cast<void**>(room) = _free[level];
    _free[level] = room;
}

bool KVXSkipListNodePool::holds(const void* room) const
{
    const std::less<const char*> before;
    const char* at = static_cast<const char*>(room);
    auto after = std::upper_bound(_blocks.begin(), _blocks.end(), at,
                                  [&before](const char* p, const Block& b) { return before(p, b.begin); });
    return after != _blocks.begin() && before(at, (after - 1)->end);
}

} // namespace KVXCore
