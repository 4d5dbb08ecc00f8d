/*
 * Checks the contexts through which a region of a TiledImage or StaticImage is read and written,
 * in units of 1 to 64 bits, as runs of pixels or as whole lent tiles. The broad tests mirror every
 * store in plain byte rows and compare the entire image afterwards; the others pin bounds, fill
 * values, caching and lifetimes. Over a tiled image a writer holds its changes in its own tile
 * until it moves to another tile or is destroyed, so the order of accesses and resets matters.
 */
#include "ImageTestSupport.h"

#include "pixlore/images/ImageContext.h"
#include "pixlore/images/StaticImage.h"
#include "pixlore/images/TiledImage.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <cstring>

using namespace Pixlore;
using PixloreTest::differences;
using PixloreTest::expectRaises;
using PixloreTest::modelOf;
using PixloreTest::Pixels;
using PixloreTest::pixelsOf;
using PixloreTest::providerOf;
using PixloreTest::randomPixels;

namespace {

class ImageContexts : public PixloreTest::ImageSession {
protected:
    // The code selects the tile size; construct answers with the image itself when it succeeds.
    std::unique_ptr<TiledImage> tiled(const Pixels& pixels, const DataModel& model, int32_t code = 0)
    {
        std::unique_ptr<TiledImage> image(new TiledImage);
        EXPECT_EQ(image->construct(providerOf(pixels, model), 0, code), image.get());
        return image;
    }
    // Mode 0 asks for reading and 1 for reading and writing; cache is the number of tiles the
    // context may keep.
    static std::unique_ptr<ImageContextRep> context(ImageRep& image, int32_t mode, Size size, PixelPoint at,
                                                    int32_t cache = 4)
    {
        return std::unique_ptr<ImageContextRep>(image.createContext(mode, size, at, cache));
    }
};

// The unit of width bits at unit column u of a row, from its bytes; bytes
// beyond the row are 0.
uint64_t unitOf(const std::vector<uint8_t>& row, int64_t u, int bits)
{
    // Bits run from the high end: column 0 is the 0x80 bit of byte 0 and column 8 the 0x80 bit of
    // byte 1.
    if (bits == 1)
        return (row[size_t(u / 8)] >> (7 - u % 8)) & 1;
    uint64_t value = 0;
    const int64_t bytes = bits / 8;
    // The lowest byte comes first. In a row of 10 bytes, 32-bit unit 2 covers bytes 8 to 11, of
    // which only 8 and 9 contribute.
    for (int64_t b = 0; b < bytes; ++b)
        if (u * bytes + b < int64_t(row.size()))
            value |= uint64_t(row[size_t(u * bytes + b)]) << (8 * b);
    return value;
}

// The counterpart of unitOf: bytes past the end of the row are dropped, not carried into the next
// row.
void setUnitOf(std::vector<uint8_t>& row, int64_t u, int bits, uint64_t value)
{
    if (bits == 1) {
        uint8_t mask = uint8_t(0x80 >> (u % 8));
        row[size_t(u / 8)] = value ? row[size_t(u / 8)] | mask : row[size_t(u / 8)] & ~mask;
        return;
    }
    const int64_t bytes = bits / 8;
    for (int64_t b = 0; b < bytes; ++b)
        if (u * bytes + b < int64_t(row.size()))
            row[size_t(u * bytes + b)] = uint8_t(value >> (8 * b));
}

// Signed results are first cast to the unsigned type of their own width. Otherwise a short of -1
// would widen to 64 set bits and never equal the 0xFFFF that unitOf gives.
uint64_t getUnit(ImageContextRep& context, int bits, int32_t x, int32_t y)
{
    switch (bits) {
    case 1:
        return uint64_t(context.getBit(x, y));
    case 8:
        return context.getByte(x, y);
    case 16:
        return uint16_t(context.getShort(x, y));
    case 32:
        return uint32_t(context.getInt(x, y));
    default:
        return uint64_t(context.getLong(x, y));
    }
}

void setUnit(ImageContextRep& context, int bits, int32_t x, int32_t y, uint64_t value)
{
    switch (bits) {
    case 1:
        return context.setBit(x, y, uint8_t(value));
    case 8:
        return context.setByte(x, y, uint8_t(value));
    case 16:
        return context.setShort(x, y, int16_t(value));
    case 32:
        return context.setInt(x, y, int32_t(value));
    default:
        return context.setLong(x, y, int64_t(value));
    }
}

// Every width is tried on every data type, so units both narrower and wider than a pixel occur.
const int kUnitBits[] = {1, 8, 16, 32, 64};

// Every unit of the region whose bytes lie inside the image's rows, read
// and then written through a context, against the rows computed here.
void checkUnits(ImageRep& image, const Pixels& pixels, int32_t dataType, const Size& size, const PixelPoint& at)
{
    const int64_t bits = dataTypeBits(dataType);
    std::vector<std::vector<uint8_t>> rows = PixloreTest::rowsOf(pixels, dataType);
    for (int unit : kUnitBits) {
        SCOPED_TRACE(testing::Message() << "data type " << dataType << " unit " << unit);
        // Horizontal coordinates count units from the image's left edge, not pixels or region
        // offsets. For 8-bit pixels at x 5, width 30, and 32-bit units: first is 40 / 32 = 1 and
        // count is (240 + 31) / 32 = 8. The loops also stop at rowUnits, so a unit only partly
        // filled with pixels is left out.
        const int64_t first = int64_t(at.x) * bits / unit;
        const int64_t count = (int64_t(size.width) * bits + unit - 1) / unit;
        const int64_t rowUnits = int64_t(pixels.width) * bits / unit; // whole units of pixels
        std::unique_ptr<ImageContextRep> reader(image.createContext(0, size, at, 2));
        int64_t mismatches = 0;
        for (int32_t y = at.y; y < at.y + size.height; y += 7)
            for (int64_t u = first; u < first + count && u < rowUnits; ++u)
                mismatches += getUnit(*reader, unit, int32_t(u), y) != unitOf(rows[size_t(y)], u, unit);
        EXPECT_EQ(mismatches, 0);
        // The units just beyond either end are refused. Code 2 stands for out of bounds and code
        // 1, below, for a store through a read-only context.
        expectRaises<ImageContextException>(2, [&] { getUnit(*reader, unit, int32_t(first + count), at.y); });
        expectRaises<ImageContextException>(2, [&] { getUnit(*reader, unit, int32_t(first - 1), at.y); });
        if (!image.isStatic()) // a static image's contexts always write
            expectRaises<ImageContextException>(1, [&] { setUnit(*reader, unit, int32_t(first), at.y, 1); });
        reader.reset();

        std::unique_ptr<ImageContextRep> writer(image.createContext(kReadWriteAccess, size, at, 1));
        uint64_t value = 0x9E3779B97F4A7C15ull * uint64_t(unit);
        for (int32_t y = at.y; y < at.y + size.height; y += 5)
            for (int64_t u = first; u < first + count && u < rowUnits; u += 3) {
                // A fixed multiply-and-add sequence: the values look random but are the same on
                // each run, so a failure can be repeated.
                value = value * 6364136223846793005ull + 1442695040888963407ull;
                // Shifting a 64-bit one by 64 is undefined, so the full width is passed unmasked.
                uint64_t masked = unit == 64 ? value : value & ((uint64_t(1) << unit) - 1);
                setUnit(*writer, unit, int32_t(u), y, masked);
                // The rows keep these changes for the next unit width, so each pass starts from
                // what the image holds by then.
                setUnitOf(rows[size_t(y)], u, unit, masked);
            }
        // Until the writer goes, its last tile may exist only in the context, and the comparison
        // below would miss it.
        writer.reset(); // stores back
        Pixels now = pixelsOf(image);
        // The whole image is compared, so a store that strays outside the region shows up too.
        std::vector<std::vector<uint8_t>> stored = PixloreTest::rowsOf(now, dataType);
        EXPECT_EQ(stored, rows);
    }
}

} // namespace

