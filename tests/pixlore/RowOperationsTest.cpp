/*
 * Checks the operations that move pixel rows between output rows and tiles against plain loops
 * over single pixels, for pixels of 8 to 64 bits. Stitchers gather an output row from pieces of
 * several tiles, splitters spread a source row over tiles, and copiers copy or fill runs. The
 * buffers are filled from fixed seeds and the expected one starts as a copy, so a stray write
 * shows up as a difference. Kinds 0 and 1 work along tile rows, 2 and 3 along tile columns, with
 * the odd ones reversed. Further tests pin down worked examples, the classes that the factories
 * choose and empty pieces.
 */
#include "PixloreTestSupport.h"

#include "pixlore/rows/OneBitRowOperations.h"
#include "pixlore/rows/PixelRowOperations.h"
#include "pixlore/rows/RgbaBlending.h"
#include "pixlore/rows/RowOperations.h"

#include <cstring>
#include <memory>
#include <random>
#include <typeinfo>
#include <vector>

using namespace Pixlore;

namespace {

// Pixels in a byte buffer that starts one byte past an aligned address, so
// that every access of the operations is unaligned.
template <class Pixel>
class Pixels {
public:
    // Fills the whole buffer with bytes from the seed, including the leading byte and the guard.
    // Equal seeds and counts give equal buffers as long as the alphabet is the same.
    explicit Pixels(size_t count, unsigned seed = 0, const std::vector<Pixel>& alphabet = {})
        : _bytes(count * sizeof(Pixel) + 1 + kGuard)
    {
        std::mt19937_64 random(seed);
        for (uint8_t& byte : _bytes)
            byte = uint8_t(random());
        // Random pixels would hardly ever equal a 32-bit or 64-bit key. Drawing them from a few
        // chosen values makes both skipped and copied pixels common.
        if (!alphabet.empty())
            for (size_t i = 0; i < count; ++i)
                set(i, alphabet[random() % alphabet.size()]);
    }
    uint8_t* data() { return _bytes.data() + 1; }
    Pixel get(ptrdiff_t i) const
    {
        Pixel pixel;
        // Goes through memcpy because the address is deliberately misaligned for pixels wider than
        // a byte, where a direct read would be undefined.
        std::memcpy(&pixel, _bytes.data() + 1 + i * ptrdiff_t(sizeof(Pixel)), sizeof(Pixel));
        return pixel;
    }
    void set(ptrdiff_t i, Pixel pixel) { std::memcpy(_bytes.data() + 1 + i * ptrdiff_t(sizeof(Pixel)), &pixel, sizeof(Pixel)); }
    // Compares the leading byte and the guard as well, so writes just outside the pixels are
    // caught.
    bool operator==(const Pixels& other) const { return _bytes == other._bytes; }

private:
    static const size_t kGuard = 24; // bytes past the end that must stay untouched
    std::vector<uint8_t> _bytes;
};

// Gives the data type number that the factories expect for a pixel type. The general template has
// no body, so a type without its own number fails to compile.
template <class Pixel>
struct Width;
template <>
struct Width<uint8_t> {
    static const int kDataType = 1;
};
template <>
struct Width<uint16_t> {
    static const int kDataType = 2;
};
template <>
struct Width<uint32_t> {
    static const int kDataType = 3;
};
template <>
struct Width<uint64_t> {
    static const int kDataType = 4;
};

// How the keyed members decide: none, a key, or the alpha byte.
enum class Test { kOpaque, kKey, kAlpha };

template <class Pixel>
struct Setup {
    Test test;
    PixelValue key;
    // Pixels the sources are drawn from, several of which fail the test.
    std::vector<Pixel> alphabet() const
    {
        // Three of the five have an alpha of 0 and must be skipped whatever their colour.
        // 0x01000000 is black with an alpha of 1 and must be copied.
        if (test == Test::kAlpha)
            return {Pixel(0x00FFFFFF), Pixel(0x01000000), Pixel(0x00000000), Pixel(0x80123456), Pixel(0x00ABCDEF)};
        // Narrower pixels keep the low end of the key: the low word 0x9ABCDEF1 becomes 0xF1 for 8
        // bits and 0xDEF1 for 16.
        Pixel k = Pixel((uint64_t(key.highWord) << 32) | key.lowWord);
        // For 64 bits, one pixel matches the key in its low word only.
        return {k, Pixel(k ^ Pixel(0x5A)), Pixel(~k), Pixel(k ^ Pixel(uint64_t(1) << (8 * sizeof(Pixel) - 1)))};
    }
    bool skipped(Pixel pixel) const
    {
        if (test == Test::kOpaque)
            return false;
        if (test == Test::kAlpha)
            return (uint64_t(pixel) >> 24 & 0xFF) == 0;
        return pixel == Pixel((uint64_t(key.highWord) << 32) | key.lowWord);
    }
    bool keyed() const { return test != Test::kOpaque; }
};

// Lists the setups for a pixel width: opaque, keyed, and for 32 bits one more with key type 8.
// Stitchers and copiers read that type as an alpha test, while splitters still compare whole
// pixels, so the caller states which behaviour to expect.
template <class Pixel>
std::vector<Setup<Pixel>> setupsFor(bool alphaForKeyType8)
{
    std::vector<Setup<Pixel>> setups;
    setups.push_back({Test::kOpaque, PixelValue(0)});
    setups.push_back({Test::kKey, PixelValue(Width<Pixel>::kDataType, 0x9ABCDEF1u, 0x13572468u)});
    if (sizeof(Pixel) == 4)
        setups.push_back({alphaForKeyType8 ? Test::kAlpha : Test::kKey, PixelValue(8, 0x11223344u)});
    return setups;
}

template <class Pixel>
class PixelRowOperationsTest : public ::testing::Test {};

using PixelTypes = ::testing::Types<uint8_t, uint16_t, uint32_t, uint64_t>;
TYPED_TEST_SUITE(PixelRowOperationsTest, PixelTypes);

// Three tiles of 16 x 16 pixels, rows padded by 8 bytes; an output row
// crosses them with pieces of 11, 0, 16 and 7 pixels.
const int kTile = 16;
struct Piece {
    int tile;
    int start;
    int count;
};
const Piece kPieces[] = {{0, 5, 11}, {1, 3, 0}, {1, 0, 16}, {2, 0, 7}};
// Has to equal the sum of the counts in kPieces, 11 + 0 + 16 + 7, because reversed kinds place
// their pixels by counting back from the end of the row.
const int kRowCount = 34;
const int kOutputStart = 2;

TYPED_TEST(PixelRowOperationsTest, RowStitchersAgainstTheNaiveLoop)
{
    using Pixel = TypeParam;
    const int rowBytes = kTile * int(sizeof(Pixel)) + 8;
    // The padding of 8 bytes is a whole number of pixels at every width, so the division is exact:
    // 24 pixels for 8 bits, 20 for 16, 18 for 32 and 17 for 64.
    const int stride = rowBytes / int(sizeof(Pixel));
    for (const Setup<Pixel>& setup : setupsFor<Pixel>(true)) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " test " + std::to_string(int(setup.test)));
            std::vector<Pixels<Pixel>> tiles;
            for (int t = 0; t < 3; ++t)
                tiles.emplace_back(size_t(stride * kTile), 10 + t, setup.alphabet());
            std::unique_ptr<RowStitcher> stitcher(
                createRowStitcher(Width<Pixel>::kDataType, kind, setup.keyed(), &setup.key));
            ASSERT_NE(stitcher, nullptr);
            // The expected row starts as a copy of the output row, so a skipped pixel must leave
            // the old background in place. Three spare pixels follow the row.
            Pixels<Pixel> out(kOutputStart + kRowCount + 3, 99), expected = out;
            Pixels<Pixel> second(kOutputStart + kRowCount + 3, 98), expectedSecond = second;
            bool column = kind >= 2;
            // Only an opaque column stitcher can fill two output rows in one pass, so for the
            // other setups the cast must give null.
            ColumnStitcher* columns = dynamic_cast<ColumnStitcher*>(stitcher.get());
            EXPECT_EQ(columns != nullptr, column && !setup.keyed());
            // Leaves room on both sides, because the two-column mode also reads the column before
            // or after this one.
            const int index = column ? 6 : 9; // the tile row, or the tile column
            stitcher->setOutputRow(out.data(), kOutputStart, kRowCount);
            // Must come after setOutputRow, which ends the two-column mode. Kind 2 takes its
            // second row from the next column, kind 3 from the previous one.
            if (columns)
                columns->setSecondOutputRow(second.data(), kind == 2 ? 1 : -1);
            int done = 0;
            for (const Piece& piece : kPieces) {
                // The stride is given in bytes here. The stitcher itself remembers how far the
                // output row is filled, so the pieces have to be passed in order.
                stitcher->setTileRow(rowBytes, index);
                stitcher->stitch(tiles[size_t(piece.tile)].data(), piece.start, piece.count);
                for (int i = 0; i < piece.count; ++i, ++done) {
                    // Forward kinds start at index 2 and go up. Reversed kinds start at 2 + 34 - 1
                    // = 35 and go down, so the first piece ends up at the right.
                    ptrdiff_t at = kind == 0 || kind == 2 ? kOutputStart + done : kOutputStart + kRowCount - 1 - done;
                    const Pixels<Pixel>& tile = tiles[size_t(piece.tile)];
                    Pixel pixel = column ? tile.get((piece.start + i) * stride + index)
                                         : tile.get(index * stride + piece.start + i);
                    if (!setup.skipped(pixel))
                        expected.set(at, pixel);
                    if (columns)
                        expectedSecond.set(at, tile.get((piece.start + i) * stride + index + (kind == 2 ? 1 : -1)));
                }
            }
            EXPECT_TRUE(out == expected);
            EXPECT_TRUE(second == expectedSecond);
            // A new output row ends the two-column mode.
            if (columns) {
                // The stitcher is used again for a different row without a second one. If the old
                // second row were still remembered, this call would write into it.
                Pixels<Pixel> again(kOutputStart + kRowCount + 3, 97);
                stitcher->setOutputRow(again.data(), 0, kTile);
                stitcher->setTileRow(rowBytes, index);
                stitcher->stitch(tiles[0].data(), 0, kTile);
                EXPECT_TRUE(second == expectedSecond);
            }
        }
    }
}

