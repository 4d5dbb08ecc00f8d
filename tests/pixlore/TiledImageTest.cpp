/*
 * Checks tiled images against plain pixel arrays. Each test builds a small image, runs reads,
 * pastes, blends or copies on it, and compares what it reads back with a result worked out pixel
 * by pixel, so the expected values never pass through the tiles. Image sizes are picked around
 * tile edges, because that is where clipping, sharing and partly filled tiles matter. Row sources
 * go into the image as raw pointers, and a paste or blend deletes its source even when it raises.
 * Errors are told apart by exception class and numeric code.
 */
#include "ImageTestSupport.h"

#include "pixlore/images/Image.h"
#include "pixlore/images/RowComposers.h"
#include "pixlore/images/TiledImage.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <algorithm>

using namespace Pixlore;
using PixloreTest::differences;
using PixloreTest::drain;
using PixloreTest::expectRaises;
using PixloreTest::modelOf;
using PixloreTest::Pixels;
using PixloreTest::pixelsOf;
using PixloreTest::providerOf;
using PixloreTest::randomPixels;

namespace {

// Both builders hand back an image the test owns. They check construct with EXPECT, so a failed
// build is recorded and the test still goes on with the returned object.
class TiledImages : public PixloreTest::ImageSession {
protected:
    // A blank image of the model, every pixel the clear colour.
    std::unique_ptr<TiledImage> blank(int32_t width, int32_t height, const DataModel& model, uint32_t clear = 0,
                                      int32_t code = kDefaultTileSize)
    {
        std::unique_ptr<TiledImage> image(new TiledImage);
        // The clear value takes its pixel type from the model, since construct refuses a value of
        // another pixel type with code 1. On success construct answers the image itself.
        EXPECT_EQ(image->construct(Size{width, height}, model, PixelValue(model.pixelType(), clear), code),
                  image.get());
        return image;
    }
    std::unique_ptr<TiledImage> fromPixels(const Pixels& pixels, const DataModel& model, int32_t orientation = 0,
                                           int32_t code = kDefaultTileSize)
    {
        std::unique_ptr<TiledImage> image(new TiledImage);
        EXPECT_EQ(image->construct(providerOf(pixels, model), orientation, code), image.get());
        return image;
    }
};

} // namespace

// Partly used tiles count whole: one pixel still takes a 256-pixel tile, and 257 columns by 256
// rows take 2 columns and 1 row of tiles. getTileGrid returns the total and fills in rows first,
// then columns.
TEST_F(TiledImages, BlankGridsAndTheirGeometry)
{
    RgbGrayModel gray;
    std::unique_ptr<TiledImage> one = blank(1, 1, gray, 7);
    int32_t rows = 0, columns = 0;
    EXPECT_EQ(one->getTileGrid(rows, columns), 1);
    EXPECT_EQ(one->getTileSize().width, 256);
    EXPECT_EQ(pixelsOf(*one).values, std::vector<uint64_t>{7});
    std::unique_ptr<TiledImage> wide = blank(257, 256, gray);
    EXPECT_EQ(wide->getTileGrid(rows, columns), 2);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(columns, 2);
    // The default edge of each data type, and an edge asked for.
    EXPECT_EQ(blank(10, 10, modelOf(kOneBit))->getTileSize().width, 512);
    EXPECT_EQ(blank(10, 10, modelOf(kSixteenBit))->getTileSize().width, 128);
    EXPECT_EQ(blank(10, 10, modelOf(kSixtyFourBit))->getTileSize().width, 64);
    EXPECT_EQ(blank(10, 10, gray, 0, 4)->getTileSize().width, 1024);
    EXPECT_TRUE(wide->isValid());
    EXPECT_FALSE(wide->isModified());
    EXPECT_FALSE(wide->isStatic());
}

