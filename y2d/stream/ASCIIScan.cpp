#include "y2d/stream/ASCIIScan.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define WT_ASCII_VECTOR 1
#if defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define WT_ASCII_WIDE 1
#define WT_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2")))
#define WT_ASCII_WIDEST 1
#define WT_WIDEST_TARGET \
    __attribute__((target("avx2,bmi,bmi2,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2")))
#endif
#endif

namespace {

// Bit n of each mask stands for byte n of a window of 64 bytes.
struct Window_Classes {
    uint64_t digits;
    uint64_t commas;
    // Neither a digit, a comma nor white space.
    uint64_t others;
};

// The index of the lowest bit set, of a mask that has one.
inline __attribute__((always_inline)) size_t lowest_bit(uint64_t mask)
{
    return size_t(__builtin_ctzll(mask));
}

// The index of the highest bit set, of a mask that has one: one bsr.
inline __attribute__((always_inline)) size_t highest_bit(uint64_t mask)
{
    return size_t(63 ^ __builtin_clzll(mask));
}

// The points whose y ends are set in ends, one by one: the n-th x start,
// the n-th x end (its comma) and the n-th y end make a point.
template <typename Path>
inline __attribute__((always_inline)) size_t join_each(const uint8_t* at, uint64_t x_starts, uint64_t x_ends,
                                                       uint64_t ends, WT_Point* points)
{
    size_t taken = 0;
    while (ends) {
        size_t x_begin = Path::lowest(x_starts);
        size_t comma = Path::lowest(x_ends);
        size_t y_end = Path::lowest(ends);
        x_starts &= x_starts - 1;
        x_ends &= x_ends - 1;
        ends &= ends - 1;
        Path::join(at + x_begin, comma - x_begin, at + comma + 1, y_end - comma - 1, points + taken);
        ++taken;
    }
    return taken;
}

struct Plain_Path {
    static size_t lowest(uint64_t mask) { return lowest_bit(mask); }
    static size_t highest(uint64_t mask) { return highest_bit(mask); }

    static size_t join_window(const uint8_t* at, uint64_t x_starts, uint64_t x_ends, uint64_t ends,
                              WT_Point* points)
    {
        return join_each<Plain_Path>(at, x_starts, x_ends, ends, points);
    }

    static Window_Classes classify(const uint8_t* at)
    {
        Window_Classes classes = {0, 0, 0};
        for (unsigned i = 0; i < 64; ++i) {
            uint64_t bit = uint64_t(1) << i;
            if (WT_ASCII_Scan::is_digit(at[i]))
                classes.digits |= bit;
            else if (at[i] == ',')
                classes.commas |= bit;
            else if (!WT_ASCII_Scan::is_blank(at[i]))
                classes.others |= bit;
        }
        return classes;
    }

    static void join(const uint8_t* x, size_t x_count, const uint8_t* y, size_t y_count, WT_Point* point)
    {
        point->x = int32_t(WT_ASCII_Scan::digits_value(x, unsigned(x_count)));
        point->y = int32_t(WT_ASCII_Scan::digits_value(y, unsigned(y_count)));
    }
};

#ifdef WT_ASCII_VECTOR
struct Vector_Path {
    static inline __attribute__((always_inline)) size_t lowest(uint64_t mask) { return lowest_bit(mask); }
    static inline __attribute__((always_inline)) size_t highest(uint64_t mask) { return highest_bit(mask); }

    static inline __attribute__((always_inline)) size_t join_window(const uint8_t* at, uint64_t x_starts,
                                                                    uint64_t x_ends, uint64_t ends, WT_Point* points)
    {
        return join_each<Vector_Path>(at, x_starts, x_ends, ends, points);
    }

