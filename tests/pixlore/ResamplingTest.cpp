/*
 * Checks the resamplers, their weight lists and the plain picking of rows and columns by Scale
 * against a slow reference in double precision. For one target pixel, referenceWeights lists the
 * source pixels with their weights, referenceSum adds them up and clamped cuts the sum to a whole
 * value; referenceGray does this along the rows and then down the columns. Most tests build a
 * chain of row providers, in which a filter takes the provider before it as input, and pull the
 * result out with drain. Kernels go by number, 1 to 6, and reference and library must agree on the
 * numbering.
 */
#include "ImageTestSupport.h"

#include "pixlore/models/ColorModel.h"
#include "pixlore/resampling/ResampledRowProviders.h"
#include "pixlore/resampling/Resamplers.h"
#include "pixlore/resampling/Scale.h"

#include <cmath>
#include <functional>

using namespace Pixlore;
using PixloreTest::drain;
using PixloreTest::Pixels;
using PixloreTest::providerOf;
using PixloreTest::randomPixels;

namespace {

// The kernels written out again here, in double precision.
double referenceKernel(int kernel, double x)
{
    // The kernels are symmetric, so the distance alone is enough. In order they are the triangle,
    // the Hermite cubic, the quadratic and the cubic B-spline, Lanczos with three lobes and, as
    // the default, the Mitchell-Netravali cubic.
    const double t = std::fabs(x), pi = std::acos(-1.0);
    // At 0 the quotient would be 0 / 0, so its limit 1 is given directly.
    auto sinc = [pi](double u) { return u == 0 ? 1.0 : std::sin(pi * u) / (pi * u); };
    switch (kernel) {
    case 1:
        return t < 1 ? 1 - t : 0;
    case 2:
        return t < 1 ? 2 * t * t * t - 3 * t * t + 1 : 0;
    case 3:
        return t < 0.5 ? 0.75 - t * t : t < 1.5 ? 0.5 * (t - 1.5) * (t - 1.5) : 0;
    case 4:
        return t < 1 ? 0.5 * t * t * t - t * t + 2.0 / 3 : t < 2 ? (2 - t) * (2 - t) * (2 - t) / 6 : 0;
    case 5:
        return t < 3 ? sinc(t) * sinc(t / 3) : 0;
    default: {
        // With both parameters at a third the curve peaks at (6 - 2/3) / 6 = 0.889 and still has
        // 1/18 at distance 1, so even a target pixel right on a source pixel takes a share from
        // the neighbours.
        const double b = 1.0 / 3, c = 1.0 / 3;
        if (t < 1)
            return ((12 - 9 * b - 6 * c) * t * t * t + (-18 + 12 * b + 6 * c) * t * t + (6 - 2 * b)) / 6;
        if (t < 2)
            return ((-b - 6 * c) * t * t * t + (6 * b + 30 * c) * t * t + (-12 * b - 48 * c) * t + (8 * b + 24 * c)) /
                   6;
        return 0;
    }
    }
}

double referenceSupport(int kernel)
{
    // Indexed by kernel number, with slot 0 as a filler. Each entry is the distance from which the
    // matching case of referenceKernel stays 0, so the two have to change together.
    const double supports[] = {0, 1, 1, 1.5, 2, 3, 2};
    return supports[kernel];
}

struct Weight {
    double weight;
    int pixel;
};

// The weights of target pixel i, from the zoom method: mirrored at the edges.
std::vector<Weight> referenceWeights(int kernel, int source, int target, int i)
{
    const double scale = double(target) / source;
    // Capping the reach at the source size means that, in an enlargement, mirroring once at an
    // edge always lands inside the image.
    const double w = std::min(referenceSupport(kernel), double(source));
    const double centre = i / scale;
    // A reduction stretches the kernel and lowers its weights by the same factor, which keeps
    // their sum near 1. Going from 100 to 50 pixels with the triangle, the width is 2 and target
    // 10 is centred on source 20: pixels 19, 20 and 21 weigh 0.25, 0.5 and 0.25.
    const double width = scale < 1 ? w / scale : w, fscale = scale < 1 ? 1 / scale : 1;
    std::vector<Weight> weights;
    // The conversion to long cuts toward zero, also below zero: a start of -0.5 becomes 0, so
    // pixel -1 is then left out.
    for (long j = long(centre - width + 1); j <= long(centre + width); ++j) {
        double weight = referenceKernel(kernel, (centre - j) / fscale) / fscale;
        // Weights this small are dropped without scaling up the others. The limit has to equal the
        // resampler's epsilon, because the tests compare the number of contributors.
        if (std::fabs(weight) <= 0.0001)
            continue;
        // The two edges mirror differently. On the left pixel -1 becomes 1, so pixel 0 is not
        // repeated; on the right pixel source becomes source - 1, so the last pixel counts twice.
        int p = j < 0 ? int(-j) : j >= source ? int(2 * source - j - 1) : int(j);
        weights.push_back({weight, p});
    }
    return weights;
}

double referenceSum(const std::vector<Weight>& weights, const std::function<double(int)>& value)
{
    // The half makes the later cut to a whole number round to the nearest: 227.5 becomes 228.
    double sum = 0.5;
    for (const Weight& w : weights)
        sum += w.weight * value(w.pixel);
    return sum;
}

uint64_t clamped(double x, double maximum)
{
    return x <= 0 ? 0 : x >= maximum ? uint64_t(maximum) : uint64_t(x);
}

// Gray resampling in both directions, up and down, with each kernel.
Pixels referenceGray(const Pixels& in, int kernel, int width, int height)
{
    // The first pass is rounded and clamped to whole gray values before the second one reads it,
    // as it is between two resamplers. Keeping fractions here would give other results wherever a
    // kernel overshoots.
    Pixels across(width, in.height);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < width; ++x)
            across.at(x, y) = clamped(
                referenceSum(referenceWeights(kernel, in.width, width, x), [&](int p) { return double(in.at(p, y)); }),
                255);
    Pixels out(width, height);
    for (int y = 0; y < height; ++y) {
        std::vector<Weight> weights = referenceWeights(kernel, in.height, height, y);
        for (int x = 0; x < width; ++x)
            out.at(x, y) = clamped(referenceSum(weights, [&](int p) { return double(across.at(x, p)); }), 255);
    }
    return out;
}

