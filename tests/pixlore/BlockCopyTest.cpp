/*
 * Compares the block copy, block fill and bit run routines with simple references such as memcpy,
 * memset and bit-by-bit loops. Most comparisons go through compareOverSizes, which runs a routine
 * and its reference on equally prepared buffers and then compares the whole buffers, so a stray
 * write outside the range fails as well. compareRoutine repeats that for each processor path by
 * setting the global flags processorLacksMmx and processorLacksSse through a PathGuard. The moves
 * in BlockMoves are also called directly, since the flags alone would not show which of them ran.
 */
#include "PixloreTestSupport.h"

#include "pixlore/runtime/BitRun.h"
#include "pixlore/runtime/BlockCopy.h"
#include "pixlore/runtime/BlockMoves.h"

#include <vector>

using namespace Pixlore;

namespace {

// The routines' paths: wide moves with prefetching stores, 8-byte moves
// only, and the plain words-and-bytes path.
struct Paths {
    int lacksMmx;
    int lacksSse;
    const char* name;
};
const Paths kPaths[] = {{0, 0, "sse"}, {0, 1, "mmx"}, {1, 1, "plain"}};

// Forces one path for the length of a scope. The old flags are read before the new ones are set
// and put back by the destructor, so a test that leaves early through a failed ASSERT does not
// pass its path on to the next one.
class PathGuard {
public:
    explicit PathGuard(const Paths& paths) : _mmx(processorLacksMmx), _sse(processorLacksSse)
    {
        processorLacksMmx = paths.lacksMmx;
        processorLacksSse = paths.lacksSse;
    }
    ~PathGuard()
    {
        processorLacksMmx = _mmx;
        processorLacksSse = _sse;
    }

private:
    int _mmx, _sse;
};

// Sizes around the 16- and 76-byte thresholds and the 64- and 128-byte blocks.
std::vector<size_t> sizes()
{
    std::vector<size_t> out;
    for (size_t n = 0; n <= 300; ++n)
        out.push_back(n);
    // The last size is 65549, so that a large block still ends in an odd tail of 13 bytes.
    for (size_t n : {511, 1000, 4099, 65536 + 13})
        out.push_back(n);
    return out;
}

// Bytes kept free ahead of each range. The largest offset is 31, so a range ends at most at 32 +
// 31 + n, and the n + 128 bytes of a buffer leave at least 65 behind it.
const size_t kGuard = 32;

// Destination and source buffers with guard bytes around the range.
struct Arena {
    // source must stay the first member, because the other two are sized from it and members are
    // initialized in declaration order.
    std::vector<uint8_t> source, expected, actual;
    Arena(size_t bytes) : source(bytes + 2 * kGuard + 64), expected(source.size(), 0xA5), actual(source.size(), 0xA5)
    {
        // The factor 131 is odd, so the values repeat only after 256 bytes and a copy shifted by
        // less than that is noticed.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint8_t>(i * 131 + 7);
    }
};

// Runs routine and reference over every size at several alignments of
// both ends, with guard bytes around the destination.
template <class Routine, class Reference>
void compareOverSizes(const std::string& what, const std::vector<size_t>& sizeList, Routine routine,
                      Reference reference)
{
    for (size_t n : sizeList) {
        Arena arena(n);
        // Sizes above 4096 get only two destination offsets, which keeps the byte-by-byte buffer
        // comparisons affordable.
        std::vector<size_t> offsets = n > 4096 ? std::vector<size_t>{0, 3} : std::vector<size_t>{0, 1, 3, 4, 7, 8, 12, 15, 31};
        for (size_t dstOffset : offsets)
            for (size_t srcOffset : {size_t(0), size_t(5)}) {
                // Both buffers are reset each time, since the previous offset left its bytes in
                // them.
                std::fill(arena.expected.begin(), arena.expected.end(), 0xA5);
                std::fill(arena.actual.begin(), arena.actual.end(), 0xA5);
                uint8_t* dst = arena.actual.data() + kGuard + dstOffset;
                const uint8_t* src = arena.source.data() + kGuard + srcOffset;
                routine(dst, src, n);
                reference(arena.expected.data() + kGuard + dstOffset, src, n);
                // A failure returns from this function only; the calling test goes on with its
                // next comparison.
                ASSERT_EQ(arena.actual, arena.expected) << what << " n=" << n << " dst+" << dstOffset << " src+" << srcOffset;
            }
    }
}

// The same for a public routine on each of its paths.
template <class Routine, class Reference>
void compareRoutine(const char* what, Routine routine, Reference reference)
{
    for (const Paths& paths : kPaths) {
        // Made anew for each path, so the flags are back to their old values before the next path
        // is set.
        PathGuard guard(paths);
        compareOverSizes(std::string(what) + " " + paths.name, sizes(), routine, reference);
    }
}

void copyReference(uint8_t* d, const uint8_t* s, size_t n)
{
    std::memcpy(d, s, n);
}

} // namespace

