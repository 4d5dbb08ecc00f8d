/*
 * Exercises images laid directly over a pixel buffer that the test owns. Most tests build a
 * Buffered, put known pixels into it, run one image operation and then read the bytes back without
 * going through the image's own read path. The result is compared with a plain model held in a
 * Pixels, to which the same operation was applied by simple loops. Fixed bytes before and after
 * the buffer reveal writes that leave it. The session from the fixture supplies the progress
 * monitor and the count of registered images.
 */
#include "ImageTestSupport.h"

#include "pixlore/images/Image.h"
#include "pixlore/images/RowComposers.h"
#include "pixlore/images/StaticImage.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <climits>

using namespace Pixlore;
using PixloreTest::differences;
using PixloreTest::drain;
using PixloreTest::expectRaises;
using PixloreTest::Pixels;
using PixloreTest::pixelsOf;
using PixloreTest::providerOf;
using PixloreTest::randomPixels;

namespace {

// An image over a buffer of the test's, with room around it that nothing
// may touch.
class Buffered {
public:
    // Also the value of pixels no test has filled, since the whole allocation starts with it. The
    // test of columns from rows with runs counts on that.
    static constexpr uint8_t kGuard = 0xA5;

    // Allocates stride times height plus a margin at each end: 4 rows of stride 8 give 32 + 2 * 64
    // = 160 bytes. The image is constructed in the body because it needs the address of the
    // finished vector, which must not be resized afterwards.
    Buffered(int32_t width, int32_t height, int32_t stride, const DataModel& model)
        : _bytes(size_t(stride) * size_t(height) + 2 * kMargin, kGuard), _stride(stride), _dataType(model.dataType())
    {
        image.construct(_bytes.data() + kMargin, stride * height, stride, Size{width, height}, model);
    }

    bool guardsIntact() const
    {
        // Each pass checks one byte from the front margin and its mirror from the back one.
        // Padding between the rows is not looked at.
        for (size_t i = 0; i < kMargin; ++i)
            if (_bytes[i] != kGuard || _bytes[_bytes.size() - 1 - i] != kGuard)
                return false;
        return true;
    }
    // The pixels as the buffer holds them, read here.
    Pixels pixels() const
    {
        // Size comes from the image, but the bytes are decoded by pixelAt with the test's own
        // stride, so a fault in the image's reading cannot hide one in its writing.
        Size size = *image.getSize();
        Pixels out(size.width, size.height);
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                out.at(x, y) = PixloreTest::pixelAt(&_bytes[kMargin + size_t(y) * size_t(_stride)], _dataType, x);
        return out;
    }
    void fill(const Pixels& pixels)
    {
        // Packs the pixels in the layout of the data type, then copies row by row because the
        // packed rows and the buffer may differ in stride. The copy is cut at the stride so that a
        // longer packed row cannot run into the next one.
        std::vector<std::vector<uint8_t>> rows = PixloreTest::rowsOf(pixels, _dataType);
        for (int32_t y = 0; y < pixels.height; ++y)
            std::memcpy(&_bytes[kMargin + size_t(y) * size_t(_stride)], rows[size_t(y)].data(),
                        std::min(rows[size_t(y)].size(), size_t(_stride)));
    }
    uint8_t* row(int32_t y) { return &_bytes[kMargin + size_t(y) * size_t(_stride)]; }

    StaticImage image;

private:
    static constexpr size_t kMargin = 64;
    std::vector<uint8_t> _bytes;
    int32_t _stride;
    int32_t _dataType;
};

class StaticImages : public PixloreTest::ImageSession {};

} // namespace