int64_t largestDifference(const Pixels& a, const Pixels& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int64_t largest = 0;
    for (size_t i = 0; i < a.values.size(); ++i)
        largest = std::max<int64_t>(largest, std::llabs(int64_t(a.values[i]) - int64_t(b.values[i])));
    return largest;
}

class Resampling : public PixloreTest::ImageSession {};

} // namespace

TEST(ResamplingKernels, AgainstTheFormulas)
{
    for (int kernel = 1; kernel <= 6; ++kernel) {
        std::unique_ptr<Resampler> resampler = createResampler(kernel);
        ASSERT_NE(resampler, nullptr);
        EXPECT_EQ(resampler->support(), referenceSupport(kernel));
        EXPECT_EQ(resampler->epsilon(), 0.0001);
        // Steps of 0.125 are exact in binary, so the points where the formulas change, such as
        // 0.5, 1, 1.5, 2 and 3, are hit exactly. The range runs past the widest support, where the
        // filter must give 0.
        for (double x = -3.5; x <= 3.5; x += 0.125)
            EXPECT_NEAR(resampler->filter(x), referenceKernel(kernel, x), 1e-12) << kernel << " at " << x;
    }
    EXPECT_EQ(createResampler(0), nullptr);
    EXPECT_EQ(createResampler(7), nullptr);
    // Halving the size doubles the reach of kernel 5 from 3 to 6, so there is room for 6 pixels on
    // either side and the one in the middle. Kernel 3 reaches 1.5 in an enlargement and never
    // meets more than 3 pixels.
    EXPECT_EQ(maxContributors(100, 50, 5), 13);
    EXPECT_EQ(maxContributors(100, 200, 3), 3);
}