TEST(BlockCopy, CopiesEqualMemcpy)
{
    compareRoutine(
        "fastCopy", [](uint8_t* d, const uint8_t* s, size_t n) { fastCopy(d, s, unsigned(n)); }, copyReference);
    compareRoutine(
        "copyBytes", [](uint8_t* d, const uint8_t* s, size_t n) { copyBytes(d, s, int(n)); }, copyReference);
    // The count is in words, so the n % 4 bytes left over must stay untouched: for n = 7 one word
    // is copied and three bytes keep 0xA5.
    compareRoutine(
        "copyWords", [](uint8_t* d, const uint8_t* s, size_t n) { copyWords(d, s, int(n / 4)); },
        [](uint8_t* d, const uint8_t* s, size_t n) { std::memcpy(d, s, n / 4 * 4); });
}

// Every move of every instruction set, whichever the processor flags choose.
TEST(BlockCopy, EachMoveEqualsMemcpy)
{
    using namespace BlockMoves;
    // Some moves are only compared within a range of sizes: copyShort up to 96 bytes, copyWide
    // from 16 and copyWideAvx2 from 32.
    auto within = [](size_t least, size_t most) {
        std::vector<size_t> out;
        for (size_t n : sizes())
            if (n >= least && n <= most)
                out.push_back(n);
        return out;
    };
    auto atLeast = [&](size_t least) { return within(least, SIZE_MAX); };
    compareOverSizes("plain", sizes(), copyPlain, copyReference);
    compareOverSizes("short", within(0, 96), copyShort, copyReference);
    compareOverSizes("eight", sizes(), copyEight, copyReference);
    for (bool streaming : {false, true}) {
        std::string how = streaming ? " streaming" : " cached";
        compareOverSizes(
            "wide" + how, atLeast(16), [streaming](Byte* d, const Byte* s, size_t n) { copyWide(d, s, n, streaming); },
            copyReference);
        // Running AVX2 instructions on a processor without them would end the whole test program,
        // so this move is tried only where it is supported.
        if (haveAvx2())
            compareOverSizes(
                "avx2" + how, atLeast(32),
                [streaming](Byte* d, const Byte* s, size_t n) { copyWideAvx2(d, s, n, streaming); }, copyReference);
    }
    // The pattern starts over at the destination's first byte, whatever its alignment, and may be
    // cut short: 11 bytes end in 1, 2, 3.
    const Byte pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    compareOverSizes(
        "pattern", sizes(), [&](Byte* d, const Byte*, size_t n) { fillPattern(d, pattern, n); },
        [&](Byte* d, const Byte*, size_t n) {
            for (size_t i = 0; i < n; ++i)
                d[i] = pattern[i % 8];
        });
}

// Ranges from 8 MiB on are written around the caches; both sides of that point.
TEST(BlockCopy, LargeCopiesOnBothSidesOfTheStreamingPoint)
{
    // The wide path is forced, and the two sizes lie one byte below 8 MiB and seven bytes above
    // it.
    PathGuard guard(kPaths[0]);
    compareOverSizes(
        "fastCopy", {(size_t(8) << 20) - 1, (size_t(8) << 20) + 7},
        [](uint8_t* d, const uint8_t* s, size_t n) { fastCopy(d, s, unsigned(n)); }, copyReference);
}