// Each case breaks one rule, and the expected number names it: 2 for an empty or negative extent,
// 0 for a tile code the model does not allow, 1 for a clear value of the wrong pixel type. Code 0
// is refused here for gray but is accepted for 64-bit pixels in the orientation test below.
TEST_F(TiledImages, ConstructionErrors)
{
    RgbGrayModel gray;
    struct Case {
        Size size;
        int32_t code;
        int32_t pixelType;
        int32_t expected;
    } cases[] = {
        {{0, 5}, 2, kGrayPixel, 2},  {{5, -1}, 2, kGrayPixel, 2}, {{5, 5}, 0, kGrayPixel, 0},
        {{5, 5}, 7, kGrayPixel, 0},  {{5, 5}, 2, kRgbPixel, 1},
    };
    for (const Case& test : cases) {
        TiledImage image;
        expectRaises<ImageConstructionException>(test.expected, [&] {
            image.construct(test.size, gray, PixelValue(test.pixelType), test.code);
        });
        // The image outlives the raise, so it has to report itself invalid and still be destroyed
        // normally at the end of each pass.
        EXPECT_FALSE(image.isValid());
    }
    // Forms a tiled image does not have answer null and leave it unbuilt.
    TiledImage image;
    uint8_t buffer[64];
    EXPECT_EQ(image.construct(buffer, 64, 8, Size{8, 8}, gray), nullptr);
    EXPECT_FALSE(image.isValid());
    PixloreTest::ForeignImage foreign;
    // The form that takes another image behaves differently from the buffer form: a source it
    // cannot copy raises code 3 instead of answering null.
    expectRaises<ImageConstructionException>(3, [&] { image.construct(foreign); });
}

// Every data type, every orientation of a source several tiles large with
// ragged edges: the image holds the transform computed here, and a read in
// the matching orientation gives the source back.
TEST_F(TiledImages, EachOrientationOfConstructionAndRead)
{
    for (int32_t dataType : {kOneBit, kEightBit, kSixteenBit, kThirtyTwoBit, kSixtyFourBit}) {
        const DataModel& model = modelOf(dataType);
        // The smallest tiles each data type allows, so that the source crosses several.
        int32_t code = dataType == kOneBit ? 3 : (dataType == kSixtyFourBit ? 0 : 1);
        // Has to agree with the code chosen above: the edge is 64 << code, so 3 gives 512, 1 gives
        // 128 and 0 gives 64.
        int32_t edge = dataType == kOneBit ? 512 : (dataType == kSixtyFourBit ? 64 : 128);
        // Two edges and 37 pixels by one edge and 29 make 3 x 2 tiles, with the last column and
        // row only partly filled. At an edge of 128 that is 293 x 157 pixels. The seed depends
        // only on the type, so a failure can be repeated.
        Pixels source = randomPixels(edge * 2 + 37, edge + 29, dataType, unsigned(dataType + 1));
        for (int32_t orientation = 0; orientation < 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << "type " << dataType << " orientation " << orientation);
            std::unique_ptr<TiledImage> image = fromPixels(source, model, orientation, code);
            Pixels expected = PixloreTest::constructed(source, orientation);
            // The extents are asserted first, because comparing pixels means little when width and
            // height have not been swapped as expected.
            ASSERT_EQ(image->getSize()->width, expected.width);
            ASSERT_EQ(image->getSize()->height, expected.height);
            EXPECT_EQ(differences(pixelsOf(*image), expected), 0);
            Size size = *image->getSize();
            // Adding 4 modulo 8 pairs each construction orientation with the read that undoes it:
            // an image built with 0 is read with 4, one built with 5 is read with 1.
            EXPECT_EQ(differences(drain(image->read(size, PixelPoint{0, 0}, (orientation + 4) % 8)), source), 0);
        }
    }
}

// Reads of a region inside, in each orientation, against the transform
// computed here; two neighbouring columns come from one pass.
TEST_F(TiledImages, EachOrientationOfARegionRead)
{
    for (int32_t dataType : {kOneBit, kEightBit, kThirtyTwoBit}) {
        const DataModel& model = modelOf(dataType);
        Pixels source = randomPixels(1100, 300, dataType, 99);
        std::unique_ptr<TiledImage> image = fromPixels(source, model);
        for (int32_t orientation = 0; orientation < 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << "type " << dataType << " orientation " << orientation);
            // The region spans columns 333 to 1032 and rows 77 to 277, so it begins and ends
            // inside tiles. 333 is 41 * 8 + 5, which also makes a one-bit read start in the middle
            // of a byte.
            Pixels got = drain(image->read(Size{700, 201}, PixelPoint{333, 77}, orientation));
            EXPECT_EQ(differences(got, PixloreTest::readBack(source, 333, 77, 700, 201, orientation)), 0);
        }
    }
}