    // Bit n of the three masks for byte n of 16: digit, comma, any of
    // these or white space.
    static inline __attribute__((always_inline)) void classify_16(const uint8_t* at, uint32_t& digits,
                                                                  uint32_t& commas, uint32_t& known)
    {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
        __m128i comma = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(','));
        // 0 and 32 differ only in bit 5, 9 and 13 only in bit 2.
        __m128i blank = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(char(0xDF))), _mm_setzero_si128()),
                         _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(4)), _mm_set1_epi8('\r'))),
            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
        digits = uint32_t(_mm_movemask_epi8(digit));
        commas = uint32_t(_mm_movemask_epi8(comma));
        known = uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(digit, comma), blank)));
    }

    static inline __attribute__((always_inline)) Window_Classes classify(const uint8_t* at)
    {
        uint32_t digits[4], commas[4], known[4];
        classify_16(at, digits[0], commas[0], known[0]);
        classify_16(at + 16, digits[1], commas[1], known[1]);
        classify_16(at + 32, digits[2], commas[2], known[2]);
        classify_16(at + 48, digits[3], commas[3], known[3]);
        auto join = [](const uint32_t* masks) {
            return uint64_t(masks[0] | masks[1] << 16) | uint64_t(masks[2] | masks[3] << 16) << 32;
        };
        return {join(digits), join(commas), ~join(known)};
    }

    // Both coordinates at once: pairs, fours, then eights of digits, the
    // earlier digit the higher.
    static inline __attribute__((always_inline)) void join(const uint8_t* x, size_t x_count, const uint8_t* y,
                                                           size_t y_count, WT_Point* point)
    {
        __m128i digits = _mm_unpacklo_epi64(_mm_cvtsi64_si128(int64_t(WT_ASCII_Scan::top_digits(x, x_count))),
                                            _mm_cvtsi64_si128(int64_t(WT_ASCII_Scan::top_digits(y, y_count))));
        __m128i pairs =
            _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(digits, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                          _mm_srli_epi16(digits, 8));
        __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
        __m128i eights = _mm_add_epi64(_mm_mul_epu32(fours, _mm_set1_epi32(10000)), _mm_srli_epi64(fours, 32));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(point), _mm_shuffle_epi32(eights, _MM_SHUFFLE(3, 1, 2, 0)));
    }
};
#endif

#ifdef WT_ASCII_WIDE
struct Wide_Path {
    // The compiler clears the result before each tzcnt, against a false
    // dependency some processors have; in the point loop that costs an
    // instruction a coordinate, more than the stall it guards against.
    static inline WT_WIDE_TARGET size_t lowest(uint64_t mask)
    {
        uint64_t index;
        __asm__("tzcnt %1, %0" : "=r"(index) : "r"(mask) : "cc");
        return size_t(index);
    }

    // Each window waits for the one before it to find its last point's
    // end: lzcnt takes one cycle where bsr takes four on some processors.
    // As with tzcnt, the result is not cleared first.
    static inline WT_WIDE_TARGET size_t highest(uint64_t mask)
    {
        uint64_t zeros;
        __asm__("lzcnt %1, %0" : "=r"(zeros) : "r"(mask) : "cc");
        return size_t(63 ^ zeros);
    }

    static inline WT_WIDE_TARGET size_t join_window(const uint8_t* at, uint64_t x_starts, uint64_t x_ends,
                                                    uint64_t ends, WT_Point* points)
    {
        return join_each<Wide_Path>(at, x_starts, x_ends, ends, points);
    }

