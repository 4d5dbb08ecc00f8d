/*
 * Tests how image filters take over row providers, settle their output size and model, and pass
 * rows on to a caller's buffer. A provider is added first, possibly wrapped in a converter, then
 * init fixes the size and model, and only then do the size, model and row length queries answer.
 * Promotion filters do these steps in their constructor, so those tests go straight to reading
 * rows. Providers made with new pass to the filter, which deletes them; one on the stack may only
 * be offered where refusal is expected. The last test covers a codec property and its clone.
 */
#include "PixloreTestSupport.h"
#include "RowProviderFixture.h"

#include "pixlore/codecs/properties/FormatCodecSampleFormatProperty.h"
#include "pixlore/models/ColorConversionFilters.h"
#include "pixlore/models/ColorModel.h"
#include "pixlore/models/ImageFilter.h"
#include "pixlore/models/PromoteDataModel.h"

#include <memory>
#include <typeinfo>

using namespace Pixlore;
using PixloreTest::expectRaises;
using PixloreTest::MemoryRows;
using PixloreTest::randomRows;

namespace {

// The filter base with rows passed through from its first input.
class PassFilter : public ImageFilter {
public:
    // Needs at least one input, since getInput(0) raises on an empty filter.
    void getNextRow(DataBuffer& row) override { getInput(0)->getNextRow(row); }
    int32_t rowsRemaining() override { return getInput(0)->rowsRemaining(); }
};

// The caller owns the result until a filter accepts it; deletions, if given, lets a test count
// destroyed providers and must outlive them.
MemoryRows* grayRows(int32_t width, int count, int* deletions = nullptr)
{
    RgbGrayModel gray;
    return new MemoryRows(gray, width, randomRows(gray, width, count, 3), deletions);
}

TEST(ImageFilterTest, InitialisationRules)
{
    PassFilter filter;
    // The first argument is the expected exception code: 0 for queries before init, 1 for an
    // absent input, which includes init without a model when there is no input to take one from.
    expectRaises<ImageFilterException>(0, [&] { filter.getSize(); });
    expectRaises<ImageFilterException>(0, [&] { filter.getDataModel(); });
    expectRaises<ImageFilterException>(0, [&] { filter.getRowBytes(); });
    expectRaises<ImageFilterException>(1, [&] { filter.init(Size{4, 4}); });
    expectRaises<ImageFilterException>(1, [&] { filter.getInput(0); });
    EXPECT_FALSE(filter.isValid());

    RowProviderInterface* input = grayRows(10, 3);
    EXPECT_TRUE(filter.addInput(input));
    expectRaises<ImageFilterException>(1, [&] { filter.getInput(1); });
    expectRaises<ImageFilterException>(1, [&] { filter.getInput(-1); });
    EXPECT_FALSE(filter.isValid()) << "not initialised";
    // The size differs from the input's 10 by 3 on purpose, to show that the filter reports what
    // init was given, while the model comes from the input.
    filter.init(Size{12, 5});
    EXPECT_EQ(filter.getSize().width, 12);
    EXPECT_EQ(filter.getSize().height, 5);
    EXPECT_EQ(PixloreTest::dynamicType(*filter.getDataModel()), typeid(RgbGrayModel));
    EXPECT_NE(filter.getDataModel(), input->getDataModel()) << "the filter keeps a copy";
    // Twelve one-byte pixels fill 12 bytes; the other 4 are row padding.
    EXPECT_EQ(filter.getRowBytes(), 16);
    EXPECT_TRUE(filter.isValid());
    expectRaises<ImageFilterException>(4, [&] { filter.init(Size{1, 1}); });
    expectRaises<ImageFilterException>(4, [&] { filter.init(Size{1, 1}, RgbModel()); });
    // Spoiling the input after init shows that isValid asks the input again and does not keep an
    // earlier answer. The cast holds because no converter replaced the pointer.
    static_cast<MemoryRows*>(input)->valid = false;
    EXPECT_FALSE(filter.isValid());

    PassFilter two;
    RowProviderInterface* first = grayRows(2, 1);
    RowProviderInterface* second = grayRows(2, 1);
    two.addInput(first);
    two.addInput(second);
    // With two inputs, init without a model raises code 3 even though both are gray; naming the
    // model explicitly resolves it.
    expectRaises<ImageFilterException>(3, [&] { two.init(Size{2, 1}); });
    two.init(Size{2, 1}, BitonalModel());
    EXPECT_EQ(two.getDataModel()->colorModelKind(), 4);
}

TEST(ImageFilterTest, TheFilterOwnsEveryInput)
{
    int deletions = 0;
    {
        // The inner scope destroys the filter before the deletions are counted.
        PassFilter filter;
        RowProviderInterface* none = nullptr;
        EXPECT_FALSE(filter.addInput(none));
        // More inputs than the room the filter starts with.
        for (int i = 0; i < 12; ++i) {
            RowProviderInterface* input = grayRows(3, 1, &deletions);
            EXPECT_TRUE(filter.addInput(input));
        }
        // Twelve and not thirteen: the refused null took no place.
        EXPECT_EQ(filter.inputCount(), 12);
    }
    EXPECT_EQ(deletions, 12);
}

TEST(ImageFilterTest, InputsAreBroughtToTheRequiredModel)
{
    int deletions = 0;
    PassFilter filter;
    RowProviderInterface* gray = grayRows(6, 2, &deletions);
    RowProviderInterface* given = gray;
    // addInput takes the pointer by reference and redirects it to the converter it puts in front,
    // so gray keeps the old address for comparison.
    EXPECT_TRUE(filter.addInput(given, RgbModel()));
    EXPECT_NE(given, gray);
    EXPECT_EQ(PixloreTest::dynamicType(*given), typeid(ConvertGrayTo));
    EXPECT_EQ(filter.getInput(0), given);

    // Refused: nothing is taken, the caller keeps the provider.
    RgbModel rgb;
    // This provider lives on the stack, so a filter that wrongly took it would delete memory that
    // never came from new.
    MemoryRows rgbRows(rgb, 6, randomRows(rgb, 6, 2, 4));
    RowProviderInterface* refused = &rgbRows;
    EXPECT_FALSE(filter.addInput(refused, BitonalModel()));
    EXPECT_EQ(refused, &rgbRows);
    EXPECT_EQ(filter.inputCount(), 1);

    // Once initialised, plain appends convert to the output model too.
    filter.init(Size{6, 2}, RgbGrayModel());
    RowProviderInterface* later = new MemoryRows(rgb, 6, randomRows(rgb, 6, 2, 5), &deletions);
    EXPECT_TRUE(filter.addInput(later));
    EXPECT_EQ(PixloreTest::dynamicType(*later), typeid(RgbToGray));
    RowProviderInterface* notLater = &rgbRows;
    PassFilter bitonalFilter;
    RowProviderInterface* seed = grayRows(6, 2, &deletions);
    bitonalFilter.addInput(seed);
    bitonalFilter.init(Size{6, 2}, BitonalModel());
    // The same refusal as above, this time with the target model taken from init instead of from
    // the call.
    EXPECT_FALSE(bitonalFilter.addInput(notLater));
}

TEST(ImageFilterTest, RunsComeFromTheOnlyInputOfTheSameSize)
{
    MemoryRows* rows = grayRows(8, 4);
    rows->runs = true;
    RowProviderInterface* input = rows;
    PassFilter same;
    same.addInput(input);
    same.init(Size{8, 4});
    int32_t start = 0, length = 0;
    EXPECT_TRUE(same.hasRuns());
    // Both variables start at 0, so 3 and 2 can only have been written through the call to the
    // input.
    EXPECT_TRUE(same.getNextRun(start, length));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(same.getRunCount(), 7);
    same.hint();
    EXPECT_EQ(rows->hints, 1);

    MemoryRows* other = grayRows(8, 4);
    other->runs = true;
    input = other;
    PassFilter scaled;
    scaled.addInput(input);
    // Runs counted in 8 pixel rows would be wrong for rows of 20, so the filter falls back to one
    // run over the full width, from 0 with length 20.
    scaled.init(Size{20, 4}, RgbGrayModel());
    EXPECT_FALSE(scaled.hasRuns());
    EXPECT_TRUE(scaled.getNextRun(start, length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(scaled.getRunCount(), 1);

    PassFilter noInput;
    PixelValue value(6, 9);
    // Without an input there is nothing to convert by: the result is null and the value stays as
    // it was.
    EXPECT_EQ(noInput.convertPixelValue(value), nullptr);
    EXPECT_EQ(value.lowWord, 9u);
}

TEST(PromoteDataModelTest, RgbRowsPassUnderThe24BitModel)
{
    RgbModel rgb;
    auto rows = randomRows(rgb, 9, 3, 6);
    PixloreFilters::PromoteDataModel promote(new MemoryRows(rgb, 9, rows), RgbModel(24));
    EXPECT_TRUE(promote.isValid());
    EXPECT_EQ(promote.getDataModel()->bitsUsedPerPixel(), 24);
    EXPECT_EQ(promote.getSize().width, 9);
    EXPECT_EQ(promote.rowsRemaining(), 3);
    for (const auto& expected : rows) {
        DataBuffer row(promote.getRowBytes());
        promote.getNextRow(row);
        // Compares 9 pixels of 4 bytes, 36 in all, and leaves out any padding behind them.
        EXPECT_EQ(std::vector<uint8_t>(row.data(), row.data() + 36), std::vector<uint8_t>(expected.begin(), expected.begin() + 36));
    }
    EXPECT_EQ(promote.rowsRemaining(), 0);
}

TEST(PromoteDataModelTest, BitonalRowsBecomeGray)
{
    BitonalModel bitonal;
    // Bits are read from the highest down: 0xA5 is 10100101, giving 255, 0, 255, 0, 0, 255, 0,
    // 255, and the top five bits of 0xF8 give the remaining five 255s. The last three bits lie
    // beyond the width of 13.
    std::vector<std::vector<uint8_t>> rows = {{0xA5, 0xF8, 0, 0, 0, 0, 0, 0}};
    PixloreFilters::PromoteDataModel promote(new MemoryRows(bitonal, 13, rows), RgbGrayModel());
    EXPECT_TRUE(promote.isValid());
    EXPECT_EQ(PixloreTest::dynamicType(*promote.getInput(0)), typeid(ConvertBitonalTo));
    DataBuffer row(promote.getRowBytes());
    promote.getNextRow(row);
    const uint8_t expected[13] = {255, 0, 255, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(std::vector<uint8_t>(row.data(), row.data() + 13), std::vector<uint8_t>(expected, expected + 13));
}

TEST(PromoteDataModelTest, RowsThatCannotBePromotedNeverOverrunTheBuffer)
{
    // Gray to bitonal is no promotion: the gray rows pass, longer than the
    // bitonal rows the filter reports, so the buffer is grown for them and
    // the filter tells that its rows are not in its model.
    RgbGrayModel gray;
    auto rows = randomRows(gray, 100, 2, 7);
    MemoryRows* input = new MemoryRows(gray, 100, rows);
    PixloreFilters::PromoteDataModel promote(input, BitonalModel());
    EXPECT_EQ(promote.getDataModel()->colorModelKind(), 4);
    // 100 bitonal pixels need 13 bytes, padded to 16, while the gray rows behind them need 100.
    EXPECT_EQ(promote.getRowBytes(), 16);
    EXPECT_FALSE(promote.isValid());
    DataBuffer row(promote.getRowBytes());
    promote.getNextRow(row);
    EXPECT_EQ(input->shortBuffers, 0);
    // A fatal assertion, so that the comparison below cannot read past the end of a buffer that
    // did not grow.
    ASSERT_GE(row.size(), 100);
    EXPECT_EQ(std::vector<uint8_t>(row.data(), row.data() + 100), std::vector<uint8_t>(rows[0].begin(), rows[0].begin() + 100));

    // Plain data to RGB passes unchanged as well.
    DataModel data(kUnsignedSamples, kSixtyFourBit, 64);
    // Ten 64-bit pixels take 80 bytes, twice the 40 that ten 4-byte RGB pixels need, so this
    // buffer also starts too short.
    MemoryRows* wide = new MemoryRows(data, 10, randomRows(data, 10, 1, 8));
    PixloreFilters::PromoteDataModel fromData(wide, RgbModel(24));
    EXPECT_FALSE(fromData.isValid());
    DataBuffer wideRow(fromData.getRowBytes());
    fromData.getNextRow(wideRow);
    EXPECT_EQ(wide->shortBuffers, 0);

    // A null provider leaves the filter uninitialised: it has no rows, getNextRow must return
    // without touching an input, and getSize raises code 0.
    PixloreFilters::PromoteDataModel nothing(nullptr, RgbModel());
    EXPECT_FALSE(nothing.isValid());
    EXPECT_EQ(nothing.rowsRemaining(), 0);
    nothing.getNextRow(row);
    expectRaises<ImageFilterException>(0, [&] { nothing.getSize(); });
}

TEST(PromoteDataModelTest, PromotedPairs)
{
    // Source and target model kinds; kind 4 is bitonal, as the checks of colorModelKind show.
    const int promoted[][2] = {{2, 1}, {3, 2}, {3, 1}, {4, 3}, {4, 2}, {4, 1}};
    int count = 0;
    for (int source = 0; source < 6; ++source)
        for (int target = 0; target < 6; ++target)
            if (PixloreFilters::PromoteDataModel::isPromotion(source, target)) {
                ++count;
                bool listed = false;
                for (const auto& pair : promoted)
                    listed |= pair[0] == source && pair[1] == target;
                EXPECT_TRUE(listed) << source << " to " << target;
            }
    // The loop rejects any accepted pair that is not listed, and the count rules out a listed pair
    // being missed, so together they pin the exact set among the 36 combinations.
    EXPECT_EQ(count, 6);
}

TEST(SampleFormatPropertyTest, IdTypeAndCopies)
{
    FormatCodecSampleFormatProperty property(kFloatingSamples);
    EXPECT_EQ(property.getId(), 14);
    EXPECT_EQ(property.getValueType(), 9);
    EXPECT_EQ(property.getAccessMode(), -1);
    EXPECT_EQ(property.getStatus(), 1);
    EXPECT_EQ(property.getDefaultSampleFormat(), 3);
    EXPECT_EQ(property.getSampleFormat(), 3);
    // Moves only the current format away from the default, so the clone has to carry both values,
    // 3 and 2, separately.
    property.setSampleFormat(2);
    // The caller owns the clone; the cast then checks that it kept its concrete type.
    std::unique_ptr<FormatCodecPropertyInterface> copy(property.clone());
    auto* typed = dynamic_cast<FormatCodecSampleFormatProperty*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getDefaultSampleFormat(), 3);
    EXPECT_EQ(typed->getSampleFormat(), 2);
    EXPECT_EQ(typed->getId(), 14);
}

} // namespace