// Over tiles of 64 pixels, a region crossing tile edges in both directions.
TEST_F(ImageContexts, EveryUnitOverTiledImagesMatchesTheRows)
{
    for (int32_t dataType = kOneBit; dataType <= kSixtyFourBit; ++dataType) {
        const DataModel& model = modelOf(dataType);
        const int32_t code = dataType == kOneBit ? 3 : dataType == kEightBit || dataType == kSixteenBit ? 1 : 0;
        int32_t edge = 0, width = 0;
        tileEdgeForCode(code, edge, width);
        Pixels pixels = randomPixels(edge * 2 + 20, 150, dataType, 40 + unsigned(dataType));
        std::unique_ptr<TiledImage> image = tiled(pixels, model, code);
        // The columns run from edge - 5 up to 2 * edge + 7, so each row touches three tiles. With
        // 64-pixel tiles that is 59 to 135, crossing at 64 and 128.
        checkUnits(*image, pixels, dataType, Size{edge + 13, 140}, PixelPoint{edge - 5, 3});
    }
}

TEST_F(ImageContexts, EveryUnitOverStaticImagesMatchesTheRows)
{
    for (int32_t dataType = kOneBit; dataType <= kSixtyFourBit; ++dataType) {
        const DataModel& model = modelOf(dataType);
        Pixels pixels = randomPixels(37, 20, dataType, 60 + unsigned(dataType));
        std::vector<std::vector<uint8_t>> rows = PixloreTest::rowsOf(pixels, dataType);
        const int32_t stride = int32_t(rows[0].size());
        // The image works directly on this memory, so the buffer is declared first and outlives
        // it.
        std::vector<uint8_t> buffer;
        for (const auto& row : rows)
            buffer.insert(buffer.end(), row.begin(), row.end());
        StaticImage image;
        image.construct(buffer.data(), int32_t(buffer.size()), stride, Size{37, 20}, model);
        // The region leaves pixels free on all four sides, 2 columns on the right and 1 row below,
        // where stray stores would be noticed.
        checkUnits(image, pixels, dataType, Size{30, 17}, PixelPoint{5, 2});
    }
}