// Orientation 6 starts at the region's last row.
TEST_F(TiledImages, BottomUpReadStartsAtTheLastRow)
{
    RgbGrayModel gray;
    Pixels source = randomPixels(20, 30, kEightBit, 5);
    std::unique_ptr<TiledImage> image = fromPixels(source, gray);
    std::unique_ptr<RowProviderInterface> rows(image->read(Size{5, 10}, PixelPoint{2, 3}, 6));
    DataBuffer row;
    rows->getNextRow(row);
    // The region covers rows 3 to 12, so the first row out is 3 + 10 - 1 = 12, still starting at
    // column 2. One row of ten is then used up, which leaves nine.
    EXPECT_EQ(row.data()[0], source.at(2, 12));
    EXPECT_EQ(rows->rowsRemaining(), 9);
}

TEST_F(TiledImages, RegionsOfReadAndContextMustLieInside)
{
    RgbGrayModel gray;
    std::unique_ptr<TiledImage> image = blank(300, 200, gray);
    // Touching the last column and row is inside.
    EXPECT_EQ(drain(image->read(Size{300, 200}, PixelPoint{0, 0})).values.size(), 60000u);
    EXPECT_EQ(drain(image->read(Size{1, 1}, PixelPoint{299, 199})).values.size(), 1u);
    // One step too far on each side, an empty width, and an origin just past the last column. In
    // the last case 1 + 2147483647 does not fit in 32 bits, so a bounds check that adds origin and
    // width as int32_t could wrap and let the region through.
    const struct {
        Size size;
        PixelPoint origin;
    } outside[] = {{{301, 200}, {0, 0}}, {{300, 201}, {0, 0}}, {{1, 1}, {-1, 0}}, {{1, 1}, {0, -1}},
                   {{0, 1}, {5, 5}},     {{1, 1}, {300, 0}}, {{2147483647, 1}, {1, 0}}};
    for (const auto& region : outside) {
        // Reads and contexts keep the same rule and raise the same code, so a change to the check
        // for one has to hold for the other.
        expectRaises<ImageException>(0, [&] { image->read(region.size, region.origin, 4); });
        expectRaises<ImageException>(0, [&] { image->createContext(1, region.size, region.origin, 1); });
    }
    // Orientations run from 0 to 7. Unlike a bad region, a bad orientation raises nothing and
    // answers null, so callers have to test the pointer.
    EXPECT_EQ(image->read(Size{10, 10}, PixelPoint{0, 0}, 8), nullptr);
}

TEST_F(TiledImages, ClearColourAndSettings)
{
    RgbGrayModel gray;
    Pixels source = randomPixels(300, 280, kEightBit, 3);
    std::unique_ptr<TiledImage> image = fromPixels(source, gray);
    expectRaises<ImageException>(4, [&] { image->setClearColor(PixelValue(kRgbPixel, 1)); });
    EXPECT_EQ(image->getClearColor()->pixelType, kGrayPixel);
    // Clearing leaves the tiles blank instead of storing zeros in them, which is why the new clear
    // colour further down shows through without a second clear.
    image->clear();
    EXPECT_TRUE(image->isModified());
    EXPECT_EQ(pixelsOf(*image), Pixels(300, 280, 0));
    // Blank tiles read as the clear colour of the moment.
    image->setClearColor(PixelValue(kGrayPixel, 200));
    EXPECT_EQ(pixelsOf(*image), Pixels(300, 280, 200));
    // A model of another pixel type is refused with code 1, while the eight-bit model on the next
    // line is accepted and replaces the gray one.
    expectRaises<ImageException>(1, [&] { image->setDataModel(RgbModel()); });
    image->setDataModel(DataModel(1, kEightBit, 8));
    EXPECT_EQ(image->getDataModel()->colorModelKind(), 0);
    // The answer is not the previous setting. On an ordinary image it follows the argument, but an
    // image built by constructUnlocked answers true even when false is asked for.
    EXPECT_TRUE(image->setUnlockedTileAccess(true));
    EXPECT_FALSE(image->setUnlockedTileAccess(false));
    std::unique_ptr<TiledImage> unlocked(new TiledImage);
    unlocked->constructUnlocked(Size{10, 10}, gray, PixelValue(kGrayPixel), 5);
    EXPECT_TRUE(unlocked->setUnlockedTileAccess(false));
}

