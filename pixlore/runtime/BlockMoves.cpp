/*
 * Copies and pattern fills for byte ranges that do not overlap, at several move widths. The wide
 * routines share one scheme: an unaligned move covers the start, the destination advances to its
 * next boundary, aligned blocks follow, and an unaligned move ending on the last byte covers what
 * is left. Some bytes are therefore written twice, with the same value both times. Off x86, the
 * 32-byte and string-move entries fall back to copyWide and memcpy, and their queries answer
 * false.
 */
#include "pixlore/runtime/BlockMoves.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define PIXLORE_HAVE_AVX2_MOVES 1
#endif

namespace Pixlore {
namespace BlockMoves {

namespace {

// Goes through memcpy-based loads and stores, so neither pointer needs the alignment of Word.
template <class Word>
inline void move(Byte* d, const Byte* s)
{
    storeWord(d, loadWord<Word>(s));
}

inline void move16(Byte* d, const Byte* s)
{
    store16(d, load16(s));
}

#ifdef __SSE2__
// 64-byte blocks of 16-byte moves to a destination on a 16-byte boundary;
// streaming stores go around the caches.
template <bool kStreaming>
inline void storeAligned16(Byte* d, __m128i value)
{
    if (kStreaming)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d), value);
    else
        _mm_store_si128(reinterpret_cast<__m128i*>(d), value);
}

// Takes the pointers and count by reference so that the caller continues where the blocks end,
// with 0 to 63 bytes left.
template <bool kStreaming>
void copyBlocks64(Byte*& d, const Byte*& s, size_t& n)
{
    for (; n >= 64; n -= 64, d += 64, s += 64) {
        __m128i a = load16(s), b = load16(s + 16), c = load16(s + 32), e = load16(s + 48);
        storeAligned16<kStreaming>(d, a);
        storeAligned16<kStreaming>(d + 16, b);
        storeAligned16<kStreaming>(d + 32, c);
        storeAligned16<kStreaming>(d + 48, e);
    }
    // Streaming stores are weakly ordered; without the fence, another thread could see a later
    // "done" flag before the copied bytes.
    if (kStreaming)
        _mm_sfence();
}
#endif

} // namespace

void copyPlain(Byte* d, const Byte* s, size_t n)
{
    for (; n >= 4; n -= 4, d += 4, s += 4)
        move<uint32_t>(d, s);
    for (; n > 0; --n)
        *d++ = *s++;
}

void copyEight(Byte* d, const Byte* s, size_t n)
{
    // Only the destination gets aligned; the source may stay unaligned. A destination ending in 5
    // takes 3 single bytes, and the test of n stops ranges that end before the boundary.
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

void copyWide(Byte* d, const Byte* s, size_t n, bool streaming)
{
    Byte* end = d + n;
    const Byte* sourceEnd = s + n;
    move16(d, s);
    // The skip is 1 to 16, never 0: an aligned destination skips the full 16 bytes just moved.
    // With fewer than 16 bytes, n could wrap around below. For an address ending in 5 and n = 100,
    // skip is 11 and 89 remain.
    size_t skip = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
    d += skip;
    s += skip;
    n -= skip;
#ifdef __SSE2__
    // No software prefetch when streaming: the hardware's keeps up with a
    // forward walk, and explicit prefetches measured slower.
    if (streaming)
        copyBlocks64<true>(d, s, n);
    // After a streaming pass fewer than 64 bytes are left, so this does work only when not
    // streaming.
    copyBlocks64<false>(d, s, n);
#else
    static_cast<void>(streaming);
    for (; n >= 64; n -= 64, d += 64, s += 64)
        for (size_t i = 0; i < 64; i += 16)
            move16(d + i, s + i);
#endif
    for (; n >= 16; n -= 16, d += 16, s += 16)
        move16(d, s);
    // Covers the last 1 to 15 bytes by reaching back over copied ones. Of the 89 bytes above, a
    // block and one 16-byte move leave 9, so 7 are rewritten.
    if (n > 0)
        move16(end - 16, sourceEnd - 16);
}

#ifdef PIXLORE_HAVE_AVX2_MOVES
namespace {

__attribute__((target("avx2"))) inline __m256i load32(const Byte* s)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
}

__attribute__((target("avx2"))) inline void store32(Byte* d, __m256i value)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), value);
}

// 128-byte blocks of 32-byte moves to a destination on a 32-byte boundary.
template <bool kStreaming>
__attribute__((target("avx2"))) inline void storeAligned32(Byte* d, __m256i value)
{
    if (kStreaming)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d), value);
    else
        _mm256_store_si256(reinterpret_cast<__m256i*>(d), value);
}

template <bool kStreaming>
__attribute__((target("avx2"))) inline void copyBlocks128(Byte*& d, const Byte*& s, size_t& n)
{
    for (; n >= 128; n -= 128, d += 128, s += 128) {
        __m256i a = load32(s), b = load32(s + 32), c = load32(s + 64), e = load32(s + 96);
        storeAligned32<kStreaming>(d, a);
        storeAligned32<kStreaming>(d + 32, b);
        storeAligned32<kStreaming>(d + 64, c);
        storeAligned32<kStreaming>(d + 96, e);
    }
    if (kStreaming)
        _mm_sfence();
}

} // namespace