// Rows are found by their byte stride, also when it is no multiple of the
// unit: no row aliases another, no unit reaches past its row or the buffer.
TEST_F(ImageContexts, StaticRowsAreAddressedByTheirStride)
{
    RgbGrayModel gray;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[30]); // exactly 3 rows of 10: ASan sees any overrun
    for (int i = 0; i < 30; ++i)
        pixels[size_t(i)] = uint8_t(i);
    StaticImage image;
    image.construct(pixels.get(), 30, 10, Size{10, 3}, gray);
    std::unique_ptr<ImageContextRep> context(image.createContext(1, Size{10, 3}, PixelPoint{0, 0}, 1));
    // Row 1 begins at byte 10, though 10 is no multiple of 4. Bytes 0A 0B 0C 0D, lowest first,
    // give 0x0D0C0B0A.
    EXPECT_EQ(uint32_t(context->getInt(0, 1)), 0x0D0C0B0Au);
    EXPECT_EQ(uint32_t(context->getInt(2, 2)), 0x00001D1Cu); // two bytes left in the row
    EXPECT_EQ(uint64_t(context->getLong(0, 2)), 0x1B1A191817161514ull);
    EXPECT_EQ(uint64_t(context->getLong(1, 2)), 0x1D1Cull);
    EXPECT_EQ(uint16_t(context->getShort(4, 1)), 0x1312u);
    context->setInt(2, 2, -1);
    // Only bytes 8 and 9 belong to this unit's row. They become 0xFF, while byte 10, the start of
    // row 1, must stay 10.
    context->setInt(2, 0, -1);
    EXPECT_EQ(pixels[10], 10);
    EXPECT_EQ(pixels[9], 0xFF);
    EXPECT_EQ(pixels[29], 0xFF);
    // A one-bit image of 9 pixels a row, two bytes apart.
    BitonalModel bitonal;
    // Pixel 8 is the top bit of the second byte, so it is set in both rows, while pixel 0 is set
    // only in row 0. Row 1 read as an int has bytes 00 80, hence 0x8000.
    uint8_t bits[4] = {0x80, 0x80, 0x00, 0x80};
    StaticImage twoBytes;
    twoBytes.construct(bits, 4, 2, Size{9, 2}, bitonal);
    std::unique_ptr<ImageContextRep> bitContext(twoBytes.createContext(1, Size{9, 2}, PixelPoint{0, 0}, 1));
    EXPECT_EQ(bitContext->getBit(0, 1), 0);
    EXPECT_EQ(bitContext->getBit(8, 1), 1);
    EXPECT_EQ(bitContext->getBit(8, 0), 1);
    EXPECT_EQ(uint32_t(bitContext->getInt(0, 1)), 0x8000u);
}