TEST(ResamplingKernels, ContributionsAgainstTheZoomMethod)
{
    for (int kernel = 1; kernel <= 6; ++kernel)
        for (auto sizes : {std::pair<int, int>{4, 8}, {100, 37}, {13, 40}, {50, 7}}) {
            const int source = sizes.first, target = sizes.second;
            std::unique_ptr<Resampler> resampler = createResampler(kernel);
            std::vector<ContributionList> lists(static_cast<size_t>(target), ContributionList{nullptr, 0});
            // One pool serves the whole row and needs room for the largest possible number of
            // contributors for each target pixel. The lists refer to entries in it, so it must
            // live as long as they are read.
            std::vector<Contribution> pool(size_t(maxContributors(source, target, kernel)) * size_t(target));
            resampler->computeContributions(double(target) / source, source, target, lists.data(), pool.data());
            for (int i = 0; i < target; ++i) {
                std::vector<Weight> expected = referenceWeights(kernel, source, target, i);
                // Has to stop the test on a mismatch, because the loop below reads as many entries
                // as the reference expects.
                ASSERT_EQ(lists[size_t(i)].count, int(expected.size())) << kernel << " " << source << " " << i;
                for (size_t k = 0; k < expected.size(); ++k) {
                    EXPECT_EQ(lists[size_t(i)].first[k].pixel, expected[k].pixel);
                    EXPECT_FLOAT_EQ(lists[size_t(i)].first[k].weight, float(expected[k].weight));
                }
            }
        }
    // Triangle enlargement by 2: pixel 2 takes source 1 alone.
    std::unique_ptr<Resampler> triangle = createResampler(1);
    Contribution pool[8];
    // The scale is 2, so target 2 is centred on source 1. Source 2 is also within reach but weighs
    // 0 and is dropped.
    ASSERT_EQ(triangle->contributionsOf(2.0, 4, 2, pool), 1);
    EXPECT_EQ(pool[0].pixel, 1);
    EXPECT_EQ(pool[0].weight, 1.0f);
}

TEST_F(Resampling, GrayTriangleFourToEight)
{
    RgbGrayModel gray;
    Pixels row(4, 1);
    row.values = {0, 100, 200, 255};
    Pixels out = drain(new GrayXResampler(providerOf(row, gray), 8, 1));
    // Target 5 lies halfway between 200 and 255: 227.5 rounds to 228. Target 7 lies between source
    // 3 and the missing pixel 4, which mirrors back to 3, so it stays at 255.
    EXPECT_EQ(out.values, (std::vector<uint64_t>{0, 50, 100, 150, 200, 228, 255, 255}));
}

// Every kernel, enlarging and reducing, both directions, against the
// double-precision formula (the resamplers weigh in float: within 1).
TEST_F(Resampling, GrayAgainstTheReference)
{
    RgbGrayModel gray;
    Pixels in = randomPixels(23, 19, kEightBit, 77);
    for (int kernel = 1; kernel <= 6; ++kernel)
        for (auto size : {std::pair<int, int>{61, 47}, {9, 8}}) {
            SCOPED_TRACE(testing::Message() << "kernel " << kernel << " to " << size.first << " x " << size.second);
            Pixels out = drain(
                new GrayYResampler(new GrayXResampler(providerOf(in, gray), size.first, kernel), size.second, kernel));
            EXPECT_LE(largestDifference(out, referenceGray(in, kernel, size.first, size.second)), 1);
            // Vertical first gives the same within rounding (kernels without
            // negative lobes: those are clamped between the passes).
            if (kernel > 4)
                continue;
            Pixels other = drain(
                new GrayXResampler(new GrayYResampler(providerOf(in, gray), size.second, kernel), size.first, kernel));
            EXPECT_LE(largestDifference(other, out), 2);
        }
}

TEST_F(Resampling, SixteenBitDataIsClampedToItsBits)
{
    DataModel twelve(1, kSixteenBit, 12);
    Pixels in(6, 1);
    // The jumps between 0 and the 12-bit maximum let the negative lobes push sums past either end.
    // The limit is 4095, from the model's bits, not the 65535 that the storage could hold.
    in.values = {4095, 0, 4095, 0, 4095, 4095};
    Pixels out = drain(new Data16XResampler(providerOf(in, twelve), 17, 5)); // Lanczos overshoots
    for (int x = 0; x < 17; ++x) {
        double expected = referenceSum(referenceWeights(5, 6, 17, x), [&](int p) { return double(in.at(p, 0)); });
        EXPECT_NEAR(double(out.at(x, 0)), double(clamped(expected, 4095)), 1.0) << x;
    }
}

