// 16-bit data resampled vertically with the triangle kernel, against values
// worked out by hand from its weights, and the chain chosen for 16-bit data.
#include "ImageTestSupport.h"

#include "pixlore/resampling/ResampledRowProviders.h"
#include "pixlore/resampling/Resamplers.h"
#include "pixlore/resampling/Scale.h"

using namespace Pixlore;
using PixloreTest::drain;
using PixloreTest::Pixels;
using PixloreTest::providerOf;

namespace {

class SixteenBitResampling : public PixloreTest::ImageSession {};

// Columns as pixels: column c of the result holds columns[c], top to bottom.
Pixels fromColumns(const std::vector<std::vector<uint64_t>>& columns)
{
    Pixels pixels(int32_t(columns.size()), int32_t(columns.front().size()));
    for (size_t x = 0; x < columns.size(); ++x)
        for (size_t y = 0; y < columns[x].size(); ++y)
            pixels.at(int64_t(x), int64_t(y)) = columns[x][y];
    return pixels;
}

} // namespace

// Triangle weights: doubling puts output row r at input r / 2 (0.5 and 0.5
// between two rows, the row past the end mirrored back); halving weighs the
// rows around 2r by 0.25, 0.5, 0.25. Each sum is rounded by adding 0.5 and
// truncating, and held to the bits the model uses.
TEST_F(SixteenBitResampling, RowsAgainstTheTriangleWeights)
{
    DataModel sixteen(1, kSixteenBit, 16), twelve(1, kSixteenBit, 12);
    struct Case {
        const char* name;
        const DataModel* model;
        std::vector<std::vector<uint64_t>> in, out;
    } cases[] = {
        {"doubled", &sixteen,
         {{0, 40000, 65535}, {65535, 20000, 0}},
         {{0, 20000, 40000, 52768, 65535, 65535}, {65535, 42768, 20000, 10000, 0, 0}}},
        {"halved", &sixteen, {{100, 300, 1000, 3000}}, {{200, 1325}}},
        // A value beyond 12 bits comes out as the largest 12-bit value.
        {"held to 12 bits", &twelve, {{6000, 0}}, {{4095, 3000, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels in = fromColumns(c.in), expected = fromColumns(c.out);
        std::unique_ptr<Data16YResampler> resampler(
            new Data16YResampler(providerOf(in, *c.model), expected.height, 1));
        EXPECT_EQ(resampler->rowsRemaining(), expected.height);
        EXPECT_EQ(resampler->getSize().width, in.width);
        EXPECT_EQ(drain(resampler.release()), expected);
    }
}

// Unsigned 16-bit data gets the 16-bit resamplers, vertical first when the
// width grows; signed 16-bit data gets none.
TEST_F(SixteenBitResampling, TheChainForSixteenBitData)
{
    DataModel unsignedData(1, kSixteenBit, 16), signedData(2, kSixteenBit, 16);
    const Pixels in = fromColumns({{0, 40000, 60000}, {60000, 40000, 0}, {7, 7, 7}});
    // Three rows to twelve: input row r / 4 between its neighbours.
    std::unique_ptr<RowProviderInterface> taller(
        createResampledProvider(providerOf(in, unsignedData), Size{3, 12}, 1, true, false, false, nullptr));
    ASSERT_NE(dynamic_cast<Data16YResampler*>(taller.get()), nullptr);
    EXPECT_EQ(drain(taller.release()),
              fromColumns({{0, 10000, 20000, 30000, 40000, 45000, 50000, 55000, 60000, 60000, 60000, 60000},
                           {60000, 55000, 50000, 45000, 40000, 30000, 20000, 10000, 0, 0, 0, 0},
                           std::vector<uint64_t>(12, 7)}));

    std::unique_ptr<RowProviderInterface> larger(
        createResampledProvider(providerOf(in, unsignedData), Size{12, 12}, 1, true, false, false, nullptr));
    auto* across = dynamic_cast<Data16XResampler*>(larger.get());
    ASSERT_NE(across, nullptr);
    EXPECT_NE(dynamic_cast<Data16YResampler*>(across->getInput(0)), nullptr);
    EXPECT_EQ(drain(larger.release()).width, 12);

    EXPECT_EQ(createResampledProvider(providerOf(in, signedData), Size{3, 12}, 1, true, false, false, nullptr),
              nullptr);
}