    // Each byte's class from a table by each of its halves, the two
    // anded: digit 0x80, comma 0x40, white space 0x01 (0, 9, 10, 13) or
    // 0x02 (32). Bytes from 0x80 on find 0 in the first table.
    static inline WT_WIDE_TARGET __m256i classes_32(const uint8_t* at)
    {
        const __m256i by_low = _mm256_setr_epi8(
            char(0x83), char(0x80), char(0x80), char(0x80), char(0x80), char(0x80), char(0x80), char(0x80),
            char(0x80), char(0x81), 0x01, 0, 0x40, 0x01, 0, 0, char(0x83), char(0x80), char(0x80), char(0x80),
            char(0x80), char(0x80), char(0x80), char(0x80), char(0x80), char(0x81), 0x01, 0, 0x40, 0x01, 0, 0);
        const __m256i by_high = _mm256_setr_epi8(0x01, 0, 0x42, char(0x80), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01,
                                                 0, 0x42, char(0x80), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
        return _mm256_and_si256(_mm256_shuffle_epi8(by_low, bytes), _mm256_shuffle_epi8(by_high, high));
    }

    static inline WT_WIDE_TARGET Window_Classes classify(const uint8_t* at)
    {
        __m256i first = classes_32(at);
        __m256i second = classes_32(at + 32);
        auto mask = [](__m256i low, __m256i high) WT_WIDE_TARGET {
            return uint64_t(uint32_t(_mm256_movemask_epi8(low))) |
                   uint64_t(uint32_t(_mm256_movemask_epi8(high))) << 32;
        };
        // Doubling moves the comma bit to the top.
        return {mask(first, second), mask(_mm256_add_epi8(first, first), _mm256_add_epi8(second, second)),
                mask(_mm256_cmpeq_epi8(first, _mm256_setzero_si256()),
                     _mm256_cmpeq_epi8(second, _mm256_setzero_si256()))};
    }

    // Both coordinates at once: pairs and fours by multiply-add, then the
    // fours packed to 16 bits and joined to eights the same way.
    static inline WT_WIDE_TARGET void join(const uint8_t* x, size_t x_count, const uint8_t* y, size_t y_count,
                                           WT_Point* point)
    {
        uint64_t x_word, y_word;
        std::memcpy(&x_word, x, sizeof x_word);
        std::memcpy(&y_word, y, sizeof y_word);
        __m128i digits = _mm_insert_epi64(_mm_cvtsi64_si128(int64_t(x_word << (8 * (8 - x_count)))),
                                          int64_t(y_word << (8 * (8 - y_count))), 1);
        digits = _mm_and_si128(digits, _mm_set1_epi8(0x0F));
        __m128i pairs = _mm_maddubs_epi16(digits, _mm_set1_epi16(0x010A));
        __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
        __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(point), eights);
    }
};
#endif

#ifdef WT_ASCII_WIDEST
struct Widest_Path {
    static inline WT_WIDEST_TARGET size_t highest(uint64_t mask) { return highest_bit(mask); }

    // The classes of all 64 bytes at once, from the same tables as the
    // 32-byte path.
    static inline WT_WIDEST_TARGET Window_Classes classify(const uint8_t* at)
    {
        // The same 16 bytes in each lane, as two words.
        const __m512i by_low = _mm512_set4_epi64(0x0000014000018180, int64_t(0x8080808080808083ull),
                                                 0x0000014000018180, int64_t(0x8080808080808083ull));
        const __m512i by_high = _mm512_set4_epi64(0, 0x0000000080420001, 0, 0x0000000080420001);
        __m512i bytes = _mm512_loadu_si512(at);
        __m512i high = _mm512_and_si512(_mm512_srli_epi16(bytes, 4), _mm512_set1_epi8(0x0F));
        __m512i classes = _mm512_and_si512(_mm512_shuffle_epi8(by_low, bytes), _mm512_shuffle_epi8(by_high, high));
        return {_mm512_movepi8_mask(classes), _mm512_test_epi8_mask(classes, _mm512_set1_epi8(0x40)),
                _mm512_testn_epi8_mask(classes, classes)};
    }

    // The digits of the numbers of eight points, each number moved to the
    // top of its own eight bytes (as the one-by-one join has it) and
    // joined the same way; lane n of 128 bits holds the point that the
    // index picks from the lists of ends and starts.
    static inline WT_WIDEST_TARGET __m512i fours(__m512i window, __m512i pick, __m512i x_starts, __m512i commas,
                                                 __m512i y_ends)
    {
        // Even eights of bytes are x, from its start to its comma; odd
        // ones y, from after the comma to its end.
        __m512i ends = _mm512_permutex2var_epi8(commas, pick, y_ends);
        __m512i starts = _mm512_permutex2var_epi8(x_starts, pick, _mm512_add_epi8(commas, _mm512_set1_epi8(1)));
        __m512i from = _mm512_add_epi8(ends, _mm512_set1_epi64(int64_t(0xFFFEFDFCFBFAF9F8ull)));
        __m512i digits = _mm512_maskz_permutexvar_epi8(_mm512_cmpge_epi8_mask(from, starts), from, window);
        digits = _mm512_and_si512(digits, _mm512_set1_epi8(0x0F));
        __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
        return _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
    }

