#include "pixlore/runtime/BlockCopy.h"

#include "pixlore/runtime/BitRun.h"
#include "pixlore/runtime/BlockMoves.h"
#include "pixlore/runtime/ProcessorDetection.h"

#include <cstring>

namespace Pixlore {

int processorLacksMmx = 2;
int processorLacksSse = 2;
int processorLacksSse2 = 2;

using namespace BlockMoves;

namespace {

// Below this many bytes fastCopy stays on the short path.
const size_t kShortCopyBytes = 76;
// From this size on, fastCopy writes around the caches: such a range would
// evict everything else and is not read again soon. Below it, ordinary
// stores measure faster.
const size_t kStreamingBytes = size_t(8) << 20;

// From this size on the processor's string move beats vector moves, where it
// has a fast one.
const size_t kStringMoveBytes = size_t(8) << 10;

// Asked once, when the library is loaded; a copy made before that takes the
// 16-byte moves.
const bool kAvx2 = haveAvx2();
const bool kStringMoves = haveFastStringMoves();

bool mmxUsable()
{
    return processorLacksMmx == 0;
}

// The cached copy of the routines that may use 8-byte moves.
void copyCached(Byte* d, const Byte* s, size_t n)
{
    if (n < kShortCopyBytes)
        copyShort(d, s, n);
    else if (kAvx2)
        copyWideAvx2(d, s, n, false);
    else
        copyWide(d, s, n, false);
}

void fillUnits(void* dst, const void* unit, size_t unitBytes, int count)
{
    Byte pattern[8];
    for (size_t i = 0; i < 8; i += unitBytes)
        std::memcpy(pattern + i, unit, unitBytes);
    fillPattern(static_cast<Byte*>(dst), pattern, static_cast<size_t>(count) * unitBytes);
}

} // namespace

void detectProcessorFeatures()
{
    if (processorLacksMmx != 2 && processorLacksSse != 2 && processorLacksSse2 != 2)
        return;
    ProcessorInfo info;
    int32_t usable = detectProcessor(&info) ? info.featuresUsable : 0;
    auto settle = [usable](int& flag, int32_t feature) {
        if (flag == 2)
            flag = (usable & feature) ? 0 : 1;
    };
    settle(processorLacksMmx, kFeatureMmx);
    settle(processorLacksSse, kFeatureSse);
    settle(processorLacksSse2, kFeatureSse2);
}

void fastCopy(void* dst, const void* src, unsigned byteCount)
{
    Byte* d = static_cast<Byte*>(dst);
    const Byte* s = static_cast<const Byte*>(src);
    size_t n = byteCount;
    if (n == 0)
        return;
    if (processorLacksSse == 0) {
        if (n < kShortCopyBytes)
            copyShort(d, s, n);
        else if (n >= kStringMoveBytes && n < kStreamingBytes && kStringMoves)
            copyStringMove(d, s, n);
        else if (kAvx2)
            copyWideAvx2(d, s, n, n >= kStreamingBytes);
        else
            copyWide(d, s, n, n >= kStreamingBytes);
    } else if (processorLacksMmx == 0 && n >= kShortCopyBytes) {
        copyEight(d, s, n);
    } else {
        copyPlain(d, s, n);
    }
}

void copyBytes(void* dst, const void* src, int count)
{
    if (count <= 0)
        return;
    if (mmxUsable())
        copyCached(static_cast<Byte*>(dst), static_cast<const Byte*>(src), static_cast<size_t>(count));
    else
        copyPlain(static_cast<Byte*>(dst), static_cast<const Byte*>(src), static_cast<size_t>(count));
}

void fillBytes(void* dst, int value, int count)
{
    if (count <= 0)
        return;
    Byte byte = static_cast<Byte>(value);
    if (mmxUsable()) {
        fillUnits(dst, &byte, 1, count);
        return;
    }
    Byte* d = static_cast<Byte*>(dst);
    uint32_t word = byte * 0x01010101u;
    size_t n = static_cast<size_t>(count);
    for (; n >= 4; n -= 4, d += 4)
        std::memcpy(d, &word, 4);
    for (; n > 0; --n)
        *d++ = byte;
}

void copyWords(void* dst, const void* src, int count)
{
    if (count <= 0)
        return;
    size_t bytes = static_cast<size_t>(count) * 4;
    if (mmxUsable())
        copyCached(static_cast<Byte*>(dst), static_cast<const Byte*>(src), bytes);
    else
        copyPlain(static_cast<Byte*>(dst), static_cast<const Byte*>(src), bytes);
}

void fillWords(void* dst, uint32_t value, int count)
{
    if (count <= 0)
        return;
    if (mmxUsable()) {
        fillUnits(dst, &value, 4, count);
        return;
    }
    Byte* d = static_cast<Byte*>(dst);
    for (int i = 0; i < count; ++i, d += 4)
        std::memcpy(d, &value, 4);
}

void fillShorts(void* dst, uint16_t value, int count)
{
    if (count > 0)
        fillUnits(dst, &value, 2, count);
}

void fillDoubleWords(void* dst, uint32_t low, uint32_t high, int count)
{
    if (count <= 0)
        return;
    uint32_t pixel[2] = {low, high};
    fillUnits(dst, pixel, 8, count);
}

void fillBits(void* row, int value, int count)
{
    setBitRun(row, value, 0, count);
}

} // namespace Pixlore
