#ifndef PIXLORE_RUNTIME_BLOCKMOVES_H
#define PIXLORE_RUNTIME_BLOCKMOVES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Pixlore {

// The moves behind the copy and fill routines, one per instruction set; the
// routines of BlockCopy.h choose among them by the processor flags. Ranges
// never overlap.
namespace BlockMoves {

using Byte = unsigned char;

// 4-byte words, then the remaining bytes.
void copyPlain(Byte* d, const Byte* s, size_t n);
// Up to 96 bytes as a few moves from both ends, all loaded before any is
// stored; inline, since short copies are mostly call overhead.
inline void copyShort(Byte* d, const Byte* s, size_t n);
// Bytes up to an 8-byte boundary of the destination, 64-byte blocks of
// 8-byte moves, 8-byte words, the remaining bytes.
void copyEight(Byte* d, const Byte* s, size_t n);
// At least 16 bytes: the destination brought to a 16-byte boundary, then
// 64-byte blocks of 16-byte moves, stored around the caches when streaming.
void copyWide(Byte* d, const Byte* s, size_t n, bool streaming);
// The same with 32-byte moves, at least 32 bytes; only where haveAvx2.
void copyWideAvx2(Byte* d, const Byte* s, size_t n, bool streaming);
bool haveAvx2();
// The processor's own string move, where it is a fast one (haveFastStringMoves).
void copyStringMove(Byte* d, const Byte* s, size_t n);
bool haveFastStringMoves();
// Byte i of the range gets pattern[i % 8].
void fillPattern(Byte* d, const Byte pattern[8], size_t n);

template <class Word>
inline Word loadWord(const Byte* s)
{
    Word w;
    std::memcpy(&w, s, sizeof w);
    return w;
}

template <class Word>
inline void storeWord(Byte* d, Word w)
{
    std::memcpy(d, &w, sizeof w);
}

#ifdef __SSE2__
using Block16 = __m128i;
inline Block16 load16(const Byte* s)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
}
inline void store16(Byte* d, Block16 v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
}
#else
struct Block16 {
    uint64_t low, high;
};
inline Block16 load16(const Byte* s)
{
    return Block16{loadWord<uint64_t>(s), loadWord<uint64_t>(s + 8)};
}
inline void store16(Byte* d, Block16 v)
{
    storeWord(d, v.low);
    storeWord(d + 8, v.high);
}
#endif

inline void copyShort(Byte* d, const Byte* s, size_t n)
{
    if (n >= 32) {
        Block16 a = load16(s), b = load16(s + 16), y = load16(s + n - 32), z = load16(s + n - 16);
        if (n > 64) {
            Block16 c = load16(s + 32), e = load16(s + 48);
            store16(d + 32, c);
            store16(d + 48, e);
        }
        store16(d, a);
        store16(d + 16, b);
        store16(d + n - 32, y);
        store16(d + n - 16, z);
    } else if (n >= 16) {
        Block16 a = load16(s), z = load16(s + n - 16);
        store16(d, a);
        store16(d + n - 16, z);
    } else if (n >= 8) {
        uint64_t a = loadWord<uint64_t>(s), z = loadWord<uint64_t>(s + n - 8);
        storeWord(d, a);
        storeWord(d + n - 8, z);
    } else if (n >= 4) {
        uint32_t a = loadWord<uint32_t>(s), z = loadWord<uint32_t>(s + n - 4);
        storeWord(d, a);
        storeWord(d + n - 4, z);
    } else if (n > 0) {
        Byte a = s[0], m = s[n / 2], z = s[n - 1];
        d[0] = a;
        d[n / 2] = m;
        d[n - 1] = z;
    }
}

} // namespace BlockMoves
} // namespace Pixlore

#endif