    // All the points of the window at once, eight at a time: the starts
    // and ends of its numbers are listed by compressing the byte offsets
    // by each mask.
    static inline WT_WIDEST_TARGET size_t join_window(const uint8_t* at, uint64_t x_starts, uint64_t x_ends,
                                                      uint64_t ends, WT_Point* points)
    {
        const __m512i offsets = _mm512_set_epi8(
            63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37,
            36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10,
            9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        __m512i window = _mm512_loadu_si512(at);
        __m512i x_start_list = _mm512_maskz_compress_epi8(x_starts, offsets);
        __m512i comma_list = _mm512_maskz_compress_epi8(x_ends, offsets);
        __m512i y_end_list = _mm512_maskz_compress_epi8(ends, offsets);
        // Eights of bytes 2n and 2n + 1 take point 2n from the lists (the
        // second list from 64 on), or point 2n + 1 for the odd points.
        __m512i even = _mm512_set_epi64(0x4646464646464646, 0x0606060606060606, 0x4444444444444444,
                                        0x0404040404040404, 0x4242424242424242, 0x0202020202020202,
                                        0x4040404040404040, 0x0000000000000000);
        size_t taken = size_t(__builtin_popcountll(ends));
        for (size_t done = 0; done < taken; done += 8) {
            __m512i odd = _mm512_add_epi8(even, _mm512_set1_epi8(1));
            __m512i eights = _mm512_madd_epi16(
                _mm512_packus_epi32(fours(window, even, x_start_list, comma_list, y_end_list),
                                    fours(window, odd, x_start_list, comma_list, y_end_list)),
                _mm512_set1_epi32(0x00012710));
            size_t left = taken - done;
            _mm512_mask_storeu_epi64(points + done, __mmask8(left < 8 ? (1u << left) - 1 : 0xFFu), eights);
            even = _mm512_add_epi8(even, _mm512_set1_epi8(8));
        }
        return taken;
    }
};
#endif

// Fewer points than this cost less read number by number than by a window.
const size_t Window_Points = 2;

// The common points at the start of a window of 64 bytes: white space, 1
// to 8 digits, ",", 1 to 8 digits and the byte after them, which must be
// one of the held bytes. The masks of the window find every such point in
// it at once, so no byte is looked at one by one. Anything else (a sign,
// a longer number, the end near) is left to the integer scanner, which
// reads it the same. Answers how many points were taken; at moves to the
// byte after the last one.
template <typename Path>
inline __attribute__((always_inline)) size_t window_points(const uint8_t*& at, size_t held, size_t count,
                                                           WT_Point* points)
{
    Window_Classes classes = Path::classify(at);
    uint64_t digits = classes.digits;
    uint64_t commas = classes.commas;
    // The byte in front of the window counts as white space.
    uint64_t after_digit = digits << 1;
    uint64_t starts = digits & ~after_digit;
    uint64_t after_comma = commas << 1;
    uint64_t x_starts = starts & ~after_comma;
    // A start carried through its run of digits lands on the byte after it.
    uint64_t x_ends = (digits + x_starts) & ~digits;
    uint64_t y_ends = (digits + (starts & after_comma)) & ~digits;
    // Nine digits in a row.
    uint64_t long_runs = digits & digits >> 1;
    long_runs &= long_runs >> 2;
    long_runs &= long_runs >> 4;
    long_runs &= digits >> 8;
    // Bytes that break the pattern. A point may end on one: its own bytes
    // stand before it, and the byte after it is the next reader's.
    uint64_t broken = classes.others | (commas & ~(after_digit & digits >> 1)) | (x_ends & ~commas) |
                      (y_ends & commas) | long_runs;
    // Up to the first break, that one included.
    uint64_t ends = y_ends & (broken ^ (broken - 1));
    if (held < 64)
        ends &= (uint64_t(1) << held) - 1;
    // Only the first count ends: that is the rare last window of a list,
    // and the loop then needs no count of its own.
    if (count < 64)
        while (size_t(__builtin_popcountll(ends)) > count)
            ends &= ~(uint64_t(1) << (63 - __builtin_clzll(ends)));
    if (!ends)
        return 0;
    // The next window's start is known before its points are joined.
    size_t last = Path::highest(ends);
    size_t taken = Path::join_window(at, x_starts, x_ends, ends, points);
    at += last;
    return taken;
}

template <typename Path>
inline __attribute__((always_inline)) size_t points_by(const uint8_t*& from, const uint8_t* end, size_t count,
                                                       WT_Point* points)
{
    // A copy of its own: the stores of points could otherwise be taken to
    // change it, and it would go through memory point by point.
    const uint8_t* at = from;
    size_t taken = 0;
    while (taken < count && at < end) {
        const uint8_t* p = at;
        WT_Point scanned;
        size_t plain = 0;
        if (count - taken >= Window_Points)
            plain = window_points<Path>(at, size_t(end - at), count - taken, points + taken);
        if (plain > 0) {
            taken += plain;
            continue;
        }
        if (!WT_ASCII_Scan::integer(p, end, scanned.x) || *p != ',' || !WT_ASCII_Scan::integer(++p, end, scanned.y))
            break;
        points[taken++] = scanned;
        at = p;
    }
    from = at;
    return taken;
}

size_t plain_points(const uint8_t*& at, const uint8_t* end, size_t count, WT_Point* points)
{
    return points_by<Plain_Path>(at, end, count, points);
}

#ifdef WT_ASCII_VECTOR
size_t vector_points(const uint8_t*& at, const uint8_t* end, size_t count, WT_Point* points)
{
    return points_by<Vector_Path>(at, end, count, points);
}
#endif

#ifdef WT_ASCII_WIDE
WT_WIDE_TARGET size_t wide_points(const uint8_t*& at, const uint8_t* end, size_t count, WT_Point* points)
{
    return points_by<Wide_Path>(at, end, count, points);
}
#endif

#ifdef WT_ASCII_WIDEST
WT_WIDEST_TARGET size_t widest_points(const uint8_t*& at, const uint8_t* end, size_t count, WT_Point* points)
{
    return points_by<Widest_Path>(at, end, count, points);
}
#endif

#ifdef WT_ASCII_WIDE
// Where lzcnt is missing it runs as bsr and gives other counts. Not every
// compiler names it among the features it can ask for.
bool has_lzcnt()
{
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 5)) != 0;
}
#endif

} // namespace