TEST_F(ImageContexts, BoundsAndFillValues)
{
    BitonalModel bitonal;
    std::unique_ptr<TiledImage> image(new TiledImage);
    image->construct(Size{64, 8}, bitonal, PixelValue(kBitonalPixel, 1), kDefaultTileSize);
    // Columns 7 and 8, rows 2 to 5. In bytes this is 7 / 8 = 0 as the first unit and (2 + 7) / 8 =
    // 1 unit, so byte 0 is readable and byte 1 is refused.
    std::unique_ptr<ImageContextRep> narrow = context(*image, 1, Size{2, 4}, PixelPoint{7, 2});
    EXPECT_EQ(narrow->getPixelType(), kBitonalPixel);
    EXPECT_EQ(narrow->getByte(0, 2), 0xFF);
    expectRaises<ImageContextException>(2, [&] { narrow->getByte(1, 2); });
    EXPECT_EQ(narrow->getBit(8, 5), 1);
    expectRaises<ImageContextException>(2, [&] { narrow->getBit(9, 5); });
    expectRaises<ImageContextException>(2, [&] { narrow->getBit(8, 6); });
    narrow->setBit(8, 3, 0);
    EXPECT_EQ(narrow->getBit(8, 3), 0);
    // Any value other than 0 sets the bit.
    narrow->setBit(8, 3, 2);
    EXPECT_EQ(narrow->getBit(8, 3), 1);
    // With checking off, reads outside the region give the fill value, which is 0 until one is
    // set.
    EXPECT_EQ(narrow->setBoundsChecking(false)->lowWord, 0u);
    EXPECT_EQ(narrow->getByte(5, 0), 0);
    narrow->setFillValue(PixelValue(kBitonalPixel, 0xAB));
    EXPECT_EQ(narrow->getByte(5, 0), 0xAB);
    // The fill value comes back whole, even where a single bit is asked for.
    EXPECT_EQ(narrow->getBit(50, 50), 0xAB);
    // Switching the check off affects reads only; a store outside the region still raises.
    expectRaises<ImageContextException>(2, [&] { narrow->setByte(5, 0, 1); });

    // On an 8-bit image, the first 32-bit unit of the region holds bytes x0 / 4 * 4 on.
    RgbGrayModel gray;
    Pixels pixels = randomPixels(40, 4, kEightBit, 3);
    std::unique_ptr<TiledImage> bytes = tiled(pixels, gray, kDefaultTileSize);
    // The region starts at pixel 9, which lies in unit 9 * 8 / 32 = 2, and that unit begins at
    // byte 8, one pixel left of the region.
    std::unique_ptr<ImageContextRep> region = context(*bytes, 0, Size{10, 2}, PixelPoint{9, 1});
    uint32_t expected = 0;
    for (int b = 0; b < 4; ++b)
        expected |= uint32_t(pixels.at(8 + b, 1)) << (8 * b);
    EXPECT_EQ(uint32_t(region->getInt(2, 1)), expected);
    // Pixel coordinates also belong to the image: x 9 is the region's first column, not its tenth.
    EXPECT_EQ(region->getPixel(9, 2).lowWord, pixels.at(9, 2));
}