// The copy shares every tile until the first store; then each side keeps its own.
TEST_F(TiledImages, CopiesChangeIndependently)
{
    RgbModel rgb;
    Pixels source = randomPixels(300, 200, kThirtyTwoBit, 11);
    std::unique_ptr<TiledImage> original = fromPixels(source, rgb);
    std::unique_ptr<TiledImage> copy(new TiledImage);
    ASSERT_EQ(copy->construct(*original), copy.get());
    EXPECT_FALSE(copy->isModified());
    TiledImage::TileCoordinates first{0, 0};
    // Each lock is released at once. The pointer stays usable for the comparison and the share
    // count because the image itself still holds the tile.
    Tile* shared = original->lockTileForRead(first);
    original->unlockTileForRead(shared);
    Tile* copied = copy->lockTileForRead(first);
    copy->unlockTileForRead(copied);
    EXPECT_EQ(shared, copied);
    // One share for the original and one for the copy; the finished locks add nothing.
    EXPECT_EQ(shared->shareCount(), 2);

    Pixels patch = randomPixels(50, 40, kThirtyTwoBit, 12);
    copy->paste(providerOf(patch, rgb), PixelPoint{100, 100}, false);
    Pixels expectedCopy = source;
    PixloreTest::pasteInto(expectedCopy, patch, 100, 100);
    EXPECT_EQ(differences(pixelsOf(*copy), expectedCopy), 0);
    EXPECT_EQ(differences(pixelsOf(*original), source), 0);
    // The paste wrote into tile (0, 0), so the copy now has a tile of its own there and the first
    // one is back to a single share.
    Tile* own = copy->lockTileForRead(first);
    copy->unlockTileForRead(own);
    EXPECT_NE(own, shared);
    EXPECT_EQ(shared->shareCount(), 1);

    // The other way round, and a copy of a copy.
    std::unique_ptr<TiledImage> second(new TiledImage);
    second->construct(*copy);
    original->paste(providerOf(patch, rgb), PixelPoint{0, 0}, false);
    Pixels expectedOriginal = source;
    PixloreTest::pasteInto(expectedOriginal, patch, 0, 0);
    EXPECT_EQ(differences(pixelsOf(*original), expectedOriginal), 0);
    EXPECT_EQ(differences(pixelsOf(*copy), expectedCopy), 0);
    // Clearing may only give up this image's hold on the tiles. The copy it was made from still
    // reads them.
    second->clear();
    EXPECT_EQ(differences(pixelsOf(*copy), expectedCopy), 0);
    // The copy goes away before the other two are read, which shows that neither depends on the
    // image it shared tiles with.
    copy.reset();
    EXPECT_EQ(pixelsOf(*second), Pixels(300, 200, 0));
    EXPECT_EQ(differences(pixelsOf(*original), expectedOriginal), 0);
}

