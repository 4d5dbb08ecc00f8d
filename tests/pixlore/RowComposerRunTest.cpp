// What the row composers of tiled and static images say of the rows they
// deliver: one run of the output width, padded row bytes, the region's size
// (exchanged for column orientations) and the image's model.
#include "ImageTestSupport.h"

#include "pixlore/images/StaticImage.h"
#include "pixlore/images/TiledImage.h"

using namespace Pixlore;
using PixloreTest::Pixels;
using PixloreTest::providerOf;
using PixloreTest::randomPixels;

namespace {

class RowComposerRuns : public PixloreTest::ImageSession {};

} // namespace

TEST_F(RowComposerRuns, OneRunOfTheOutputWidth)
{
    RgbGrayModel gray;
    const Pixels source = randomPixels(40, 30, kEightBit, 9);
    TiledImage tiled;
    ASSERT_EQ(tiled.construct(providerOf(source, gray), 0, kDefaultTileSize), &tiled);
    std::vector<uint8_t> bytes(source.values.begin(), source.values.end());
    StaticImage still;
    ASSERT_EQ(still.construct(bytes.data(), int32_t(bytes.size()), 40, Size{40, 30}, gray), &still);

    // A region of 13 x 21 at (5, 4): rows of 13 pixels (16 bytes), or 21 (24 bytes).
    struct Case {
        int32_t orientation, width, rows, rowBytes;
    } cases[] = {{4, 13, 21, 16}, {7, 13, 21, 16}, {0, 21, 13, 24}, {3, 21, 13, 24}};
    for (ImageRep* image : std::initializer_list<ImageRep*>{&tiled, &still})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (image == &tiled ? "tiled" : "static") << " " << c.orientation);
            std::unique_ptr<RowProviderInterface> rows(image->read(Size{13, 21}, PixelPoint{5, 4}, c.orientation));
            ASSERT_TRUE(rows);
            EXPECT_TRUE(rows->isValid());
            EXPECT_EQ(rows->getDataModel(), image->getDataModel());
            EXPECT_EQ(rows->getSize().width, c.width);
            EXPECT_EQ(rows->getSize().height, c.rows);
            EXPECT_EQ(rows->getRowBytes(), c.rowBytes);
            EXPECT_EQ(rows->getRunCount(), 1);
            EXPECT_FALSE(rows->hasRuns());
            DataBuffer row;
            for (int32_t delivered = 0; delivered < 2; ++delivered) {
                EXPECT_EQ(rows->rowsRemaining(), c.rows - delivered);
                rows->hint();
                int32_t start = -1, length = -1;
                EXPECT_TRUE(rows->getNextRun(start, length));
                EXPECT_EQ(std::vector<int32_t>({start, length}), std::vector<int32_t>({0, c.width}));
                rows->getNextRow(row);
            }
            // The second row of the region, in the orientation.
            const Pixels expected = PixloreTest::readBack(source, 5, 4, 13, 21, c.orientation);
            for (int32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(row.data()[x], expected.at(x, 1)) << x;
        }
}
