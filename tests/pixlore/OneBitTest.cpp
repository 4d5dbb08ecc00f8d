/*
 * Checks the one-bit row operations by comparing each with a plain loop that moves one bit at a
 * time. Test data comes from fixed seeds, so a failing case can be repeated. The destination
 * usually starts as noise and is copied before the call; the loop changes the copy, and comparing
 * whole blocks afterwards also catches bits written outside the requested range. Bit runs and
 * copies come first, then the stitchers, splitters and copiers built on rows and columns of tiles,
 * and last the scanner that reports runs.
 */
#include "PixloreTestSupport.h"

#include "pixlore/rows/OneBitRowOperations.h"
#include "pixlore/rows/RowOperations.h"
#include "pixlore/runtime/BitRun.h"

#include <memory>
#include <random>
#include <vector>

using namespace Pixlore;

namespace {

// A row of bits in a heap block of exactly its bytes, so that a read or
// write past the end is seen by the address checker.
class Bits {
public:
    // The new bytes are not initialised, so whoever creates a block must fill all of it before
    // comparing or reading.
    explicit Bits(size_t bytes) : _size(bytes), _bytes(new uint8_t[bytes]) {}
    // Copies the bytes into a block of its own, so that an expected result can diverge from the
    // row it was taken from.
    Bits(const Bits& other) : Bits(other._size) { std::memcpy(_bytes.get(), other._bytes.get(), _size); }
    Bits& operator=(const Bits& other)
    {
        std::memcpy(_bytes.get(), other._bytes.get(), _size);
        return *this;
    }

    // Random bits in runs of random lengths up to maxRun, long enough to
    // cover whole 64-bit words.
    static Bits runs(size_t bytes, unsigned seed, int maxRun)
    {
        Bits bits(bytes);
        std::mt19937 random(seed);
        size_t i = 0;
        int value = int(random() & 1);
        while (i < bytes * 8) {
            // Lengths range from 1 to maxRun, and the value flips after each run, so neighbouring
            // runs never merge. The last run is cut off at the end of the block.
            size_t run = 1 + random() % unsigned(maxRun);
            for (size_t k = 0; k < run && i < bytes * 8; ++k, ++i)
                bits.set(i, value);
            value ^= 1;
        }
        return bits;
    }
    static Bits noise(size_t bytes, unsigned seed)
    {
        Bits bits(bytes);
        std::mt19937 random(seed);
        for (size_t i = 0; i < bytes; ++i)
            bits._bytes[i] = uint8_t(random());
        return bits;
    }