__attribute__((target("avx2"))) void copyWideAvx2(Byte* d, const Byte* s, size_t n, bool streaming)
{
    // Up to 256 bytes: moves from both ends that may overlap in the middle,
    // all loaded before any is stored.
    if (n <= 64) {
        // For n = 40 the second load starts at byte 8 and overlaps the first by 24. Below 32 it
        // would start before the range.
        __m256i a = load32(s), z = load32(s + n - 32);
        store32(d, a);
        store32(d + n - 32, z);
        return;
    }
    if (n <= 128) {
        __m256i a = load32(s), b = load32(s + 32), y = load32(s + n - 64), z = load32(s + n - 32);
        store32(d, a);
        store32(d + 32, b);
        store32(d + n - 64, y);
        store32(d + n - 32, z);
        return;
    }
    if (n <= 256) {
        __m256i a = load32(s), b = load32(s + 32), c = load32(s + 64), e = load32(s + 96);
        __m256i w = load32(s + n - 128), x = load32(s + n - 96), y = load32(s + n - 64), z = load32(s + n - 32);
        store32(d, a);
        store32(d + 32, b);
        store32(d + 64, c);
        store32(d + 96, e);
        store32(d + n - 128, w);
        store32(d + n - 96, x);
        store32(d + n - 64, y);
        store32(d + n - 32, z);
        return;
    }
    __m256i head = load32(s);
    __m256i tail = load32(s + n - 32);
    Byte* end = d + n;
    store32(d, head);
    // As in copyWide, an aligned destination skips a full move, here 32 bytes. More than 256 bytes
    // came in, so at least 225 remain.
    size_t skip = 32 - (reinterpret_cast<uintptr_t>(d) & 31);
    d += skip;
    s += skip;
    n -= skip;
    // Blocks of 128 bytes, two of the 64-byte blocks at a time.
    if (streaming)
        copyBlocks128<true>(d, s, n);
    copyBlocks128<false>(d, s, n);
    // Stops with 32 or fewer bytes left, since the tail store covers a last full 32 as well.
    for (; n > 32; n -= 32, d += 32, s += 32)
        _mm256_store_si256(reinterpret_cast<__m256i*>(d), load32(s));
    store32(end - 32, tail);
}

bool haveAvx2()
{
    // The processor is asked on the first call only; later calls read the stored answer.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

void copyStringMove(Byte* d, const Byte* s, size_t n)
{
    // The instruction advances both pointers and counts n down to zero, so all three are
    // read-write operands. The memory clobber tells the compiler that bytes behind the pointers
    // change.
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
}

bool haveFastStringMoves()
{
    static const bool have = [] {
        unsigned a, b, c, e;
        // The call answers 0 when leaf 7 does not exist, and the && then keeps the unset b from
        // being read.
        return __get_cpuid_count(7, 0, &a, &b, &c, &e) && (b & (1u << 9)); // enhanced rep movsb
    }();
    return have;
}
#else
void copyWideAvx2(Byte* d, const Byte* s, size_t n, bool streaming)
{
    copyWide(d, s, n, streaming);
}

bool haveAvx2()
{
    return false;
}

void copyStringMove(Byte* d, const Byte* s, size_t n)
{
    std::memcpy(d, s, n);
}

bool haveFastStringMoves()
{
    return false;
}
#endif

void fillPattern(Byte* d, const Byte pattern[8], size_t n)
{
    // The pattern from phase p is repeated + p.
    Byte repeated[24];
    // 24 bytes are enough: a 16-byte load from the highest phase, 7, ends at byte 22.
    for (size_t i = 0; i < sizeof repeated; ++i)
        repeated[i] = pattern[i & 7];
    if (n < 16) {
        if (n >= 8) {
            move<uint64_t>(d, repeated);
            // The last 8 bytes must start at their own phase: for n = 13 they begin at offset 5,
            // so the value is read from repeated + 5.
            move<uint64_t>(d + n - 8, repeated + ((n - 8) & 7));
        } else {
            for (size_t i = 0; i < n; ++i)
                d[i] = repeated[i];
        }
        return;
    }
    Byte* end = d + n;
    // Must be worked out before n shrinks, because the phase counts from the start of the range.
    // For n = 45 the last move starts at offset 29, phase 5.
    const Byte* tail = repeated + ((n - 16) & 7);
    move16(d, repeated);
    size_t skip = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
    d += skip;
    n -= skip;
    // Phase at the aligned boundary: a skip of 11 gives phase 3. Later steps are multiples of 8,
    // so this one value serves the whole body.
    const Byte* body = repeated + (skip & 7);
#ifdef __SSE2__
    __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(body));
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
        move16(d, body);
#endif
    if (n > 0)
        move16(end - 16, tail);
}

} // namespace BlockMoves
} // namespace Pixlore