// A 10 x 10 block at (250, 250) in 256-pixel tiles reaches four tiles.
TEST_F(TiledImages, APasteTouchesTheTilesItCrosses)
{
    RgbGrayModel gray;
    std::unique_ptr<TiledImage> image = blank(600, 600, gray, 9);
    PixloreTest::RecordingReactor reactor;
    image->addReactor(&reactor);
    Pixels block = randomPixels(10, 10, kEightBit, 4);
    image->paste(providerOf(block, gray), PixelPoint{250, 250}, false);
    std::vector<std::pair<int32_t, int32_t>> tiles = reactor.tiles;
    // Neither the order of the notices nor repeats for one tile matter here, so they are sorted
    // and reduced to distinct tiles. The block ends at 250 + 10 - 1 = 259, and 250 / 256 = 0 while
    // 259 / 256 = 1 on both axes.
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    EXPECT_EQ(tiles, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    Pixels expected(600, 600, 9);
    PixloreTest::pasteInto(expected, block, 250, 250);
    EXPECT_EQ(differences(pixelsOf(*image), expected), 0);
    image->removeReactor(&reactor);
    // Emptied after the reactor is removed, so that anything found later could only come from the
    // second paste.
    reactor.tiles.clear();
    image->paste(providerOf(block, gray), PixelPoint{0, 0}, false);
    EXPECT_TRUE(reactor.tiles.empty());
}

// At the edges, across them and wholly outside: only what lies inside is
// written, and nothing outside the grid.
TEST_F(TiledImages, PasteAndBlendAtAndAcrossTheEdges)
{
    RgbModel rgb;
    // The patch is 60 x 40 on a 300 x 200 image. At (299, 199) one pixel lands inside; at (300,
    // 0), (0, 200) and (-60, 0) the patch misses the image by exactly one column or row.
    const PixelPoint origins[] = {{0, 0},     {-30, -20}, {280, 170}, {-50, 100}, {250, 195},
                                  {299, 199}, {300, 0},   {0, 200},   {-60, 0},   {-1000, -1000}};
    Pixels base = randomPixels(300, 200, kThirtyTwoBit, 21);
    Pixels patch = randomPixels(60, 40, kThirtyTwoBit, 22);
    for (const PixelPoint& at : origins) {
        SCOPED_TRACE(testing::Message() << "at " << at.x << ", " << at.y);
        std::unique_ptr<TiledImage> image = fromPixels(base, rgb);
        image->paste(providerOf(patch, rgb), at, false);
        Pixels expected = base;
        PixloreTest::pasteInto(expected, patch, at.x, at.y);
        EXPECT_EQ(differences(pixelsOf(*image), expected), 0);
        // The blend works on the image already pasted, so the expected pixels are carried on from
        // the paste and not started again from the base.
        image->blend(providerOf(patch, rgb), at, 200, false);
        PixloreTest::pasteInto(expected, patch, at.x, at.y,
                               [](uint64_t old, uint64_t add) { return PixloreTest::blended(old, add, 200); });
        EXPECT_EQ(differences(pixelsOf(*image), expected), 0);
    }
}

TEST_F(TiledImages, BlendNeedsRgbAndConversionsMustExist)
{
    RgbGrayModel gray;
    std::unique_ptr<TiledImage> image = blank(20, 20, gray);
    int deleted = 0;
    try {
        // The source counts its deletions in the variable passed here. The count reaches 1
        // although blend raises, so a caller must not delete or reuse a source it has handed over.
        image->blend(providerOf(Pixels(4, 4), gray, &deleted), PixelPoint{0, 0}, 100, false);
        ADD_FAILURE() << "nothing was raised";
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        EXPECT_EQ(raised->getCode(), 3);
        EXPECT_STREQ(raised->getMessage().data(), "TiledImage:blend");
    }
    EXPECT_EQ(deleted, 1);
    // Sixteen-bit gray has no conversion to this image's model, so paste raises code 1. The
    // counter goes on from the blend, hence 2 in total.
    expectRaises<ImageException>(1, [&] {
        image->paste(providerOf(Pixels(4, 4), DataModel(1, kSixteenBit, 16), &deleted), PixelPoint{0, 0}, false);
    });
    EXPECT_EQ(deleted, 2);
    // A gray source on an RGB image is converted.
    std::unique_ptr<TiledImage> colour = blank(4, 1, RgbModel());
    Pixels levels(4, 1);
    levels.values = {0, 10, 128, 255};
    colour->paste(providerOf(levels, gray), PixelPoint{0, 0}, false);
    Pixels got = pixelsOf(*colour);
    // Level 128 is 0x80, repeated in all three channels under a full alpha of 0xFF.
    EXPECT_EQ(got.at(2, 0), 0xFF808080u);
}

// Pixels between runs keep what the tile held.
TEST_F(TiledImages, ASourceWithRunsWritesOnlyItsRuns)
{
    RgbGrayModel gray;
    std::unique_ptr<TiledImage> image = blank(300, 10, gray, 1);
    Pixels patch = randomPixels(280, 3, kEightBit, 8);
    // The pointer is kept only to switch the runs on. After the paste the source belongs to the
    // image and must not be touched.
    PixloreTest::MemoryRows* rows = providerOf(patch, gray);
    rows->runs = true; // pixels 3 and 4 of every row
    // Shifted by -2, source pixels 3 and 4 land in columns 1 and 2 of rows 4 to 6. Everything else
    // has to keep the clear value 1.
    image->paste(rows, PixelPoint{-2, 4}, false);
    Pixels expected(300, 10, 1);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 3; x < 5; ++x)
            expected.at(x - 2, 4 + y) = patch.at(x, y);
    EXPECT_EQ(differences(pixelsOf(*image), expected), 0);
}