    uint8_t* data() { return _bytes.get(); }
    const uint8_t* data() const { return _bytes.get(); }
    size_t bitCount() const { return _size * 8; }
    // Bit 0 is the highest bit of byte 0. Position 10, for example, lies in byte 1 and is shifted
    // down by 5, which matches the mask 0x20 that set uses.
    int get(int64_t i) const { return (_bytes[size_t(i >> 3)] >> (7 - (i & 7))) & 1; }
    void set(int64_t i, int value)
    {
        uint8_t mask = uint8_t(0x80 >> (i & 7));
        if (value)
            _bytes[size_t(i >> 3)] |= mask;
        else
            _bytes[size_t(i >> 3)] &= uint8_t(~mask);
    }
    bool operator==(const Bits& other) const
    {
        return _size == other._size && std::memcmp(_bytes.get(), other._bytes.get(), _size) == 0;
    }

private:
    size_t _size;
    std::unique_ptr<uint8_t[]> _bytes;
};

TEST(BitRunTest, ScanningAgainstTheNaiveCount)
{
    // Short runs end inside a byte or word, while runs of up to 300 bits can span several 64-bit
    // words.
    for (int maxRun : {3, 40, 300}) {
        const size_t bytes = 96;
        Bits row = Bits::runs(bytes, unsigned(maxRun), maxRun);
        std::mt19937 random(7);
        for (int trial = 0; trial < 3000; ++trial) {
            int64_t start = int64_t(random() % row.bitCount());
            int left = int(row.bitCount() - size_t(start));
            // Every third trial may scan to the end of the row; the others stop at a random limit,
            // which can cut a run short. At least one bit is left, since start lies inside the
            // row.
            int maxCount = trial % 3 ? 1 + int(random() % unsigned(left)) : left;
            int expectedValue = row.get(start);
            int expectedLength = 0;
            while (expectedLength < maxCount && row.get(start + expectedLength) == expectedValue)
                ++expectedLength;
            BitCursor cursor(row.data(), start);
            int value = -1;
            ASSERT_EQ(scanBitRun(cursor, maxCount, value), expectedLength) << start << " " << maxCount;
            ASSERT_EQ(value, expectedValue);
            int64_t end = start + expectedLength;
            // The cursor must rest on the first bit not counted. At the end of the row that is one
            // byte past the block with bit 0, so the pointer is compared but not read.
            ASSERT_EQ(cursor.byte, row.data() + (end >> 3));
            ASSERT_EQ(cursor.bit, int(end & 7));
        }
    }
    // All ones, all zeros, to the very last bit of the block.
    for (uint8_t fill : {0x00, 0xFF}) {
        // 77 bytes are nine 64-bit words and five bytes more, so the scan has to finish on a tail
        // shorter than a word.
        Bits uniform(77);
        std::memset(uniform.data(), fill, 77);
        for (int64_t start : {0, 1, 7, 8, 63, 64, 65, 600}) {
            BitCursor cursor(uniform.data(), start);
            int value;
            EXPECT_EQ(scanBitRun(cursor, int(77 * 8 - start), value), 77 * 8 - start);
            EXPECT_EQ(value, fill & 1);
            EXPECT_EQ(cursor.byte, uniform.data() + 77);
            EXPECT_EQ(cursor.bit, 0);
        }
    }
}

TEST(BitRunTest, ScanningExamples)
{
    Bits row(5);
    const uint8_t bytes[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xF0};
    std::memcpy(row.data(), bytes, 5);
    BitCursor cursor(row.data(), 0);
    int value;
    // Four full bytes and the upper half of the fifth make 36 ones, although 40 were allowed. The
    // cursor stops at byte 4, bit 4, where the next scan finds the four zeros.
    EXPECT_EQ(scanBitRun(cursor, 40, value), 36);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(cursor.byte, row.data() + 4);
    EXPECT_EQ(cursor.bit, 4);
    EXPECT_EQ(scanBitRun(cursor, 4, value), 4);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(cursor.byte, row.data() + 5);
    EXPECT_EQ(cursor.bit, 0);
    BitCursor limited(row.data(), 3);
    // The ones continue beyond bit 5, but the limit of 2 ends the scan there. A limit of 0 returns
    // 0 and leaves the cursor in place.
    EXPECT_EQ(scanBitRun(limited, 2, value), 2);
    EXPECT_EQ(limited.bit, 5);
    EXPECT_EQ(scanBitRun(limited, 0, value), 0);
    EXPECT_EQ(limited.bit, 5);
}

// Runs operation and reference on equal copies of a noisy destination. Source and destination
// offsets from 0 to 10 pair up all alignments within a byte and some beyond it. Counts rise by 1
// up to 72, past a 64-bit word, and then by 17 up to 276; with an offset of 10 that still fits the
// 320 bits of a block.
template <class Operation, class Reference>
void againstTheNaiveCopy(Operation operation, Reference reference)
{
    Bits source = Bits::noise(40, 1);
    Bits runs = Bits::runs(40, 2, 20);
    const Bits background = Bits::noise(40, 3);
    for (const Bits* from : {&source, &runs}) {
        for (int srcBit = 0; srcBit < 11; ++srcBit) {
            for (int dstBit = 0; dstBit < 11; ++dstBit) {
                for (int count = 0; count <= 290; count += count < 72 ? 1 : 17) {
                    Bits dst = background;
                    Bits expected = dst;
                    for (int i = 0; i < count; ++i)
                        reference(expected, dstBit + i, from->get(srcBit + i));
                    operation(*from, srcBit, dst, dstBit, count);
                    ASSERT_TRUE(dst == expected) << srcBit << " to " << dstBit << ", " << count;
                }
            }
        }
    }
}

void copyReference(Bits& dst, int64_t i, int bit)
{
    dst.set(i, bit);
}

// The keyed rule: a one is written, a zero leaves the destination bit as it was.
void paintReference(Bits& dst, int64_t i, int bit)
{
    if (bit)
        dst.set(i, 1);
}

TEST(BitRunTest, CopiesAgainstTheNaiveLoop)
{
    againstTheNaiveCopy([](const Bits& src, int srcBit, Bits& dst, int dstBit,
                           int count) { copyBits(dst.data(), dstBit, src.data(), srcBit, count); },
                        copyReference);
    againstTheNaiveCopy(
        [](const Bits& src, int srcBit, Bits& dst, int dstBit, int count) {
            BitCursor cursor(src.data(), srcBit);
            copyBitsByRuns(cursor, dst.data(), dstBit, count);
            // The cursor must advance by count whatever the bits were, so that a caller can
            // continue with the next piece from it.
            ASSERT_EQ(cursor.byte, src.data() + ((srcBit + count) >> 3));
            ASSERT_EQ(cursor.bit, (srcBit + count) & 7);
        },
        copyReference);
    againstTheNaiveCopy(
        [](const Bits& src, int srcBit, Bits& dst, int dstBit, int count) {
            BitCursor cursor(src.data(), srcBit);
            paintOneBits(cursor, dst.data(), dstBit, count);
            // Skipped zeros count as consumed too: the cursor moves by the full count even where
            // nothing was painted.
            ASSERT_EQ(cursor.byte, src.data() + ((srcBit + count) >> 3));
            ASSERT_EQ(cursor.bit, (srcBit + count) & 7);
        },
        paintReference);
}

TEST(BitRunTest, AnAlignedCopyMovesBytesAndThenBits)
{
    Bits src(5), dst(5);
    const uint8_t from[5] = {0x00, 0xAB, 0xCD, 0xE7, 0x00};
    std::memcpy(src.data(), from, 5);
    std::memset(dst.data(), 0x55, 5);
    // Both positions are on byte boundaries, so 0xAB and 0xCD move whole. The remaining 4 bits
    // take the E of 0xE7 and must keep the low 5 of the destination's 0x55, giving 0xE5.
    copyBits(dst.data(), 16, src.data(), 8, 20);
    const uint8_t expected[5] = {0x55, 0x55, 0xAB, 0xCD, 0xE5};
    EXPECT_EQ(std::memcmp(dst.data(), expected, 5), 0);
}

// Three tiles of 48 rows of 8 bytes; a row of 88 bits crosses them with
// pieces of 35, 0, 40 and 13 bits.
const int kRowBytes = 8;
const int kTileRows = 48;
// For row kinds start is a bit within the tile row, for column kinds it is a row within the tile.
// Each piece must fit both readings: start plus count is at most 40 here, below 64 bits and 48
// rows.
struct Piece {
    int tile;
    int start;
    int count;
};
// The counts must add up to kRowBits. The empty piece checks that a count of 0 neither writes nor
// moves the output position.
const Piece kPieces[] = {{0, 5, 35}, {1, 9, 0}, {1, 0, 40}, {2, 3, 13}};
const int kRowBits = 88;
// Starts the output off a byte boundary: the row covers bits 3 to 90 of a 104-bit block, leaving
// bits on both sides that must not change.
const int kOutputStart = 3;

TEST(OneBitRowOperationsTest, StitchersAgainstTheNaiveLoop)
{
    for (bool keyed : {false, true}) {
        // Kinds 0 and 1 walk along a tile row, 2 and 3 down a tile column; the odd kinds run the
        // other way in the assembled row.
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind) + (keyed ? " keyed" : ""));
            std::vector<Bits> tiles = {Bits::noise(kRowBytes * kTileRows, 1), Bits::runs(kRowBytes * kTileRows, 2, 9),
                                       Bits::noise(kRowBytes * kTileRows, 3)};
            std::unique_ptr<RowStitcher> stitcher(createRowStitcher(0, kind, keyed, nullptr));
            ASSERT_NE(stitcher, nullptr);
            EXPECT_EQ(dynamic_cast<ColumnStitcher*>(stitcher.get()), nullptr);
            Bits out = Bits::noise(13, 4), expected = out;
            bool column = kind >= 2;
            // A bit position across the tile for column kinds, a row number for the others.
            const int index = column ? 13 : 9;
            stitcher->setOutputRow(out.data(), kOutputStart, kRowBits);
            int done = 0;
            for (const Piece& piece : kPieces) {
                stitcher->setTileRow(kRowBytes, index);
                stitcher->stitch(tiles[size_t(piece.tile)].data(), piece.start, piece.count);
                for (int i = 0; i < piece.count; ++i, ++done) {
                    // Forward kinds fill upward from bit 3. Reversed kinds start at bit 90 and go
                    // down, with done carrying on across pieces.
                    int64_t at = kind == 0 || kind == 2 ? kOutputStart + done : kOutputStart + kRowBits - 1 - done;
                    // The first piece starts at bit 5 * 64 + 13 = 333 for a column and at 9 * 64 +
                    // 5 = 581 for a row.
                    int64_t from = column ? int64_t(piece.start + i) * kRowBytes * 8 + index
                                          : int64_t(index) * kRowBytes * 8 + piece.start + i;
                    int bit = tiles[size_t(piece.tile)].get(from);
                    if (bit || !keyed)
                        expected.set(at, bit);
                }
            }
            EXPECT_TRUE(out == expected);
        }
    }
}

