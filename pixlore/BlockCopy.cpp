/*
 * Copies and fills memory by routes that depend on processor flags and length. fastCopy goes by
 * the SSE flag, then the MMX flag and the size; copyBytes, copyWords, fillBytes and fillWords look
 * at the MMX flag alone; fillShorts and fillDoubleWords go straight to fillPattern. The flags are
 * shared globals that start out unsettled, and unsettled counts as not usable, so
 * detectProcessorFeatures has to run before the wide routes are taken. Until then the results are
 * the same, only reached by smaller moves.
 */
#include "pixlore/BlockCopy.h"

#include "pixlore/BitRun.h"
#include "pixlore/ProcessorDetection.h"

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Pixlore {

// 0 means usable, 1 lacking and 2 not settled yet. A flag set to 0 or 1 before detection keeps
// that value.
int processorLacksMmx = 2;
int processorLacksSse = 2;
int processorLacksSse2 = 2;

namespace {

using Byte = unsigned char;

// Below this many bytes fastCopy stays on the short path.
const size_t kShortCopyBytes = 76;
// From this size on, fastCopy writes around the caches: such a range would
// evict everything else and is not read again soon.
const size_t kStreamingBytes = size_t(1) << 20;

// Going through memcpy allows any alignment of d and s, and the whole word is read before any of
// it is written.
template <class Word>
inline void move(Byte* d, const Byte* s)
{
    Word w;
    std::memcpy(&w, s, sizeof w);
    std::memcpy(d, &w, sizeof w);
}

// 4-byte words, then the remaining bytes.
void copyPlain(Byte* d, const Byte* s, size_t n)
{
    for (; n >= 4; n -= 4, d += 4, s += 4)
        move<uint32_t>(d, s);
    for (; n > 0; --n)
        *d++ = *s++;
}

#ifdef __SSE2__
inline void move16(Byte* d, const Byte* s)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}
#else
inline void move16(Byte* d, const Byte* s)
{
    move<uint64_t>(d, s);
    move<uint64_t>(d + 8, s + 8);
}
#endif

// A short range as a few wide moves, the last one overlapping the one before.
void copyShort(Byte* d, const Byte* s, size_t n)
{
    if (n >= 16) {
        // The strict bound leaves the last 1 to 16 bytes to the move below: for n = 40 the loop
        // writes bytes 0 to 31 and the last move bytes 24 to 39.
        for (size_t i = 0; i + 16 < n; i += 16)
            move16(d + i, s + i);
        move16(d + n - 16, s + n - 16);
    } else if (n >= 8) {
        move<uint64_t>(d, s);
        move<uint64_t>(d + n - 8, s + n - 8);
    } else if (n >= 4) {
        move<uint32_t>(d, s);
        move<uint32_t>(d + n - 4, s + n - 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
}

// At least 16 bytes: one unaligned head move brings the destination to a
// 16-byte boundary, then 64-byte blocks, 16-byte moves and an overlapping tail.
void copyWide(Byte* d, const Byte* s, size_t n, bool streaming)
{
    move16(d, s);
    // skip is 1 to 16, never 0: an aligned d steps over all 16 bytes of the head move. With d & 15
    // equal to 5, skip is 11 and the 5 bytes after the boundary are simply written again.
    size_t skip = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
    d += skip;
    s += skip;
    n -= skip;
#ifdef __SSE2__
    if (streaming) {
        for (; n >= 64; n -= 64, d += 64, s += 64) {
            // A prefetch is a hint that does not fault, so it may point past the end of the
            // source.
            _mm_prefetch(reinterpret_cast<const char*>(s) + 512, _MM_HINT_NTA);
            const __m128i* from = reinterpret_cast<const __m128i*>(s);
            __m128i a = _mm_loadu_si128(from);
            __m128i b = _mm_loadu_si128(from + 1);
            __m128i c = _mm_loadu_si128(from + 2);
            __m128i e = _mm_loadu_si128(from + 3);
            __m128i* to = reinterpret_cast<__m128i*>(d);
            // Streaming stores need the 16-byte alignment that the head move gave d; the source
            // may still be unaligned, hence the loadu above.
            _mm_stream_si128(to, a);
            _mm_stream_si128(to + 1, b);
            _mm_stream_si128(to + 2, c);
            _mm_stream_si128(to + 3, e);
        }
        // Streaming stores are weakly ordered; the fence puts them ahead of any store that follows
        // the copy.
        _mm_sfence();
    }
#else
    static_cast<void>(streaming);
#endif
    for (; n >= 64; n -= 64, d += 64, s += 64) {
        move16(d, s);
        move16(d + 16, s + 16);
        move16(d + 32, s + 32);
        move16(d + 48, s + 48);
    }
    for (; n >= 16; n -= 16, d += 16, s += 16)
        move16(d, s);
    // The last 1 to 15 bytes go out as a full move that reaches back over bytes already copied.
    // The 16-byte minimum keeps it inside the range. It reads those source bytes a second time, so
    // source and destination must not overlap.
    if (n > 0)
        move16(d + n - 16, s + n - 16);
}

// 8-byte moves: bytes up to an 8-byte boundary of the destination, 64-byte
// blocks, 8-byte words, the remaining bytes.
void copyEight(Byte* d, const Byte* s, size_t n)
{
    for (; n > 0 && (reinterpret_cast<uintptr_t>(d) & 7); --n)
        *d++ = *s++;
    for (; n >= 64; n -= 64, d += 64, s += 64)
        for (size_t i = 0; i < 64; i += 8)
            move<uint64_t>(d + i, s + i);
    for (; n >= 8; n -= 8, d += 8, s += 8)
        move<uint64_t>(d, s);
    for (; n > 0; --n)
        *d++ = *s++;
}

// The cached copy of the routines that may use 8-byte moves.
void copyCached(Byte* d, const Byte* s, size_t n)
{
    if (n < 16)
        copyShort(d, s, n);
    else
        copyWide(d, s, n, false);
}

// Fills n bytes with a repeating 8-byte pattern: byte i gets pattern[i % 8].
void fillPattern(Byte* d, const Byte pattern[8], size_t n)
{
    // The pattern from any phase p is repeated + p.
    Byte repeated[24];
    // 24 bytes are enough for a 16-byte read from any phase 0 to 7; the furthest one ends at index
    // 22.
    for (size_t i = 0; i < sizeof repeated; ++i)
        repeated[i] = pattern[i & 7];
    if (n < 16) {
        if (n >= 8) {
            move<uint64_t>(d, repeated);
            // For n = 13 the second move starts at byte 5 and therefore reads from phase 5.
            move<uint64_t>(d + n - 8, repeated + ((n - 8) & 7));
        } else {
            for (size_t i = 0; i < n; ++i)
                d[i] = repeated[i];
        }
        return;
    }
    // n counts down from here, while the phase of the tail is measured from the start of the
    // range.
    size_t total = n;
    move16(d, repeated);
    size_t skip = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
    d += skip;
    n -= skip;
#ifdef __SSE2__
    // The aligned part begins skip bytes into the range, so its phase is skip & 7. Steps of 16 and
    // 64 are multiples of 8 and keep that phase, so one value serves every store.
    __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(repeated + (skip & 7)));
    for (; n >= 64; n -= 64, d += 64) {
        __m128i* to = reinterpret_cast<__m128i*>(d);
        _mm_store_si128(to, value);
        _mm_store_si128(to + 1, value);
        _mm_store_si128(to + 2, value);
        _mm_store_si128(to + 3, value);
    }
    for (; n >= 16; n -= 16, d += 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(d), value);
#else
    for (; n >= 16; n -= 16, d += 16)
        move16(d, repeated + (skip & 7));
#endif
    // With total 45 the tail starts at byte 29, which is phase 5.
    if (n > 0)
        move16(d + n - 16, repeated + ((total - 16) & 7));
}

// unitBytes must divide 8, or the last memcpy would run past the pattern; the callers pass 1, 2
// and 4.
void patternOf(Byte pattern[8], const void* unit, size_t unitBytes)
{
    for (size_t i = 0; i < 8; i += unitBytes)
        std::memcpy(pattern + i, unit, unitBytes);
}

bool mmxUsable()
{
    return processorLacksMmx == 0;
}

} // namespace

void detectProcessorFeatures()
{
    if (processorLacksMmx != 2 && processorLacksSse != 2 && processorLacksSse2 != 2)
        return;
    ProcessorInfo info;
    // A failed detection counts as no features at all, so each flag still at 2 becomes 1.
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
    // With SSE usable, 75 bytes take copyShort, 76 take copyWide and 1048576 take its streaming
    // form. With MMX alone, copies under 76 bytes stay on copyPlain.
    if (processorLacksSse == 0) {
        if (n < kShortCopyBytes)
            copyShort(d, s, n);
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
    Byte* d = static_cast<Byte*>(dst);
    Byte byte = static_cast<Byte>(value);
    if (mmxUsable()) {
        Byte pattern[8];
        patternOf(pattern, &byte, 1);
        fillPattern(d, pattern, static_cast<size_t>(count));
        return;
    }
    // 0xAB becomes 0xABABABAB, which is the same in either byte order.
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
    // Converted to size_t first, so the multiplication is not done in int.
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
    Byte* d = static_cast<Byte*>(dst);
    if (mmxUsable()) {
        Byte pattern[8];
        patternOf(pattern, &value, 4);
        fillPattern(d, pattern, static_cast<size_t>(count) * 4);
        return;
    }
    for (int i = 0; i < count; ++i, d += 4)
        std::memcpy(d, &value, 4);
}

// No processor flag is consulted here: fillPattern does the work at every length.
void fillShorts(void* dst, uint16_t value, int count)
{
    if (count <= 0)
        return;
    Byte pattern[8];
    patternOf(pattern, &value, 2);
    fillPattern(static_cast<Byte*>(dst), pattern, static_cast<size_t>(count) * 2);
}

void fillDoubleWords(void* dst, uint32_t low, uint32_t high, int count)
{
    if (count <= 0)
        return;
    // Each 8-byte unit holds low at the lower address and high after it.
    Byte pattern[8];
    std::memcpy(pattern, &low, 4);
    std::memcpy(pattern + 4, &high, 4);
    fillPattern(static_cast<Byte*>(dst), pattern, static_cast<size_t>(count) * 8);
}

// A count of zero or less is turned away by setBitRun.
void fillBits(void* row, int value, int count)
{
    setBitRun(row, value, 0, count);
}

} // namespace Pixlore