TYPED_TEST(PixelRowOperationsTest, RowSplittersAgainstTheNaiveLoop)
{
    using Pixel = TypeParam;
    const int stride = kTile + 3;
    // A 32-bit splitter is keyed whatever the key's pixel type.
    for (const Setup<Pixel>& setup : setupsFor<Pixel>(false)) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " test " + std::to_string(int(setup.test)));
            std::unique_ptr<RowSplitter> splitter(
                createRowSplitter(Width<Pixel>::kDataType, kind, setup.keyed(), &setup.key));
            ASSERT_NE(splitter, nullptr);
            bool column = kind >= 2;
            ColumnSplitter* columns = dynamic_cast<ColumnSplitter*>(splitter.get());
            EXPECT_EQ(columns != nullptr, column && !setup.keyed());
            Pixels<Pixel> source(kRowCount, 5, setup.alphabet()), source2(kRowCount, 6);
            std::vector<Pixels<Pixel>> tiles, expected;
            for (int t = 0; t < 3; ++t) {
                tiles.emplace_back(size_t(stride * kTile), 20 + t);
                expected.push_back(tiles.back());
            }
            const int index = column ? 7 : 4; // the tile column, or the tile row
            splitter->setSourceRow(source.data(), kRowCount);
            if (columns)
                columns->setSecondSourceRow(source2.data(), kind == 2 ? 0 : 1);
            int done = 0;
            for (const Piece& piece : kPieces) {
                // Unlike setTileRow of the stitchers, this takes the stride in pixels.
                splitter->setTileColumn(stride, index);
                // For rows the index covers the whole tile, row and column together. For columns
                // it is only the starting row, since the column was set just before.
                int tileIndex = column ? piece.start : index * stride + piece.start;
                splitter->split(tiles[size_t(piece.tile)].data(), tileIndex, done, piece.count);
                for (int i = 0; i < piece.count; ++i, ++done) {
                    // A splitter is told how many source pixels are already used up. With kind 1,
                    // the piece that starts after 11 pixels begins at source 33 - 11 = 22 and goes
                    // down.
                    ptrdiff_t from = kind == 0 || kind == 2 ? done : kRowCount - 1 - done;
                    ptrdiff_t to = column ? (piece.start + i) * stride + index : tileIndex + i;
                    if (!setup.skipped(source.get(from)))
                        expected[size_t(piece.tile)].set(to, source.get(from));
                    if (columns)
                        expected[size_t(piece.tile)].set(to + (kind == 2 ? -1 : 1), source2.get(from));
                }
            }
            // Whole tiles are compared, so the three padding pixels at the end of each row must be
            // untouched as well.
            for (int t = 0; t < 3; ++t)
                EXPECT_TRUE(tiles[size_t(t)] == expected[size_t(t)]) << "tile " << t;
            // A new source row ends the two-column mode.
            if (columns) {
                splitter->setSourceRow(source.data(), kRowCount);
                splitter->setTileColumn(stride, index);
                splitter->split(tiles[0].data(), 0, 0, 4);
                // The first piece began at tile row 5, so the neighbouring column in rows 0 to 3
                // still has its background, and a leftover second row would show there.
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(tiles[0].get(i * stride + index + (kind == 2 ? -1 : 1)),
                              expected[0].get(i * stride + index + (kind == 2 ? -1 : 1)));
            }
        }
    }
}