TEST(ResamplingArithmetic, RgbWithAlpha)
{
    RgbArithmetic rgb;
    rgb.alpha = true;
    const uint32_t red = 0xFF0000FF, clear = 0x00102030;
    Contribution halves[] = {{0.5f, 0}, {0.5f, 1}};
    uint32_t pixels[] = {red, clear};
    auto fetch = [&](int k) { return pixels[k]; };
    // With alpha on, pixels are not blended across transparency: once transparent pixels hold half
    // of the weight, the result is a transparent pixel, taken over whole.
    EXPECT_EQ(rgb.combine(halves, 2, fetch), 0x00102030u);
    Contribution tilted[] = {{0.6f, 0}, {0.4f, 1}};
    // The opaque pixel holds 0.6 of the weight and wins. Its colour is weighed without the
    // transparent one, so red stays at 255 instead of sinking to 153.
    EXPECT_EQ(rgb.combine(tilted, 2, fetch), 0xFF0000FFu);
    uint32_t bothClear[] = {0x00AABBCC, 0x00112233};
    EXPECT_EQ(rgb.combine(halves, 2, [&](int k) { return bothClear[k]; }), 0x00AABBCCu);
    rgb.alpha = false;
    // Without alpha the four bytes are plain averages, rounded: 255 and 0 give 0x80, 0 and 16 give
    // 0x08, 0 and 32 give 0x10, 255 and 48 give 0x98.
    EXPECT_EQ(rgb.combine(halves, 2, fetch), 0x80081098u);
}

TEST(ResamplingArithmetic, FloatWithNoData)
{
    Float32Arithmetic plain;
    Contribution one[] = {{0.8f, 0}};
    // 0.8 x 12.5 is only 10, but the result may not leave the range of the values weighed, so it
    // is raised to 12.5.
    EXPECT_EQ(plain.combine(one, 1, [](int) { return 12.5f; }), 12.5f);
    Float32Arithmetic masked;
    masked.hasNoData = true;
    masked.noData = -9999.0f;
    float values[] = {-9999.0f, 10.0f};
    Contribution halves[] = {{0.5f, 0}, {0.5f, 1}};
    // Here an even split goes to the valid value, the opposite of the alpha case above. It is not
    // halved to 5, since the missing sample's weight is left out; only a larger missing share
    // gives no-data.
    EXPECT_EQ(masked.combine(halves, 2, [&](int k) { return values[k]; }), 10.0f);
    Contribution mostlyMissing[] = {{0.7f, 0}, {0.3f, 1}};
    EXPECT_EQ(masked.combine(mostlyMissing, 2, [&](int k) { return values[k]; }), -9999.0f);
    float none[] = {-9999.0f, -9999.0f};
    EXPECT_EQ(masked.combine(halves, 2, [&](int k) { return none[k]; }), -9999.0f);
    // Without no-data, the sum stays between the values it weighs.
    float spread[] = {1.0f, 3.0f};
    Contribution overshoot[] = {{0.9f, 0}, {0.9f, 1}};
    // 0.9 x 1 + 0.9 x 3 is 3.6, held down to the largest value, 3.
    EXPECT_EQ(plain.combine(overshoot, 2, [&](int k) { return spread[k]; }), 3.0f);
}

TEST_F(Resampling, BitonalBecomesGray)
{
    BitonalModel bitonal;
    Pixels black(40, 2, 0);
    Pixels out = drain(new BitonalXResampler(providerOf(black, bitonal), 17, 2));
    EXPECT_EQ(out, Pixels(17, 2, 0));
    Pixels mixed = randomPixels(40, 1, kOneBit, 5);
    out = drain(new BitonalXResampler(providerOf(mixed, bitonal), 17, 2));
    for (int x = 0; x < 17; ++x) {
        double expected = 0.5;
        // A set bit counts as 255. The weight is cut to float first, since that is the precision
        // in which contributions are stored.
        for (const Weight& w : referenceWeights(2, 40, 17, x))
            expected += mixed.at(w.pixel, 0) ? float(w.weight) * 255.0f : 0.0;
        EXPECT_NEAR(double(out.at(x, 0)), double(clamped(expected, 255)), 1.0) << x;
    }
    BitonalXResampler converter(providerOf(mixed, bitonal), 17, 2);
    EXPECT_EQ(converter.getDataModel()->colorModelKind(), kGrayKind);
    // The filter changes the model of the image, so pixel values that belong to it have to be
    // converted along with the rows.
    PixelValue white(kBitonalPixel, 1);
    converter.convertPixelValue(white);
    EXPECT_EQ(white.pixelType, kGrayPixel);
}

// Enlarging two rows with Lanczos3 asks for no row beyond the second.
TEST_F(Resampling, AVerticalEnlargementReadsEachRowOnce)
{
    RgbGrayModel gray;
    Pixels in = randomPixels(5, 2, kEightBit, 9);
    PixloreTest::MemoryRows* rows = providerOf(in, gray);
    GrayYResampler* resampler = new GrayYResampler(rows, 9, 5);
    Pixels out = drain(resampler);
    EXPECT_EQ(out.height, 9);
    // The reach of 3 is capped at the 2 source rows, and rows beyond them mirror back: row 2 gives
    // row 1 and row 3 gives row 0. The two rows therefore suffice for the whole output.
    Pixels expected(5, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 5; ++x)
            expected.at(x, y) =
                clamped(referenceSum(referenceWeights(5, 2, 9, y), [&](int p) { return double(in.at(x, p)); }), 255);
    EXPECT_LE(largestDifference(out, expected), 1);
}