TEST(OneBitRowOperationsTest, SplittersAgainstTheNaiveLoop)
{
    const int stridePixels = 61; // rows of 8 bytes
    for (bool keyed : {false, true}) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind) + (keyed ? " keyed" : ""));
            std::unique_ptr<RowSplitter> splitter(createRowSplitter(0, kind, keyed, nullptr));
            ASSERT_NE(splitter, nullptr);
            EXPECT_EQ(dynamic_cast<ColumnSplitter*>(splitter.get()), nullptr);
            // 11 bytes are exactly the 88 bits of the row, so a read past the row also leaves the
            // block.
            Bits source = kind % 2 ? Bits::runs(11, 5, 7) : Bits::noise(11, 5);
            std::vector<Bits> tiles = {Bits::noise(kRowBytes * kTileRows, 6), Bits::noise(kRowBytes * kTileRows, 7),
                                       Bits::runs(kRowBytes * kTileRows, 8, 5)};
            std::vector<Bits> expected = tiles;
            bool column = kind >= 2;
            const int index = column ? 22 : 4;
            splitter->setSourceRow(source.data(), kRowBits);
            int done = 0;
            for (const Piece& piece : kPieces) {
                splitter->setTileColumn(stridePixels, index);
                // Column kinds take the tile row to start at, row kinds a bit position counted
                // from the start of the tile: 4 * 64 + 5 = 261 for the first piece.
                int tileIndex = column ? piece.start : index * kRowBytes * 8 + piece.start;
                // done is the position in the source row where this piece begins, so it is passed
                // before the loop below advances it.
                splitter->split(tiles[size_t(piece.tile)].data(), tileIndex, done, piece.count);
                for (int i = 0; i < piece.count; ++i, ++done) {
                    int bit = source.get(kind == 0 || kind == 2 ? done : kRowBits - 1 - done);
                    // 61 pixels round up to 8 bytes, so one step down a column is 64 bits and not
                    // 61.
                    int64_t to = column ? int64_t(piece.start + i) * kRowBytes * 8 + index : tileIndex + i;
                    if (bit || !keyed)
                        expected[size_t(piece.tile)].set(to, bit);
                }
            }
            // All tiles are compared in full, so a bit written into the wrong place or tile shows
            // up.
            for (size_t t = 0; t < 3; ++t)
                EXPECT_TRUE(tiles[t] == expected[t]) << "tile " << t;
        }
    }
}