TEST_F(StaticImages, ConstructionChecksTheBuffer)
{
    RgbGrayModel gray;
    BitonalModel bitonal;
    DataModel sixteen(1, kSixteenBit, 16);
    RgbModel rgb;
    static uint8_t pixels[256];
    // The codes tell the refusals apart: 2 for a size that is not positive, 5 for too few bytes, 6
    // for an unfit stride, 7 for no buffer. A null buffer is reported as 7 even though its size is
    // empty too. Nine one-bit pixels need two bytes, so stride 1 fails. Three 16-bit pixels fit in
    // 7 bytes, but 7 is no multiple of 2; likewise 14 holds three 32-bit pixels but is no multiple
    // of 4.
    struct Case {
        void* buffer;
        int32_t bytes;
        int32_t stride;
        Size size;
        const DataModel* model;
        int32_t expected; // -1: accepted
    } cases[] = {
        {pixels, 100, 10, {10, 10}, &gray, -1},
        {pixels, 100, 9, {10, 10}, &gray, 6},
        {pixels, 36, 12, {10, 3}, &gray, -1},
        {pixels, 35, 12, {10, 3}, &gray, 5},
        {pixels, 4, 2, {9, 2}, &bitonal, -1},
        {pixels, 4, 1, {9, 2}, &bitonal, 6},
        {nullptr, 100, 0, {0, 0}, &gray, 7},
        {pixels, 100, 10, {0, 10}, &gray, 2},
        {pixels, 100, 10, {10, -1}, &gray, 2},
        // Wider pixels need whole pixels per row.
        {pixels, 256, 7, {3, 3}, &sixteen, 6},
        {pixels, 256, 14, {3, 3}, &rgb, 6},
        {pixels, 256, 16, {3, 3}, &rgb, -1},
        // Stride times height beyond 32 bits is not small enough.
        {pixels, INT_MAX, 0x40000000, {10, 4}, &gray, 5},
        {pixels, -1, 10, {10, 1}, &gray, 5},
    };
    // In the overflow case 0x40000000 * 4 is 2^32, which would wrap to 0 in 32 bits and pass as
    // small enough; the product has to be compared in a wider type.
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "stride " << test.stride << " bytes " << test.bytes);
        StaticImage image;
        if (test.expected < 0) {
            EXPECT_EQ(image.construct(test.buffer, test.bytes, test.stride, test.size, *test.model), &image);
            EXPECT_TRUE(image.isValid());
            // An accepted image starts with a clear colour of its model's pixel type, without one
            // being set.
            EXPECT_EQ(image.getClearColor()->pixelType, test.model->pixelType());
            continue;
        }
        expectRaises<ImageConstructionException>(test.expected, [&] {
            image.construct(test.buffer, test.bytes, test.stride, test.size, *test.model);
        });
        // A refused construction must leave the image as invalid as it was before.
        EXPECT_FALSE(image.isValid());
    }
}

TEST_F(StaticImages, OperationsAStaticImageDoesNotHave)
{
    Buffered buffered(4, 4, 8, RgbGrayModel());
    StaticImage& image = buffered.image;
    // Construction by size and colour, or from another image, answers with null instead of
    // raising, and the reactor calls below raise code 2.
    EXPECT_EQ(image.construct(Size{4, 4}, RgbGrayModel(), PixelValue(kGrayPixel), 2), nullptr);
    EXPECT_EQ(image.construct(image), nullptr);
    PixloreTest::RecordingReactor reactor;
    expectRaises<ImageException>(2, [&] { image.addReactor(&reactor); });
    expectRaises<ImageException>(2, [&] { image.removeReactor(&reactor); });
    // The colour is RGB while the image is gray, so the pixel type does not match.
    expectRaises<ImageException>(4, [&] { image.setClearColor(PixelValue(kRgbPixel)); });
    expectRaises<ImageException>(1, [&] { image.setDataModel(RgbModel()); });
    // Replacing the model works as long as the pixels keep their layout: one 8-bit channel fits
    // the buffer, the RGB model above does not. The new model's kind shows that the replacement
    // took effect.
    image.setDataModel(DataModel(1, kEightBit, 8));
    EXPECT_EQ(image.getDataModel()->colorModelKind(), 0);
    EXPECT_FALSE(image.setUnlockedTileAccess(true));
    EXPECT_FALSE(image.isModified());
    int32_t rows = 0, columns = 0;
    // The whole image counts as a single tile, so the tile width equals the image width of 4.
    EXPECT_EQ(image.getTileGrid(rows, columns), 1);
    EXPECT_EQ(image.getTileSize().width, 4);
}