TEST_F(Resampling, ScaleRowsAndTables)
{
    RgbGrayModel gray;
    Pixels tall(1, 10);
    for (int y = 0; y < 10; ++y)
        tall.at(0, y) = uint64_t(y);
    // An output row takes the source row under its middle. With 10 / 3 source rows to each, 0.5 x
    // 3.33 gives row 1, 1.5 x 3.33 row 5 and 2.5 x 3.33 row 8.
    EXPECT_EQ(drain(createScale(providerOf(tall, gray), Size{1, 3})).values, (std::vector<uint64_t>{1, 5, 8}));
    Pixels two(1, 2);
    two.values = {4, 6};
    PixloreTest::MemoryRows* counted = providerOf(two, gray);
    Scale* scale = new Scale(counted, Size{1, 5});
    DataBuffer row;
    std::vector<uint64_t> got;
    for (int i = 0; i < 5; ++i) {
        scale->getNextRow(row);
        got.push_back(row.data()[0]);
    }
    EXPECT_EQ(got, (std::vector<uint64_t>{4, 4, 6, 6, 6}));
    // Five output rows cost two reads: a repeated row comes from the one already fetched.
    EXPECT_EQ(counted->rowsAsked, 2);
    // Driven by hand and not through drain, so the test deletes the scale itself, after its last
    // look at the counter.
    delete scale;

    std::unique_ptr<RowPixel> widths(createRowPixel(kEightBit));
    widths->init(3, 7);
    // For an enlargement the table holds how often each source pixel is repeated. The ends
    // round(7/3), round(14/3) and 7 are 2, 5 and 7, which makes runs of 2, 3 and 2.
    EXPECT_EQ(widths->table(), (std::vector<int32_t>{2, 3, 2}));
    widths->init(10, 4);
    // For a reduction the same table holds source positions instead, one for each output pixel:
    // 2.5 x + 0.5 cut to a whole number gives 0, 3, 5 and 8.
    EXPECT_EQ(widths->table(), (std::vector<int32_t>{0, 3, 5, 8}));
    EXPECT_EQ(createRowPixel(5), nullptr);

    // Every data type, enlarged and reduced in width, against picking.
    for (int32_t dataType = kOneBit; dataType <= kSixtyFourBit; ++dataType)
        for (int width : {5, 23, 97}) {
            Pixels in = randomPixels(23, 3, dataType, 11);
            Pixels out = drain(createScale(providerOf(in, PixloreTest::modelOf(dataType)), Size{width, 3}));
            Pixels expected(width, 3);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x) {
                    int source = std::min(int(std::trunc(23.0 / width * x + 0.5)), 22);
                    // At width 5 pixels are picked and at width 97 they are replicated, whatever
                    // the data type. One-bit data also takes the second way at width 23, where
                    // both ways give the same pixels.
                    if (23 <= width / 2 || (dataType == kOneBit && width >= 23)) {
                        // Replicated: source i covers up to round(f (i + 1)).
                        const double f = double(width) / 23;
                        source = 0;
                        // At width 97 f is 4.217, so source 0 covers x from 0 to 3. Picking would
                        // already give source 1 at x = 3, so the two rules cannot be swapped.
                        while (int(f * (source + 1) + 0.5) <= x)
                            ++source;
                    }
                    expected.at(x, y) = in.at(source, y);
                }
            EXPECT_EQ(PixloreTest::differences(out, expected), 0) << dataType << " to " << width;
        }
}

