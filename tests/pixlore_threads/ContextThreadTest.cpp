/*
 * Runs four writing contexts and one reading context over a single tiled image, then reads the
 * result through a fresh context once all threads have joined.
 */
#include "ImageTestSupport.h"

#include "pixlore/images/ImageContext.h"
#include "pixlore/images/TiledImage.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace Pixlore;

namespace {

class ContextThreads : public PixloreTest::ImageSession {};

} // namespace

// Writers on their own tiles and a reader over all of them, each with its
// own context, at once: every store lands, and the reader's copies follow.
TEST_F(ContextThreads, WritersAndAReaderOverOneImage)
{
    RgbGrayModel gray;
    TiledImage image;
    image.construct(Size{512, 128}, gray, PixelValue(kGrayPixel, 0), 1); // four 128-pixel tiles
    std::atomic<int> done{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&image, &done, t] {
            // The context covers only this writer's tile, so no two writers store to the same
            // pixel.
            std::unique_ptr<ImageContextRep> context(
                image.createContext(kReadWriteAccess, Size{128, 128}, PixelPoint{128 * t, 0}, 1));
            for (int round = 1; round <= 20; ++round) {
                // Touches eight pixels on the tile's diagonal, from (0, 0) to (112, 112) relative
                // to the tile.
                for (int y = 0; y < 128; y += 16)
                    context->setByte(128 * t + y, y, uint8_t(round));
                context->flush();
            }
            ++done;
        });
    std::thread reader([&image, &done] {
        std::unique_ptr<ImageContextRep> context(image.createContext(0, Size{512, 128}, PixelPoint{0, 0}, 2));
        // The reader polls until every writer has counted itself done. It may see the initial 0 or
        // some round's value, so only the upper bound of 20 can be checked.
        while (done.load() < 4)
            for (int t = 0; t < 4; ++t)
                EXPECT_LE(context->getByte(128 * t + 16, 16), 20);
    });
    for (std::thread& writer : writers)
        writer.join();
    reader.join();
    // With the joins done, each pixel must hold the last round's value.
    std::unique_ptr<ImageContextRep> check(image.createContext(0, Size{512, 128}, PixelPoint{0, 0}, 4));
    for (int t = 0; t < 4; ++t)
        for (int y = 0; y < 128; y += 16)
            EXPECT_EQ(check->getByte(128 * t + y, y), 20);
}