TEST_F(StaticImages, ReadsInEachOrientationAndOnlyInside)
{
    for (int32_t dataType : {kOneBit, kEightBit, kSixtyFourBit}) {
        DataModel model(1, dataType, dataTypeBits(dataType));
        // Eight spare bytes per row make a reader that steps by the packed row length, not the
        // stride, return wrong pixels.
        int32_t stride = dataTypeRowBytes(45, dataType) + 8;
        Buffered buffered(45, 30, stride, model);
        Pixels pixels = randomPixels(45, 30, dataType, 61);
        buffered.fill(pixels);
        for (int32_t orientation = 0; orientation < 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << "type " << dataType << " orientation " << orientation);
            // The rectangle spans columns 9 to 41 and rows 11 to 27, inside 45 by 30. Column 9 is
            // not on a byte boundary for one-bit pixels, so those rows have to be shifted while
            // they are read.
            Pixels got = drain(buffered.image.read(Size{33, 17}, PixelPoint{9, 11}, orientation));
            EXPECT_EQ(differences(got, PixloreTest::readBack(pixels, 9, 11, 33, 17, orientation)), 0);
        }
        // Orientations run from 0 to 7. The value 8 does not raise; it gives a provider that has
        // no rows.
        std::unique_ptr<RowProviderInterface> none(buffered.image.read(Size{5, 5}, PixelPoint{0, 0}, 8));
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->rowsRemaining(), 0);
        // Each request leaves the image by a single row or column: 46 columns of 45, row -1, and
        // 31 rows of 30. Opening a context is held to the same bounds as a read.
        expectRaises<ImageException>(0, [&] { buffered.image.read(Size{46, 1}, PixelPoint{0, 0}); });
        expectRaises<ImageException>(0, [&] { buffered.image.read(Size{1, 1}, PixelPoint{0, -1}); });
        expectRaises<ImageException>(0, [&] { buffered.image.createContext(1, Size{1, 31}, PixelPoint{0, 0}, 1); });
    }
}

// Only what lies inside the image is written, and nothing outside its buffer.
TEST_F(StaticImages, PasteAndBlendAtAndAcrossTheEdges)
{
    RgbModel rgb;
    Pixels base = randomPixels(40, 30, kThirtyTwoBit, 71);
    Pixels patch = randomPixels(12, 9, kThirtyTwoBit, 72);
    // With a patch of 12 by 9 on 40 by 30, {35, 25} leaves 5 by 5 pixels inside, {39, 29} a single
    // pixel and {30, -8} only the patch's last row. {-12, 0}, {40, 0} and {0, 30} touch the image
    // without overlapping it, which is where an off-by-one in the clipping would show.
    const PixelPoint origins[] = {{0, 0},  {-5, -4}, {35, 25},   {-12, 0}, {40, 0},
                                  {0, 30}, {39, 29}, {-100, 10}, {30, -8}};
    for (const PixelPoint& at : origins) {
        SCOPED_TRACE(testing::Message() << "at " << at.x << ", " << at.y);
        Buffered buffered(40, 30, 168, rgb);
        buffered.fill(base);
        buffered.image.paste(providerOf(patch, rgb), at, false);
        Pixels expected = base;
        PixloreTest::pasteInto(expected, patch, at.x, at.y);
        EXPECT_EQ(differences(buffered.pixels(), expected), 0);
        // The blend works on the result of the paste, so the model goes on from expected and not
        // from base.
        buffered.image.blend(providerOf(patch, rgb), at, 90, false);
        PixloreTest::pasteInto(expected, patch, at.x, at.y,
                               [](uint64_t old, uint64_t add) { return PixloreTest::blended(old, add, 90); });
        EXPECT_EQ(differences(buffered.pixels(), expected), 0);
        EXPECT_TRUE(buffered.guardsIntact());
    }
}

// Rows delivered straight into the buffer must not bring their padding
// over the pixels beside a narrower source, nor past the last row.
TEST_F(StaticImages, RowsDeliveredInPlaceKeepTheirNeighbours)
{
    RgbGrayModel gray;
    Buffered narrow(20, 4, 24, gray);
    Pixels base = randomPixels(20, 4, kEightBit, 81);
    narrow.fill(base);
    // Three pixels per row against an image of 20, so the rest of each image row has to keep its
    // random values.
    Pixels patch = randomPixels(3, 4, kEightBit, 82);
    narrow.image.paste(providerOf(patch, gray), PixelPoint{0, 0}, false);
    Pixels expected = base;
    PixloreTest::pasteInto(expected, patch, 0, 0);
    EXPECT_EQ(differences(narrow.pixels(), expected), 0);
    // A full-width source goes in place, row after row.
    Buffered full(21, 5, 24, gray);
    // The 21 pixels fill the image's width but not the stride of 24, so the rows still have to be
    // placed by the stride.
    Pixels rows = randomPixels(21, 5, kEightBit, 83);
    full.image.paste(providerOf(rows, gray), PixelPoint{0, 0}, false);
    EXPECT_EQ(differences(full.pixels(), rows), 0);
    EXPECT_TRUE(full.guardsIntact());
    // Pixels outside the runs of a source with runs keep their values.
    Buffered runs(10, 2, 16, gray);
    runs.fill(Pixels(10, 2, 7));
    PixloreTest::MemoryRows* source = providerOf(Pixels(10, 2, 1), gray);
    // The source then offers only its pixels 3 and 4 in each row. Pasted at x = -1 they land in
    // columns 2 and 3, so runs must be moved by the origin as well as clipped.
    source->runs = true;
    runs.image.paste(source, PixelPoint{-1, 0}, false);
    Pixels withRuns(10, 2, 7);
    for (int32_t y = 0; y < 2; ++y)
        withRuns.at(2, y) = withRuns.at(3, y) = 1;
    EXPECT_EQ(differences(runs.pixels(), withRuns), 0);
}