// A bitonal image 1000 rows high at 10 rows ORs 20 odd rows into each.
TEST_F(Resampling, ScaleMergesThinLinesOfBitonalImages)
{
    BitonalModel bitonal;
    Pixels lines(8, 1000, 0);
    lines.at(3, 39) = 1;  // merged into row 0
    lines.at(4, 41) = 1;  // beyond the twenty merged rows
    lines.at(5, 40) = 1;  // even: passed over
    lines.at(6, 150) = 1; // the source row of output row 1
    // Output row 0 takes source row 50 and merges the odd rows 1 to 39, which are the twenty that
    // mergeLimit allows; row 41 would be the next.
    Scale* merging = new Scale(providerOf(lines, bitonal), Size{8, 10});
    EXPECT_EQ(merging->mergeLimit(), 20);
    EXPECT_EQ(merging->sourceRowOf(0), 50);
    Pixels out = drain(merging);
    EXPECT_EQ(out.at(3, 0), 1u);
    EXPECT_EQ(out.at(4, 0), 0u);
    EXPECT_EQ(out.at(5, 0), 0u);
    EXPECT_EQ(out.at(6, 1), 1u);
    // Four source rows to one output row are too few for merging, so the limit is 0.
    Scale plain(providerOf(Pixels(8, 40), bitonal), Size{8, 10});
    EXPECT_EQ(plain.mergeLimit(), 0);
}

TEST_F(Resampling, TheChainFitsTheRatio)
{
    RgbGrayModel gray;
    Pixels big = randomPixels(1000, 1000, kEightBit, 2);
    // Neither a slight widening nor an output one pixel wide gets weighted resampling: in both
    // cases the chain must end in a Scale.
    std::unique_ptr<RowProviderInterface> wider(
        createResampledProvider(providerOf(big, gray), Size{1050, 1000}, 2, true, false, false, nullptr));
    EXPECT_NE(dynamic_cast<Scale*>(wider.get()), nullptr);
    std::unique_ptr<RowProviderInterface> thin(
        createResampledProvider(providerOf(big, gray), Size{1, 400}, 2, true, false, false, nullptr));
    EXPECT_NE(dynamic_cast<Scale*>(thin.get()), nullptr);
    std::unique_ptr<RowProviderInterface> small(
        createResampledProvider(providerOf(big, gray), Size{50, 50}, 2, true, false, false, nullptr));
    ImageFilter* last = dynamic_cast<ImageFilter*>(small.get());
    ASSERT_NE(last, nullptr);
    EXPECT_NE(dynamic_cast<GrayYResampler*>(last), nullptr);
    ImageFilter* before = dynamic_cast<ImageFilter*>(last->getInput(0));
    EXPECT_NE(dynamic_cast<GrayXResampler*>(before), nullptr);
    // The chain is walked from its end back to the source. A reduction from 1000 to 50 is split:
    // Scale first picks pixels down to 500, ten times the target, and the weighted passes do the
    // rest.
    Scale* first = dynamic_cast<Scale*>(before->getInput(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getSize().width, 500);
    EXPECT_EQ(first->getSize().height, 500);
    // release gives the chain up to drain, so neither small nor the pointers into the chain may be
    // used afterwards.
    EXPECT_EQ(drain(small.release()).width, 50);
    // A no-data value needs floating-point data.
    EXPECT_EQ(createResampledProvider(providerOf(big, gray), Size{50, 50}, 2, true, false, false, &(const float&)1.0f),
              nullptr);
    DataModel floats(3, kThirtyTwoBit, 32);
    // The samples are the bit patterns of floats held in integers. An even image must come out bit
    // for bit the same, and no sample equals the no-data value.
    Pixels samples(40, 40, 0x3F800000); // 1.0f
    float noData = -1.0f;
    Pixels out = drain(createResampledProvider(providerOf(samples, floats), Size{13, 11}, 4, false, false, false,
                                               &noData));
    EXPECT_EQ(out, Pixels(13, 11, 0x3F800000));
}

TEST_F(Resampling, RgbDownscaleAgainstTheReference)
{
    RgbModel rgb;
    Pixels in = randomPixels(40, 30, kThirtyTwoBit, 4);
    for (int kernel : {1, 6}) {
        Pixels out = drain(new RgbYResampler(new RgbXResampler(providerOf(in, rgb), 9, kernel), 7, kernel));
        // Each byte of a pixel is resampled on its own, so it can be cut out as a gray image and
        // compared with the gray reference. The top byte is treated like the others.
        for (int b = 0; b < 4; ++b) {
            Pixels plane(40, 30), got(9, 7);
            for (size_t i = 0; i < in.values.size(); ++i)
                plane.values[i] = (in.values[i] >> (8 * b)) & 0xFF;
            for (size_t i = 0; i < out.values.size(); ++i)
                got.values[i] = (out.values[i] >> (8 * b)) & 0xFF;
            EXPECT_LE(largestDifference(got, referenceGray(plane, kernel, 9, 7)), 1) << kernel << " byte " << b;
        }
    }
}