TYPED_TEST(PixelRowOperationsTest, CopiersAgainstTheNaiveLoop)
{
    using Pixel = TypeParam;
    for (const Setup<Pixel>& setup : setupsFor<Pixel>(true)) {
        SCOPED_TRACE("test " + std::to_string(int(setup.test)));
        std::unique_ptr<PixelCopier> copier(createPixelCopier(Width<Pixel>::kDataType, setup.keyed(), &setup.key));
        ASSERT_NE(copier, nullptr);
        for (int count : {0, 1, 3, 17, 100, 1000}) {
            for (int dstIndex : {0, 3}) {
                // The source is read from pixel 5 on, so 1100 pixels leave room for the longest
                // run of 1000. The destination keeps its random background wherever a pixel is
                // skipped.
                Pixels<Pixel> source(1100, count, setup.alphabet()), dst(1100, 7), expected = dst;
                copier->copy(dst.data(), dstIndex, source.data(), 5, count);
                for (int i = 0; i < count; ++i)
                    if (!setup.skipped(source.get(5 + i)))
                        expected.set(dstIndex + i, source.get(5 + i));
                EXPECT_TRUE(dst == expected) << count << " from " << dstIndex;
            }
        }
        // Every copier fills whole pixels of its width, unconditionally.
        for (int count : {0, 1, 3, 8, 33}) {
            Pixels<Pixel> dst(40, 3), expected = dst;
            PixelValue value(setup.key.pixelType, 0xFFFFFFFFu, 0xFFFFFFFFu);
            // copy would skip a pixel with this value, but fill has to write it all the same.
            if (setup.test == Test::kAlpha)
                value.lowWord = 0x00FFFFFFu; // alpha 0
            copier->fill(dst.data(), 2, value, count);
            for (int i = 0; i < count; ++i)
                expected.set(2 + i, Pixel((uint64_t(value.highWord) << 32) | value.lowWord));
            EXPECT_TRUE(dst == expected) << count;
        }
    }
}