// The paste without a transparency flag turns the source. Pixel p of row i goes to column at.x + i
// and row at.y + width - 1 - p, so each source row becomes a column read from the bottom up. With
// 25 pixels at {3, 5}, pixel 0 of row 0 lands at (3, 29) and pixel 24 at (3, 5).
TEST_F(StaticImages, TheSecondPasteLaysRowsAsColumns)
{
    for (int32_t dataType : {kOneBit, kEightBit, kSixteenBit}) {
        DataModel model(1, dataType, dataTypeBits(dataType));
        Pixels base = randomPixels(30, 40, dataType, 91);
        Pixels patch = randomPixels(25, 12, dataType, 92); // 12 rows of 25
        // The first origin keeps the turned patch, 12 wide and 25 high, fully inside. The second
        // cuts it at the right and bottom, the third at the left and top.
        for (const PixelPoint& at : {PixelPoint{3, 5}, PixelPoint{25, 30}, PixelPoint{-4, -10}}) {
            SCOPED_TRACE(testing::Message() << "type " << dataType << " at " << at.x << ", " << at.y);
            Buffered buffered(30, 40, std::max(32, dataTypeRowBytes(30, dataType)), model);
            buffered.fill(base);
            buffered.image.paste(providerOf(patch, model), at);
            Pixels expected = base;
            for (int32_t i = 0; i < patch.height; ++i)
                for (int32_t p = 0; p < patch.width; ++p) {
                    int64_t x = at.x + i, y = int64_t(at.y) + patch.width - 1 - p;
                    if (x >= 0 && y >= 0 && x < 30 && y < 40)
                        expected.at(x, y) = patch.at(p, i);
                }
            EXPECT_EQ(differences(buffered.pixels(), expected), 0);
            EXPECT_TRUE(buffered.guardsIntact());
        }
    }
}

// With runs, every pixel goes where it goes without runs.
TEST_F(StaticImages, ColumnsFromRowsWithRunsLandWhereTheyWould)
{
    RgbGrayModel gray;
    Buffered buffered(4, 8, 8, gray);
    Pixels patch = randomPixels(8, 2, kEightBit, 93);
    PixloreTest::MemoryRows* source = providerOf(patch, gray);
    source->runs = true; // pixels 3 and 4
    buffered.image.paste(source, PixelPoint{1, 0});
    // Nothing was filled, so pixels outside the two runs must still hold the guard byte. With a
    // width of 8, source pixels 3 and 4 land in rows 4 and 3.
    Pixels expected(4, 8, Buffered::kGuard);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t p = 3; p < 5; ++p)
            expected.at(1 + i, 7 - p) = patch.at(p, i);
    EXPECT_EQ(differences(buffered.pixels(), expected), 0);
}