TEST(OneBitRowOperationsTest, LongPiecesAgainstTheNaiveLoop)
{
    // Pieces much longer than any buffer the members work through.
    const int count = 1300, rowBytes = 3, rows = 1400;
    Bits tile = Bits::noise(rowBytes * rows, 12);
    for (bool keyed : {false, true}) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind) + (keyed ? " keyed" : ""));
            std::unique_ptr<RowStitcher> stitcher(createRowStitcher(0, kind, keyed, nullptr));
            Bits out = Bits::noise(200, 13), expected = out;
            const int index = 17, start = 9, first = 5;
            stitcher->setOutputRow(out.data(), first, count);
            stitcher->setTileRow(rowBytes, kind >= 2 ? index : 0);
            // A column piece covers rows 9 to 1308 of the 1400. A row piece starts at bit 145 and
            // runs on through many 3-byte rows as one continuous stretch of bits.
            stitcher->stitch(tile.data(), kind >= 2 ? start : start + 8 * index, count);
            for (int i = 0; i < count; ++i) {
                int bit = kind >= 2 ? tile.get(int64_t(start + i) * rowBytes * 8 + index) : tile.get(start + 8 * index + i);
                int64_t at = kind == 0 || kind == 2 ? first + i : first + count - 1 - i;
                if (bit || !keyed)
                    expected.set(at, bit);
            }
            EXPECT_TRUE(out == expected);

            // Uses kind % 2, so just the two row directions are split here.
            std::unique_ptr<RowSplitter> splitter(createRowSplitter(0, kind % 2, keyed, nullptr));
            Bits target = Bits::noise(200, 14), wanted = target;
            splitter->setSourceRow(tile.data(), count + 40);
            splitter->split(target.data(), 3, 20, count);
            for (int i = 0; i < count; ++i) {
                // The source row is 1340 bits wide and the split skips 20. Reversed, the bits read
                // go from 1319 down to 20; forward, they go from 20 up to 1319.
                int bit = tile.get(kind % 2 ? count + 40 - 1 - 20 - i : 20 + i);
                if (bit || !keyed)
                    wanted.set(3 + i, bit);
            }
            EXPECT_TRUE(target == wanted);
        }
    }
}