// RGB pixels of alpha 0 are left out of a transparent paste, whatever their colour.
TEST_F(TiledImages, TransparentPastesSkipWhatIsTransparent)
{
    RgbModel rgb;
    std::unique_ptr<TiledImage> image = blank(4, 1, rgb, 0xFF112233);
    Pixels patch(4, 1);
    // Only an alpha of exactly 0 is skipped. 0x01020304 has alpha 1 and is copied as it stands,
    // not mixed with what lies beneath.
    patch.values = {0x00FFFFFF, 0x01020304, 0x00000000, 0xFF445566};
    image->paste(providerOf(patch, rgb), PixelPoint{0, 0}, true);
    EXPECT_EQ(pixelsOf(*image).values, (std::vector<uint64_t>{0xFF112233, 0x01020304, 0xFF112233, 0xFF445566}));
    // Without transparency every pixel is taken.
    image->paste(providerOf(patch, rgb), PixelPoint{0, 0}, false);
    EXPECT_EQ(pixelsOf(*image).values, patch.values);
    // A palette whose entry 2 is transparent: its pixels are left out.
    uint32_t entries[4] = {0xFF000000, 0xFF0000FF, 0x0000FF00, 0xFFFF0000};
    RgbPalettzArezi palette(8, 4, entries);
    // Index 3 does not occur in the source, so a skipped pixel is easy to spot: 0, 2, 1, 2 comes
    // out as 0, 3, 1, 3.
    std::unique_ptr<TiledImage> indexed = blank(4, 1, palette, 3);
    Pixels indexes(4, 1);
    indexes.values = {0, 2, 1, 2};
    indexed->paste(providerOf(indexes, palette), PixelPoint{0, 0}, true);
    EXPECT_EQ(pixelsOf(*indexed).values, (std::vector<uint64_t>{0, 3, 1, 3}));
}

TEST_F(TiledImages, TheSecondPasteTurnsRowsIntoColumns)
{
    RgbGrayModel gray;
    Pixels base = randomPixels(200, 300, kEightBit, 31);
    Pixels patch = randomPixels(70, 40, kEightBit, 32); // 40 rows of 70 pixels
    // The turned patch covers 40 columns and 70 rows. The first origin keeps it inside, the second
    // cuts it at the right and bottom, the third at the left and top.
    for (const PixelPoint& at : {PixelPoint{10, 20}, PixelPoint{180, 250}, PixelPoint{-5, -30}}) {
        std::unique_ptr<TiledImage> image = fromPixels(base, gray);
        // Leaving out the transparency flag selects the turning paste, so adding or dropping that
        // argument changes the geometry and not just the treatment of transparent pixels.
        image->paste(providerOf(patch, gray), at);
        // Source row i is column at.x + i, its pixels running up from the bottom.
        Pixels expected = base;
        for (int32_t i = 0; i < patch.height; ++i)
            for (int32_t p = 0; p < patch.width; ++p) {
                // At (10, 20) pixel 0 of a source row lands at y = 20 + 70 - 1 = 89 and pixel 69
                // at y = 20.
                int64_t x = at.x + i, y = int64_t(at.y) + patch.width - 1 - p;
                if (x >= 0 && y >= 0 && x < 200 && y < 300)
                    expected.at(x, y) = patch.at(p, i);
            }
        EXPECT_EQ(differences(pixelsOf(*image), expected), 0);
    }
}

// 150 rows: every second row, then the total; 1000 rows: every eleventh.
TEST_F(TiledImages, ProgressWhileRowsArePasted)
{
    RgbGrayModel gray;
    PixloreTest::RecordingMonitor monitor;
    session->setProgressMonitor(&monitor);
    std::unique_ptr<TiledImage> image = blank(16, 1000, gray);
    image->paste(providerOf(Pixels(16, 150), gray), PixelPoint{0, 0}, false);
    // Reports at 1, 3, up to 149 make 75 calls, and the closing total makes 76. A step of rows /
    // 100 + 1 fits both sizes: 2 for 150 rows, 11 for 1000. The count is asserted because fixed
    // positions are read next.
    ASSERT_EQ(monitor.calls.size(), 76u);
    EXPECT_EQ(monitor.calls[0], std::make_pair(1, 150));
    EXPECT_EQ(monitor.calls[1], std::make_pair(3, 150));
    EXPECT_EQ(monitor.calls[74], std::make_pair(149, 150));
    EXPECT_EQ(monitor.calls.back(), std::make_pair(150, 150));
    monitor.calls.clear();
    image->paste(providerOf(Pixels(16, 1000), gray), PixelPoint{0, 0}, false);
    EXPECT_EQ(monitor.calls[0], std::make_pair(10, 1000));
    EXPECT_EQ(monitor.calls[1], std::make_pair(21, 1000));
    EXPECT_EQ(monitor.calls.back(), std::make_pair(1000, 1000));
    // A false answer stops: the rows after it are not written.
    monitor.calls.clear();
    monitor.stopAt = 3;
    // The earlier pastes left zeros, so ones show which rows were written.
    Pixels ones(16, 150, 1);
    image->paste(providerOf(ones, gray), PixelPoint{0, 0}, false);
    // The third report carries 5 and comes before row 5 is stored, so rows 0 to 4 hold ones and
    // row 5 keeps its zero.
    EXPECT_EQ(monitor.calls.size(), 3u);
    Pixels got = pixelsOf(*image);
    EXPECT_EQ(got.at(0, 4), 1u);
    EXPECT_EQ(got.at(0, 5), 0u);
}