TYPED_TEST(PixelRowOperationsTest, ColumnCopiersAgainstTheNaiveLoop)
{
    using Pixel = TypeParam;
    for (int kind : {2, 3}) {
        std::unique_ptr<PixelColumnCopier> copier(createPixelColumnCopier(Width<Pixel>::kDataType, kind));
        ASSERT_NE(copier, nullptr);
        const int stride = 11, column = 4;
        Pixels<Pixel> source(30, 1), dst(stride * 30, 2), expected = dst;
        copier->setColumn(stride, column);
        copier->copy(dst.data(), 3, source.data(), 2, 20);
        for (int i = 0; i < 20; ++i)
            expected.set((3 + i) * stride + column, source.get(kind == 2 ? 2 + i : 2 + 19 - i));
        EXPECT_TRUE(dst == expected) << kind;
    }
}

TEST(RowOperationsTest, TheRightToLeftExamples)
{
    // Three tiles with counts 5, 8 and 3: out[0] is the last pixel of the
    // third piece, out[15] the first of the first.
    std::unique_ptr<RowStitcher> stitcher(createRowStitcher(3, 1, false, nullptr));
    std::vector<uint32_t> tiles[3] = {std::vector<uint32_t>(8), std::vector<uint32_t>(8), std::vector<uint32_t>(8)};
    for (uint32_t t = 0; t < 3; ++t)
        for (uint32_t i = 0; i < 8; ++i)
            tiles[t][i] = 100 * t + i;
    std::vector<uint32_t> out(16);
    stitcher->setOutputRow(out.data(), 0, 16);
    const int counts[3] = {5, 8, 3};
    for (int t = 0; t < 3; ++t) {
        stitcher->setTileRow(32, 0);
        stitcher->stitch(tiles[t].data(), 0, counts[t]);
    }
    // The first piece fills out[15] down to out[11], the second out[10] to out[3] and the third
    // out[2] to out[0]. So out[0] is pixel 2 of the last tile, 200 + 2.
    EXPECT_EQ(out[0], 202u);
    EXPECT_EQ(out[15], 0u);

    // A 16-pixel source over two tiles (10 and 6): src[15] to src[6] into
    // the first, src[5] to src[0] into the second.
    std::vector<uint16_t> source(16), first(10), second(6);
    for (uint16_t i = 0; i < 16; ++i)
        source[i] = i;
    std::unique_ptr<RowSplitter> splitter(createRowSplitter(2, 1, false, nullptr));
    splitter->setSourceRow(source.data(), 16);
    // Row kinds get their place in the tile from the index passed here, so no call to
    // setTileColumn comes first. The third argument is the number of source pixels already handed
    // out, 0 and then 10.
    splitter->split(first.data(), 0, 0, 10);
    splitter->split(second.data(), 0, 10, 6);
    EXPECT_EQ(first, (std::vector<uint16_t>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6}));
    EXPECT_EQ(second, (std::vector<uint16_t>{5, 4, 3, 2, 1, 0}));

    // A kind-3 column copy of 4 pixels from src[2].
    std::vector<uint8_t> column(4 * 3, 0), run = {9, 9, 20, 30, 40, 50};
    std::unique_ptr<PixelColumnCopier> copier(createPixelColumnCopier(1, 3));
    copier->setColumn(3, 1);
    copier->copy(column.data(), 0, run.data(), 2, 4);
    // Column 1 of rows three pixels wide has the indices 1, 4, 7 and 10. They receive run[5] down
    // to run[2]; the leading nines are never read.
    EXPECT_EQ(column, (std::vector<uint8_t>{0, 50, 0, 0, 40, 0, 0, 30, 0, 0, 20, 0}));
}