TEST(BlockCopy, FillsEqualPlainLoops)
{
    // Only the low byte of the value counts, so 0x3C7 fills with 0xC7.
    compareRoutine(
        "fillBytes", [](uint8_t* d, const uint8_t*, size_t n) { fillBytes(d, 0x3C7, int(n)); },
        [](uint8_t* d, const uint8_t*, size_t n) { std::memset(d, 0xC7, n); });
    // An odd n leaves its last byte untouched, as the count is in shorts. The reference stores
    // through memcpy because d + i may be unaligned.
    compareRoutine(
        "fillShorts", [](uint8_t* d, const uint8_t*, size_t n) { fillShorts(d, 0xBEEF, int(n / 2)); },
        [](uint8_t* d, const uint8_t*, size_t n) {
            for (size_t i = 0; i + 2 <= n; i += 2) {
                uint16_t v = 0xBEEF;
                std::memcpy(d + i, &v, 2);
            }
        });
    compareRoutine(
        "fillWords", [](uint8_t* d, const uint8_t*, size_t n) { fillWords(d, 0x11223344u, int(n / 4)); },
        [](uint8_t* d, const uint8_t*, size_t n) {
            for (size_t i = 0; i + 4 <= n; i += 4) {
                uint32_t v = 0x11223344u;
                std::memcpy(d + i, &v, 4);
            }
        });
    // The first value goes to the lower address of each pair, and up to seven bytes behind the
    // last whole pair stay as they were.
    compareRoutine(
        "fillDoubleWords",
        [](uint8_t* d, const uint8_t*, size_t n) { fillDoubleWords(d, 0x01020304u, 0xA0B0C0D0u, int(n / 8)); },
        [](uint8_t* d, const uint8_t*, size_t n) {
            for (size_t i = 0; i + 8 <= n; i += 8) {
                uint32_t words[2] = {0x01020304u, 0xA0B0C0D0u};
                std::memcpy(d + i, words, 8);
            }
        });
}

TEST(BlockCopy, NothingHappensForCountsOfZeroOrLess)
{
    // No byte here is zero, while the calls below copy or fill with zeros, so a single byte
    // written would show. A negative count taken as unsigned would become a huge length.
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t before[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t zeros[8] = {};
    fastCopy(bytes, zeros, 0);
    copyBytes(bytes, zeros, -1);
    fillBytes(bytes, 0, -8);
    copyWords(bytes, zeros, 0);
    fillWords(bytes, 0, -1);
    fillShorts(bytes, 0, 0);
    fillDoubleWords(bytes, 0, 0, -2);
    fillBits(bytes, 0, 0);
    EXPECT_EQ(std::memcmp(bytes, before, 8), 0);
}

TEST(BitRun, SetsAndClearsRuns)
{
    uint8_t row[3] = {0, 0, 0};
    // Bits count from the top of each byte. Bits 6 to 9 are the low two of the first byte, 0x03,
    // and the high two of the second, 0xC0.
    setBitRun(row, 1, 6, 4);
    EXPECT_EQ(row[0], 0x03);
    EXPECT_EQ(row[1], 0xC0);
    uint8_t ones[1] = {0xFF};
    // Clearing bits 3 and 4 takes 0x18 out of 0xFF and leaves 0xE7.
    setBitRun(ones, 0, 3, 2);
    EXPECT_EQ(ones[0], 0xE7);

    // Every start and length against a bit-by-bit reference.
    for (int value : {0, 1})
        for (int first = 0; first < 18; ++first)
            for (int count = 0; count < 44; ++count) {
                // The longest run ends at bit 17 + 43 - 1 = 59, in byte 7, so bytes 8 and 9 show
                // writes past the end.
                uint8_t actual[10], expected[10];
                // The row starts as the opposite of the value, so each bit the run should reach
                // has to change.
                std::memset(actual, value ? 0x00 : 0xFF, sizeof actual);
                std::memcpy(expected, actual, sizeof actual);
                setBitRun(actual, value, first, count);
                for (int x = first; x < first + count; ++x) {
                    uint8_t mask = uint8_t(0x80 >> (x & 7));
                    expected[x >> 3] = value ? uint8_t(expected[x >> 3] | mask) : uint8_t(expected[x >> 3] & ~mask);
                }
                ASSERT_EQ(std::memcmp(actual, expected, sizeof actual), 0) << value << " " << first << " " << count;
            }

    uint8_t line[4] = {0, 0, 0, 0xFF};
    // Any nonzero value sets bits, here 7. Thirteen bits are one whole byte and the top five of
    // the next, 0xF8.
    fillBits(line, 7, 13);
    EXPECT_EQ(line[0], 0xFF);
    EXPECT_EQ(line[1], 0xF8);
    EXPECT_EQ(line[2], 0x00);
    // Thirty bits clear three bytes and the top six bits of the fourth, which keeps 0x03.
    fillBits(line, 0, 30);
    EXPECT_EQ(line[0] | line[1] | line[2], 0);
    EXPECT_EQ(line[3], 0x03);
}