// With a budget below one band the rows are cut chunk by chunk, two at a
// time; the result is the same.
class TiledImagesShortOfMemory : public TiledImages {
protected:
    // Set in the constructor because the test framework runs that before SetUp, so the small
    // budget is already in place when the session is prepared.
    TiledImagesShortOfMemory() { memoryKB = 64; }
};

TEST_F(TiledImagesShortOfMemory, ChunkedBandsGiveTheSamePixels)
{
    for (int32_t dataType : {kEightBit, kThirtyTwoBit}) {
        const DataModel& model = modelOf(dataType);
        // A band of 256 rows of 1500 eight-bit pixels takes 375 KB, far above the budget of 64,
        // and the 32-bit pass needs more still.
        Pixels source = randomPixels(1500, 300, dataType, 41);
        for (int32_t orientation : {0, 2, 4, 7}) {
            SCOPED_TRACE(testing::Message() << "type " << dataType << " orientation " << orientation);
            std::unique_ptr<TiledImage> image = fromPixels(source, model, orientation);
            EXPECT_EQ(differences(pixelsOf(*image), PixloreTest::constructed(source, orientation)), 0);
            Size size = *image->getSize();
            EXPECT_EQ(differences(drain(image->read(size, PixelPoint{0, 0}, (orientation + 4) % 8)), source), 0);
        }
    }
}

// A store that cannot be written leaves every tile as it was.
TEST_F(TiledImages, AFailedStoreChangesNothing)
{
    RgbGrayModel gray;
    Pixels base = randomPixels(256, 256, kEightBit, 51);
    std::unique_ptr<TiledImage> image = fromPixels(base, gray);
    std::unique_ptr<TiledImage> copy(new TiledImage);
    // Copying first makes the tile shared, so the paste cannot store in place and has to obtain a
    // new tile.
    copy->construct(*image);
    {
        // 1 << 16 is 65536 bytes, exactly one 256 x 256 tile of eight-bit pixels. The limit lives
        // only in this block, so the comparisons afterwards run without it.
        PixloreTest::FileSizeLimit limit(1 << 16);
        Pixels patch = randomPixels(100, 100, kEightBit, 52);
        try {
            copy->paste(providerOf(patch, gray), PixelPoint{10, 10}, false);
            ADD_FAILURE() << "nothing was raised";
        } catch (PIXLOREException* raised) {
            CaughtException owned(raised);
            EXPECT_NE(dynamic_cast<FileIOException*>(raised), nullptr);
        }
    }
    // Both images are compared, since a half-finished store could damage the copy or the tile it
    // shares with the original.
    EXPECT_EQ(differences(pixelsOf(*copy), base), 0);
    EXPECT_EQ(differences(pixelsOf(*image), base), 0);
}

TEST_F(TiledImages, TheHandleRegistersItsImage)
{
    std::unique_ptr<TiledImage> image = blank(8, 8, RgbModel());
    // The handle takes the image over through release, so this pointer serves for comparison only
    // and must not be used once the handle is gone.
    TiledImage* raw = image.get();
    {
        Image handle(image.release());
        EXPECT_EQ(session->getImageCount(), 1);
        EXPECT_EQ(session->getImageAt(0), raw);
        EXPECT_GT(raw->getRegistryId(), 0);
        // The load mode cannot be changed while an image is registered; the session refuses with
        // code 0.
        expectRaises<PIXLORESettingsException>(0, [&] { session->setImageLoadMode(2); });
    }
    // Destroying the handle also takes its image out of the session's list.
    EXPECT_EQ(session->getImageCount(), 0);
}