TEST(RowOperationsTest, KeysAndAlphasDecideOverWholePixels)
{
    // A 64-bit pixel matching the key in its low word only is copied.
    PixelValue key(4, 0x11111111u, 0x22222222u);
    std::unique_ptr<PixelCopier> keyed(createPixelCopier(4, true, &key));
    uint32_t source[4] = {0x11111111u, 0x33333333u, 0x11111111u, 0x22222222u};
    uint32_t dst[4] = {0, 0, 0, 0};
    keyed->copy(dst, 0, source, 0, 2);
    EXPECT_EQ(dst[0], 0x11111111u);
    EXPECT_EQ(dst[1], 0x33333333u);
    EXPECT_EQ(dst[2], 0u);
    EXPECT_EQ(dst[3], 0u);

    // An alpha of 1 copies all four bytes; an alpha of 0 leaves the destination.
    PixelValue rgbKey(8, 0);
    std::unique_ptr<PixelCopier> alpha(createPixelCopier(3, true, &rgbKey));
    uint32_t rgba[2] = {0x01ABCDEFu, 0x00FFFFFFu}, target[2] = {0x55555555u, 0x66666666u};
    alpha->copy(target, 0, rgba, 0, 2);
    EXPECT_EQ(target[0], 0x01ABCDEFu);
    EXPECT_EQ(target[1], 0x66666666u);

    // Exact fill widths.
    uint8_t bytes[16];
    std::memset(bytes, 0xEE, sizeof bytes);
    std::unique_ptr<PixelCopier> sixteen(createPixelCopier(2, false, nullptr));
    sixteen->fill(bytes, 0, PixelValue(2, 0xABCD1234u), 3);
    // Only the low 16 bits of the value, 0x1234, are written, low byte first, as 0x34 and 0x12.
    // Three pixels end at byte 5, and byte 6 must keep its marker.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bytes[i], i % 2 ? 0x12 : 0x34);
    EXPECT_EQ(bytes[6], 0xEE);
    std::unique_ptr<PixelCopier> sixtyFour(createPixelCopier(4, false, nullptr));
    sixtyFour->fill(bytes, 1, PixelValue(4, 0x03020100u, 0x07060504u), 1);
    // Index 1 means byte 8 for pixels of eight bytes. The low word comes first in memory, so the
    // bytes run from 0 to 7 and end exactly at the end of the buffer.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[8 + i], i);
    EXPECT_EQ(bytes[7], 0xEE);
}