// Runs cross tiles in order; a put of the same pixels changes nothing but
// marks the image modified; read-only is tested before bounds.
TEST_F(ImageContexts, RunsAcrossTiles)
{
    RgbModel rgb;
    Pixels pixels = randomPixels(300, 20, kThirtyTwoBit, 8);
    std::unique_ptr<TiledImage> built = tiled(pixels, rgb, 0); // 64-pixel tiles
    std::unique_ptr<TiledImage> image(new TiledImage);
    // A fresh copy counts as unmodified, so the flag tested later can only come from the putRun.
    image->construct(*built);
    EXPECT_FALSE(image->isModified());
    std::unique_ptr<ImageContextRep> writer = context(*image, 1, Size{300, 20}, PixelPoint{0, 0});
    std::vector<uint32_t> run(150);
    // Pixels 50 to 199 cross the tile edges at 64, 128 and 192, so the run is gathered from four
    // tiles.
    writer->getRun(7, 50, 150, run.data());
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(run[size_t(i)], pixels.at(50 + i, 7)) << i;
    writer->putRun(7, 50, 150, run.data());
    EXPECT_TRUE(image->isModified());
    EXPECT_EQ(differences(pixelsOf(*image), pixels), 0);
    writer->fillRun(8, 60, 100, PixelValue(kRgbPixel, 0x11223344));
    for (int x = 60; x < 160; ++x)
        pixels.at(x, 8) = 0x11223344;
    // The writer still exists here, so the filled run must be visible in the image without
    // destroying it.
    EXPECT_EQ(differences(pixelsOf(*image), pixels), 0);
    // A run is refused as a whole if any part lies outside: 250 + 51 ends one pixel past the width
    // of 300.
    expectRaises<ImageContextException>(2, [&] { writer->getRun(7, 250, 51, run.data()); });
    expectRaises<ImageContextException>(2, [&] { writer->putRun(7, -1, 2, run.data()); });
    writer->setBoundsChecking(false);
    writer->setFillValue(PixelValue(kRgbPixel, 0x55));
    // Row 30 lies below the 20 rows; with checking off, every pixel of the run is the fill value.
    writer->getRun(30, 0, 3, run.data());
    EXPECT_EQ(run[2], 0x55u);

    std::unique_ptr<ImageContextRep> reader = context(*image, 0, Size{10, 10}, PixelPoint{0, 0});
    expectRaises<ImageContextException>(1, [&] { reader->putRun(100, 100, 1, run.data()); });
    expectRaises<ImageContextException>(1, [&] { reader->fillRun(100, 100, 1, PixelValue(kRgbPixel)); });
}

// A read-only copy follows stores through another context; a writable
// context stores its tile back before it takes another.
TEST_F(ImageContexts, CachedCopiesFollowStores)
{
    RgbGrayModel gray;
    Pixels pixels = randomPixels(256, 256, kEightBit, 5);
    std::unique_ptr<TiledImage> image = tiled(pixels, gray, 1); // 128-pixel tiles: A (0, 0), B (0, 1), C (1, 0)
    std::unique_ptr<ImageContextRep> reader = context(*image, 0, Size{256, 256}, PixelPoint{0, 0}, 2);
    std::unique_ptr<ImageContextRep> writer = context(*image, 1, Size{256, 256}, PixelPoint{0, 0});
    std::unique_ptr<ImageContextRep> third = context(*image, 0, Size{256, 256}, PixelPoint{0, 0}, 1);
    // Tiles A, B and C pass through a cache of two, so the reader cannot hold all three at once.
    EXPECT_EQ(reader->getByte(3, 3), pixels.at(3, 3));
    EXPECT_EQ(reader->getByte(200, 3), pixels.at(200, 3));
    EXPECT_EQ(reader->getByte(3, 200), pixels.at(3, 200));
    // This changes only the writer's copy of tile A, which is why the third context still sees the
    // old value.
    writer->setByte(3, 3, uint8_t(pixels.at(3, 3) + 1));
    EXPECT_EQ(third->getByte(3, 3), pixels.at(3, 3)) << "not stored yet";
    writer->getByte(200, 3); // takes tile B: A is stored back first
    EXPECT_EQ(third->getByte(3, 3), uint8_t(pixels.at(3, 3) + 1));
    // The reader fetched tile A before the store; a copy kept from then must not be used again.
    EXPECT_EQ(reader->getByte(3, 3), uint8_t(pixels.at(3, 3) + 1));
    // A cache of one tile over the whole region re-reads as it moves.
    for (int32_t y = 0; y < 256; y += 37)
        for (int32_t x = 0; x < 256; x += 41) {
            if (x == 3 && y == 3)
                continue;
            ASSERT_EQ(third->getByte(x, y), pixels.at(x, y));
        }
}