TEST(OneBitRowOperationsTest, CopiersAgainstTheNaiveLoop)
{
    for (bool keyed : {false, true}) {
        std::unique_ptr<PixelCopier> copier(createPixelCopier(0, keyed, nullptr));
        Bits source = Bits::noise(64, 9);
        // Indexes 0, 8 and 16 are byte aligned, 5 and 11 are not, so both matching and differing
        // alignments are copied.
        for (int srcIndex : {0, 8, 5}) {
            for (int dstIndex : {0, 16, 11}) {
                for (int count : {0, 1, 7, 8, 20, 200}) {
                    Bits dst = Bits::noise(64, unsigned(count)), expected = dst;
                    copier->copy(dst.data(), dstIndex, source.data(), srcIndex, count);
                    for (int i = 0; i < count; ++i)
                        (keyed ? paintReference : copyReference)(expected, dstIndex + i, source.get(srcIndex + i));
                    EXPECT_TRUE(dst == expected) << keyed << " " << srcIndex << " " << dstIndex << " " << count;
                }
            }
        }
        // Just the low byte of the value decides: 0x100 fills with zeros. A fill writes its zeros
        // for the keyed copier as well, unlike a keyed copy.
        for (uint32_t low : {0u, 1u, 0x100u}) {
            Bits dst = Bits::noise(8, 3), expected = dst;
            copier->fill(dst.data(), 5, PixelValue(5, low), 40);
            for (int i = 5; i < 45; ++i)
                expected.set(i, (low & 0xFF) != 0);
            EXPECT_TRUE(dst == expected) << low;
        }
    }
    // A keyed paste of 1010 onto all ones leaves all ones, onto zeros 1010.
    std::unique_ptr<PixelCopier> keyed(createPixelCopier(0, true, nullptr));
    uint8_t pattern = 0xA0, ones = 0xFF, zeros = 0x00;
    // The pattern lands on bits 2 to 5, where 1010 reads as 0x28 within the byte.
    keyed->copy(&ones, 2, &pattern, 0, 4);
    keyed->copy(&zeros, 2, &pattern, 0, 4);
    EXPECT_EQ(ones, 0xFF);
    EXPECT_EQ(zeros, 0x28);
}