// One request to a factory and the class it must answer with. Holding a reference is fine, because
// the objects that typeid refers to last until the program ends.
struct Choice {
    int dataType;
    int kind;
    bool keyed;
    int keyType;
    const std::type_info& type;
};

TEST(RowOperationsTest, FactoriesChooseTheirMembers)
{
    // For keyed 32-bit stitchers the key's pixel type decides: type 3 compares whole pixels, while
    // types 0, 6 and 8 select the alpha test.
    const Choice stitchers[] = {
        {0, 0, false, 0, typeid(OneBitLeftRightRowStitcher)},
        {0, 1, false, 0, typeid(OneBitRightLeftRowStitcher)},
        {0, 1, true, 0, typeid(OneBitTransparentRowRowStitcher)},
        {0, 2, false, 0, typeid(OneBitColumnRowStitcher)},
        {0, 3, true, 0, typeid(OneBitTransparentColumnRowStitcher)},
        {1, 0, false, 0, typeid(EightBitLeftRightRowStitcher)},
        {2, 1, false, 0, typeid(SixteenBitRightLeftRowStitcher)},
        {4, 0, true, 4, typeid(SixtyFourBitTransparentRowRowStitcher)},
        {1, 3, false, 0, typeid(EightBitColumnRowStitcher)},
        {2, 2, true, 2, typeid(SixteenBitTransparentColumnRowStitcher)},
        {3, 0, true, 3, typeid(ThirtyTwoBitTransparentRowRowStitcher)},
        {3, 1, true, 8, typeid(RgbaTransparentRowRowStitcher)},
        {3, 0, true, 0, typeid(RgbaTransparentRowRowStitcher)},
        {3, 2, true, 3, typeid(ThirtyTwoBitTransparentColumnRowStitcher)},
        {3, 3, true, 6, typeid(RgbaTransparentColumnRowStitcher)},
        {3, 2, false, 0, typeid(ThirtyTwoBitColumnRowStitcher)},
        {4, 3, false, 0, typeid(SixtyFourBitColumnRowStitcher)},
    };
    for (const Choice& c : stitchers) {
        PixelValue key(c.keyType);
        std::unique_ptr<RowStitcher> made(createRowStitcher(c.dataType, c.kind, c.keyed, &key));
        ASSERT_NE(made, nullptr);
        // Compares the exact class. A dynamic_cast would also accept a class derived from the
        // expected one.
        EXPECT_EQ(PixloreTest::dynamicType(*made), c.type) << c.dataType << " " << c.kind << " " << c.keyed;
    }
    // Kind 7 shows that splitters take an unknown kind as a plain row, where stitchers return
    // null. Key type 8 does not select an alpha test here.
    const Choice splitters[] = {
        {0, 0, false, 0, typeid(OneBitRowSplitter)},
        {0, 1, true, 0, typeid(OneBitTransparentRowSplitter)},
        {0, 2, false, 0, typeid(OneBitColumnRowSplitter)},
        {0, 3, true, 0, typeid(OneBitTransparentColumnRowSplitter)},
        {1, 0, false, 0, typeid(EightBitRowSplitter)},
        {2, 7, false, 0, typeid(SixteenBitRowSplitter)},
        {3, 1, true, 8, typeid(ThirtyTwoBitTransparentRowSplitter)},
        {4, 0, true, 4, typeid(SixtyFourBitTransparentRowSplitter)},
        {1, 2, false, 0, typeid(EightBitColumnRowSplitter)},
        {3, 3, true, 8, typeid(ThirtyTwoBitTransparentColumnRowSplitter)},
        {4, 3, false, 0, typeid(SixtyFourBitColumnRowSplitter)},
    };
    for (const Choice& c : splitters) {
        PixelValue key(c.keyType);
        std::unique_ptr<RowSplitter> made(createRowSplitter(c.dataType, c.kind, c.keyed, &key));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(PixloreTest::dynamicType(*made), c.type) << c.dataType << " " << c.kind << " " << c.keyed;
    }
    // Copiers draw the line elsewhere than stitchers: key type 6 still compares whole pixels, and
    // type 8 gives the alpha test. The kind is not used in this table.
    const Choice copiers[] = {
        {0, 0, false, 0, typeid(OneBitPixelCopier)},
        {0, 0, true, 0, typeid(OneBitTransparentPixelCopier)},
        {1, 0, false, 0, typeid(EightBitPixelCopier)},
        {2, 0, true, 2, typeid(SixteenBitTransparentPixelCopier)},
        {3, 0, true, 3, typeid(ThirtyTwoBitTransparentPixelCopier)},
        {3, 0, true, 6, typeid(ThirtyTwoBitTransparentPixelCopier)},
        {3, 0, true, 8, typeid(RgbaTransparentPixelCopier)},
        {4, 0, false, 0, typeid(SixtyFourBitPixelCopier)},
    };
    for (const Choice& c : copiers) {
        PixelValue key(c.keyType);
        std::unique_ptr<PixelCopier> made(createPixelCopier(c.dataType, c.keyed, &key));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(PixloreTest::dynamicType(*made), c.type) << c.dataType << " " << c.keyed << " " << c.keyType;
    }
    std::unique_ptr<PixelColumnCopier> oneBitColumns(createPixelColumnCopier(0, 2));
    std::unique_ptr<PixelColumnCopier> wordColumns(createPixelColumnCopier(3, 3));
    EXPECT_EQ(PixloreTest::dynamicType(*oneBitColumns), typeid(OneBitColumnPixelCopier));
    EXPECT_EQ(PixloreTest::dynamicType(*wordColumns), typeid(ThirtyTwoBitColumnPixelCopier));

    // Data types run from 0 to 4, and each of the four factories returns null for anything else.
    for (int dataType : {-1, 5, 8}) {
        EXPECT_EQ(createRowStitcher(dataType, 0, false, nullptr), nullptr);
        EXPECT_EQ(createRowSplitter(dataType, 0, false, nullptr), nullptr);
        EXPECT_EQ(createPixelCopier(dataType, false, nullptr), nullptr);
        EXPECT_EQ(createPixelColumnCopier(dataType, 2), nullptr);
    }
    for (int dataType = 0; dataType < 5; ++dataType) {
        EXPECT_EQ(createRowStitcher(dataType, 4, false, nullptr), nullptr);
        EXPECT_EQ(createRowStitcher(dataType, -1, true, nullptr), nullptr);
    }
    // A keyed request without a key: a zero key, for 32-bit data an alpha test.
    std::unique_ptr<RowStitcher> noKey(createRowStitcher(3, 0, true, nullptr));
    EXPECT_EQ(PixloreTest::dynamicType(*noKey), typeid(RgbaTransparentRowRowStitcher));
}

TEST(RowOperationsTest, ACountOfZeroWritesNothingAndKeepsThePosition)
{
    std::unique_ptr<RowStitcher> stitcher(createRowStitcher(1, 0, false, nullptr));
    uint8_t tile[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8] = {0};
    stitcher->setOutputRow(out, 0, 8);
    stitcher->setTileRow(8, 0);
    stitcher->stitch(tile, 0, 0);
    // A negative count must be treated like zero. If it moved the position back, the next piece
    // would start before the output row.
    stitcher->stitch(tile, 0, -3);
    stitcher->stitch(tile, 4, 2);
    // The third call copies tile pixels 4 and 5, the values 5 and 6. They land at the very start
    // of the row, so the two empty calls have not moved the position.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{5, 6, 0, 0, 0, 0, 0, 0}));
}

} // namespace