TEST_F(ImageContexts, LentTiles)
{
    RgbGrayModel gray;
    std::unique_ptr<TiledImage> image(new TiledImage);
    image->construct(Size{300, 300}, gray, PixelValue(kGrayPixel, 7), kDefaultTileSize);
    std::unique_ptr<ImageContextRep> writer = context(*image, 1, Size{300, 300}, PixelPoint{0, 0});
    std::unique_ptr<ImageContextRep> reader = context(*image, 0, Size{300, 300}, PixelPoint{0, 0}, 4);
    // A blank tile takes no storage. Reads of it give the image's own fill value, 7, and do not
    // need it stored.
    EXPECT_FALSE(writer->isTileStored(1, 1));
    EXPECT_EQ(reader->getByte(260, 260), 7);
    writer->setFillValue(PixelValue(kGrayPixel, 9)); // blank tiles lend as the fill value
    void* data = nullptr;
    ASSERT_TRUE(writer->lendTile(1, 1, data));
    EXPECT_EQ(static_cast<uint8_t*>(data)[0], 9);
    void* again = nullptr;
    // A context lends one tile at a time; a second request before the return raises with code 0.
    expectRaises<ImageContextException>(0, [&] { writer->lendTile(0, 0, again); });
    // Pixel (260, 260) is row 4, column 4 of tile (1, 1), which begins at 256: byte 4 * 256 + 4 =
    // 1028.
    static_cast<uint8_t*>(data)[(260 - 256) * 256 + 4] = 42;
    EXPECT_TRUE(writer->returnTileWritten());
    EXPECT_TRUE(writer->isTileStored(1, 1));
    EXPECT_EQ(reader->getByte(260, 260), 42) << "the stale copy is read again";
    ASSERT_TRUE(writer->lendTile(0, 0, again));
    // Returned without the written mark, the tile is not stored and stays blank.
    writer->returnTile();
    EXPECT_FALSE(writer->isTileStored(0, 0));

    ASSERT_TRUE(reader->lendTile(0, 1, data));
    // A read-only context may lend but not store. The refusal leaves the tile lent, so returnTile
    // must still follow.
    expectRaises<ImageContextException>(1, [&] { reader->returnTileWritten(); });
    reader->returnTile();
    EXPECT_TRUE(reader->returnTileWritten()) << "nothing lent";
}

// An image deleted before its contexts lets them go; deleting them later
// touches nothing of it.
TEST_F(ImageContexts, AContextOutlivingItsImage)
{
    RgbGrayModel gray;
    std::unique_ptr<TiledImage> image(new TiledImage);
    image->construct(Size{300, 300}, gray, PixelValue(kGrayPixel, 7), kDefaultTileSize);
    std::unique_ptr<ImageContextRep> writer = context(*image, 1, Size{300, 300}, PixelPoint{0, 0});
    std::unique_ptr<ImageContextRep> reader = context(*image, 0, Size{300, 300}, PixelPoint{0, 0});
    writer->setByte(1, 1, 3); // dirty, not stored
    // The reader's tile is still lent out when the image goes, so both kinds of unfinished work
    // are pending at that moment.
    void* data = nullptr;
    reader->lendTile(1, 1, data);
    image.reset();
    writer.reset();
    reader.reset();

    uint8_t pixels[16] = {};
    std::unique_ptr<StaticImage> still(new StaticImage);
    still->construct(pixels, 16, 4, Size{4, 4}, gray);
    std::unique_ptr<ImageContextRep> over = context(*still, 0, Size{4, 4}, PixelPoint{0, 0});
    // The stride is 4, so pixel (1, 1) is byte 1 * 4 + 1 = 5. The value is in the array at once,
    // with no store back to wait for.
    over->setByte(1, 1, 5); // a static image's context always writes
    EXPECT_EQ(pixels[5], 5);
    still.reset();
    over.reset();
}