bool WT_ASCII_Scan::runs(Path path)
{
    switch (path) {
    case Plain:
        return true;
    case Vector:
#ifdef WT_ASCII_VECTOR
        return true;
#else
        return false;
#endif
    case Wide:
#ifdef WT_ASCII_WIDE
        // The first ask may come from a static constructor.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
               has_lzcnt();
#else
        return false;
#endif
    case Widest:
#ifdef WT_ASCII_WIDEST
        __builtin_cpu_init();
        return runs(Wide) && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
               __builtin_cpu_supports("avx512vbmi2");
#else
        return false;
#endif
    }
    return false;
}

WT_ASCII_Scan::Path WT_ASCII_Scan::best_path()
{
    static const Path best = runs(Widest) ? Widest : runs(Wide) ? Wide : runs(Vector) ? Vector : Plain;
    return best;
}

size_t WT_ASCII_Scan::take_points(Path path, const uint8_t*& at, const uint8_t* end, size_t count, WT_Point* points)
{
    switch (path) {
#ifdef WT_ASCII_WIDEST
    case Widest:
        return widest_points(at, end, count, points);
#endif
#ifdef WT_ASCII_WIDE
    case Wide:
        return wide_points(at, end, count, points);
#endif
#ifdef WT_ASCII_VECTOR
    case Vector:
        return vector_points(at, end, count, points);
#endif
    default:
        return plain_points(at, end, count, points);
    }
}