TEST(OneBitRowOperationsTest, ColumnCopiersAgainstTheNaiveLoop)
{
    for (int kind : {2, 3}) {
        std::unique_ptr<PixelColumnCopier> copier(createPixelColumnCopier(0, kind));
        Bits source = Bits::runs(16, 3, 6);
        Bits dst = Bits::noise(3 * 80, 4), expected = dst;
        const int strideBytes = 3, column = 19;
        copier->setColumn(strideBytes, column);
        copier->copy(dst.data(), 5, source.data(), 7, 70);
        // Destination rows 5 to 74 each receive one bit in column 19. Kind 2 takes source bits 7
        // to 76 in order, kind 3 takes the same bits from 76 down to 7.
        for (int i = 0; i < 70; ++i)
            expected.set(int64_t(5 + i) * strideBytes * 8 + column, source.get(kind == 2 ? 7 + i : 7 + 69 - i));
        EXPECT_TRUE(dst == expected) << kind;
    }
}

TEST(OneBitRowOperationsTest, ARightToLeftStitchReversesItsPieces)
{
    std::unique_ptr<RowStitcher> stitcher(createRowStitcher(0, 1, false, nullptr));
    uint8_t first = 0xC8, second = 0x40, out = 0;
    stitcher->setOutputRow(&out, 0, 8);
    stitcher->setTileRow(1, 0);
    // The first piece goes to the right end of the output, reversed to 10011. The second continues
    // to its left, where 010 reads the same both ways, so the byte is 01010011.
    stitcher->stitch(&first, 0, 5); // 11001
    stitcher->stitch(&second, 0, 3); // 010
    EXPECT_EQ(out, 0x53); // 010 10011
}

TEST(BitonalScannerTest, RunsFromLeftToRight)
{
    std::unique_ptr<BitonalScanner> scanner(createBitonalScanner(20));
    const uint8_t row[3] = {0xFF, 0x80, 0x0F}; // 9 ones, 11 zeros (the last 4 bits lie past the width)
    scanner->startRow(row);
    int value = -1;
    // runAt returns what is left of the run from the given position, not its full length: the ones
    // end at 9, so 1 remains at position 8 and 6 at position 3. Going back is fine within the
    // current run.
    EXPECT_EQ(scanner->runAt(8, &value), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(scanner->runAt(3, &value), 6);
    EXPECT_EQ(scanner->runAt(9, &value), 11);
    EXPECT_EQ(value, 0);
    // The call at 9 moved the scanner on to the zeros, and an earlier run can no longer be asked
    // for.
    EXPECT_EQ(scanner->runAt(0, &value), 0) << "before the current run";
    EXPECT_EQ(scanner->runAt(19, &value), 1);
    EXPECT_EQ(scanner->runAt(20, &value), 0) << "past the row";
    EXPECT_EQ(scanner->runAt(5000, &value), 0);

    // Every position of a row of runs, against the naive run ends.
    Bits bits = Bits::runs(50, 11, 70);
    // Three bits short of the 400 in the block, so the last run must be cut at the width and not
    // at the end of the bytes.
    const int width = 397;
    std::unique_ptr<BitonalScanner> wide(createBitonalScanner(width));
    wide->startRow(bits.data());
    // x takes the values 0, 1, 3, 4, 6, 7 and so on. It never goes back, as the scanner requires,
    // and often lands inside a run already found.
    for (int x = 0; x < width; x += 1 + x % 3) {
        int end = x;
        while (end < width && bits.get(end) == bits.get(x))
            ++end;
        int runValue = -1;
        ASSERT_EQ(wide->runAt(x, &runValue), end - x) << x;
        ASSERT_EQ(runValue, bits.get(x));
    }
    // Without startRow there is no row to scan, and runAt reports 0.
    std::unique_ptr<BitonalScanner> unstarted(createBitonalScanner(10));
    EXPECT_EQ(unstarted->runAt(0, &value), 0);
}

} // namespace