TEST_F(StaticImages, ClearAndTransparency)
{
    RgbModel rgb;
    Buffered buffered(4, 2, 16, rgb);
    buffered.image.setClearColor(PixelValue(kRgbPixel, 0xFF010203));
    buffered.image.clear();
    EXPECT_EQ(buffered.pixels(), Pixels(4, 2, 0xFF010203));
    Pixels patch(4, 1);
    // The first and third values have alpha 0 and differ only in colour; both must be skipped.
    // Alpha 1 is enough for 0x01020304 to be copied as it stands.
    patch.values = {0x00FFFFFF, 0x01020304, 0x00000000, 0xFF445566};
    buffered.image.paste(providerOf(patch, rgb), PixelPoint{0, 1}, true);
    EXPECT_EQ(buffered.pixels().values, (std::vector<uint64_t>{0xFF010203, 0xFF010203, 0xFF010203, 0xFF010203,
                                                               0xFF010203, 0x01020304, 0xFF010203, 0xFF445566}));
    // A transparent blend leaves alpha-0 pixels out too.
    buffered.image.blend(providerOf(patch, rgb), PixelPoint{0, 0}, 255, true);
    // The blend went to row 0, which still held the clear colour, so skipped pixels show
    // 0xFF010203 again.
    Pixels got = buffered.pixels();
    EXPECT_EQ(got.at(0, 0), 0xFF010203u);
    EXPECT_EQ(got.at(2, 0), 0xFF010203u);
    EXPECT_EQ(got.at(3, 0), PixloreTest::blended(0xFF010203, 0xFF445566, 255));
    // Blending is refused for the gray model with code 3, although pasting into gray images works.
    expectRaises<ImageException>(3, [&] {
        Buffered grayImage(2, 2, 8, RgbGrayModel());
        grayImage.image.blend(providerOf(Pixels(2, 2), RgbGrayModel()), PixelPoint{0, 0}, 10, false);
    });
}

// 150 rows report every second row, 1000 every eleventh; a blend every row.
TEST_F(StaticImages, ProgressCadence)
{
    RgbModel rgb;
    PixloreTest::RecordingMonitor monitor;
    // The monitor belongs to the session; paste and blend find it there, so setting it once covers
    // the calls below.
    session->setProgressMonitor(&monitor);
    Buffered buffered(2, 1000, 8, rgb);
    buffered.image.paste(providerOf(Pixels(2, 150), rgb), PixelPoint{0, 0}, false);
    // Reports carry zero-based row numbers 1, 3, up to 149, which makes 75, and a closing report
    // of 150 out of 150 makes 76.
    ASSERT_EQ(monitor.calls.size(), 76u);
    EXPECT_EQ(monitor.calls[0], std::make_pair(1, 150));
    EXPECT_EQ(monitor.calls[2], std::make_pair(5, 150));
    EXPECT_EQ(monitor.calls[74], std::make_pair(149, 150));
    EXPECT_EQ(monitor.calls[75], std::make_pair(150, 150));
    monitor.calls.clear();
    buffered.image.paste(providerOf(Pixels(2, 1000), rgb), PixelPoint{0, 0}, false);
    EXPECT_EQ(monitor.calls[0], std::make_pair(10, 1000));
    EXPECT_EQ(monitor.calls[1], std::make_pair(21, 1000));
    EXPECT_EQ(monitor.calls[2], std::make_pair(32, 1000));
    EXPECT_EQ(monitor.calls.back(), std::make_pair(1000, 1000));
    monitor.calls.clear();
    buffered.image.blend(providerOf(Pixels(2, 3), rgb), PixelPoint{0, 0}, 10, false);
    EXPECT_EQ(monitor.calls,
              (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    // A false answer stops at once: later rows are not written.
    monitor.calls.clear();
    // The first report comes after row 1 has been stored, so rows 0 and 1 hold the new value while
    // row 2 keeps the 0 of the earlier pastes.
    monitor.stopAt = 1;
    buffered.image.paste(providerOf(Pixels(2, 150, 0xFF), rgb), PixelPoint{0, 0}, false);
    EXPECT_EQ(monitor.calls.size(), 1u);
    EXPECT_EQ(buffered.pixels().at(0, 1), 0xFFu);
    EXPECT_EQ(buffered.pixels().at(0, 2), 0u);
}

TEST_F(StaticImages, TheHandleBuildsAndRegistersAStaticImage)
{
    std::vector<uint8_t> pixels(64);
    {
        Image handle(pixels.data(), 64, 8, Size{8, 8}, RgbGrayModel());
        // Building the handle registers the image with the session, and leaving this block must
        // take it off again.
        ASSERT_EQ(session->getImageCount(), 1);
        ImageRep* image = handle.getRepresentation();
        EXPECT_TRUE(image->isStatic());
        StaticImage other;
        EXPECT_TRUE(image->isSameImage(image));
        EXPECT_FALSE(image->isSameImage(&other));
    }
    EXPECT_EQ(session->getImageCount(), 0);
    // Eight gray pixels do not fit a stride of 4. The count afterwards shows that the failed
    // handle left no entry behind.
    expectRaises<ImageConstructionException>(6, [&] { Image bad(pixels.data(), 64, 4, Size{8, 8}, RgbGrayModel()); });
    EXPECT_EQ(session->getImageCount(), 0);
}
