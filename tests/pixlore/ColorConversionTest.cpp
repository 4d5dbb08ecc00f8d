/*
 * Checks the filters that convert rows between RGB, palette, gray and bitonal pixels, along with
 * the output models they build and their conversion of single pixel values. A table of cases pairs
 * each converter with a source model and a plain reference function for one pixel; one test runs
 * it over rows and another over values. The source models carry uneven alphas, so a wrong entry or
 * a lost alpha shows in the result. Converters own the input they are given, so tests hand over a
 * new MemoryRows and may use its pointer only while the converter lives. The remaining tests cover
 * chains, fixed row layouts and unusable inputs.
 */
#include "PixloreTestSupport.h"
#include "RowProviderFixture.h"

#include "pixlore/models/ColorConversionFilters.h"
#include "pixlore/models/ColorModel.h"

#include <functional>
#include <memory>
#include <typeinfo>

using namespace Pixlore;
using PixloreTest::MemoryRows;
using PixloreTest::pixelAt;
using PixloreTest::randomRows;

namespace {

// The reference: gray from RGB as the plain formula, in double precision.
uint32_t gray(uint64_t word)
{
    // Red is the lowest byte of a word and blue the third. The top byte, alpha, plays no part.
    double r = double(word & 0xFF), g = double((word >> 8) & 0xFF), b = double((word >> 16) & 0xFF);
    // Adding 0.5 before the cut rounds to the nearest level: pure green gives 149.685, which
    // becomes 150.
    return uint32_t(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
}

TEST(LuminanceTest, EveryColourAgainstThePlainFormula)
{
    EXPECT_EQ(luminance(0x00FFFFFFu), 255);
    EXPECT_EQ(luminance(0x00FF0000u), 29);
    EXPECT_EQ(luminance(0x000000FFu), 76);
    EXPECT_EQ(luminance(0x0000FF00u), 150);
    EXPECT_EQ(luminance(0xFF000000u), 0);
    // The red byte is repeated as alpha, so an alpha that leaked into the result would show. The
    // loop stops at the first colour that differs.
    for (uint32_t word = 0; word < (1u << 24); ++word)
        if (luminance(word | (word << 24)) != gray(word))
            FAIL() << std::hex << word;
}

// Models with alphas that tell the entries apart.
std::vector<uint32_t> paletteEntries()
{
    std::vector<uint32_t> entries;
    for (uint32_t i = 0; i < 20; ++i)
        entries.push_back(((i * 37 + 3) & 0xFF) << 24 | (i * 0x0B1D07u & 0xFFFFFFu));
    // Two entries of one gray level, with different alphas.
    entries[4] = 0x33404040u;
    entries[9] = 0x77404040u;
    return entries;
}

RgbPalettzArezi palette()
{
    std::vector<uint32_t> entries = paletteEntries();
    return RgbPalettzArezi(int32_t(entries.size()), entries.data());
}

// What a palette index stands for. Indexes from 20 on have no entry and read as opaque black,
// which matters because gray or index rows hold any byte up to 255.
uint32_t entry(uint64_t index)
{
    std::vector<uint32_t> entries = paletteEntries();
    return index < entries.size() ? entries[index] : 0xFF000000u;
}

// Alphas between 56 and 255 that change from level to level: level 0 gives 255, level 133 gives
// 255 - 399 % 200 = 56 and level 255 gives 90.
uint8_t grayAlpha(int level)
{
    return uint8_t(255 - (level * 3) % 200);
}

RgbGrayModel alphaGray()
{
    RgbGrayModel model;
    for (int level = 0; level < 256; ++level)
        model.setAlpha(level, grayAlpha(level));
    return model;
}

BitonalModel alphaBitonal()
{
    BitonalModel model;
    model.setAlpha(0, 10);
    model.setAlpha(1, 200);
    return model;
}

// The RGB word expected for a level of alphaGray. Level 200 has alpha 255 - 600 % 200 = 255, so it
// becomes 0xFFC8C8C8.
uint32_t grayWord(uint64_t level)
{
    return uint32_t(grayAlpha(int(level))) << 24 | uint32_t(level) * 0x010101u;
}

// Bit 0 is black with alpha 10 and bit 1 white with alpha 200, as set in alphaBitonal.
uint32_t bitonalWord(uint64_t bit)
{
    return bit ? 200u << 24 | 0xFFFFFFu : 10u << 24;
}

// One converter with all that is needed to check it. source and make return new objects that the
// caller must own, and the converter from make takes over its input. outputType is the row layout:
// 0 for one bit, 1 for one byte and 3 for a four-byte word per pixel. The pixel types are 5 for
// bitonal, 6 for gray, 7 for a palette index and 8 for RGB. reference maps one source pixel to the
// output pixel expected for it.
struct ConversionCase {
    const char* name;
    std::function<DataModel*()> source;
    std::function<RowProviderInterface*(RowProviderInterface*)> make;
    int outputType;
    std::function<uint64_t(uint64_t)> reference;
    int sourcePixelType;
    int outputPixelType;
};

// The number passed to a converter names the kind on its open side: 1 for RGB, 2 for palette, 3
// for gray and 4 for bitonal. In a ConvertToX it is the source kind, in a ConvertXTo the target
// kind.
std::vector<ConversionCase> conversionCases()
{
    auto rgb = [] { return new RgbModel(); };
    auto pal = [] { return new RgbPalettzArezi(palette()); };
    auto gry = [] { return new RgbGrayModel(alphaGray()); };
    auto bit = [] { return new BitonalModel(alphaBitonal()); };
    // Gray levels and bits serve directly as indexes, because the palettes built for them hold the
    // matching colour at that index.
    auto same = [](uint64_t v) { return v; };
    // Level 127 still becomes 0 and level 128 becomes 1.
    auto threshold = [](uint64_t v) -> uint64_t { return v >= 128 ? 1 : 0; };
    auto full = [](uint64_t v) -> uint64_t { return v ? 255 : 0; };
    return {
        {"RgbToGray", rgb, [](RowProviderInterface* in) { return new RgbToGray(in); }, 1, gray, 8, 6},
        {"ConvertToRgb palette", pal, [](RowProviderInterface* in) { return new ConvertToRgb(in, 2); }, 3, entry, 7, 8},
        {"ConvertToRgb gray", gry, [](RowProviderInterface* in) { return new ConvertToRgb(in, 3); }, 3, grayWord, 6,
         8},
        {"ConvertToRgb bitonal", bit, [](RowProviderInterface* in) { return new ConvertToRgb(in, 4); }, 3,
         bitonalWord, 5, 8},
        {"ConvertGrayTo RGB", gry, [](RowProviderInterface* in) { return new ConvertGrayTo(in, 1); }, 3, grayWord, 6,
         8},
        {"ConvertGrayTo palette", gry, [](RowProviderInterface* in) { return new ConvertGrayTo(in, 2); }, 1, same, 6,
         7},
        {"ConvertGrayTo bitonal", gry, [](RowProviderInterface* in) { return new ConvertGrayTo(in, 4); }, 0,
         threshold, 6, 5},
        {"ConvertToGray RGB", rgb, [](RowProviderInterface* in) { return new ConvertToGray(in, 1); }, 1, gray, 8, 6},
        {"ConvertToGray palette", pal, [](RowProviderInterface* in) { return new ConvertToGray(in, 2); }, 1,
         [](uint64_t v) -> uint64_t { return gray(entry(v)); }, 7, 6},
        {"ConvertToGray bitonal", bit, [](RowProviderInterface* in) { return new ConvertToGray(in, 4); }, 1, full, 5,
         6},
        {"GrayToBitonal", gry, [](RowProviderInterface* in) { return new GrayToBitonal(in); }, 0, threshold, 6, 5},
        {"ConvertBitonalTo RGB", bit, [](RowProviderInterface* in) { return new ConvertBitonalTo(in, 1); }, 3,
         bitonalWord, 5, 8},
        {"ConvertBitonalTo palette", bit, [](RowProviderInterface* in) { return new ConvertBitonalTo(in, 2); }, 1,
         same, 5, 7},
        {"ConvertBitonalTo gray", bit, [](RowProviderInterface* in) { return new ConvertBitonalTo(in, 3); }, 1, full,
         5, 6},
        {"ConvertPaletteTo RGB", pal, [](RowProviderInterface* in) { return new ConvertPaletteTo(in, 1); }, 3, entry,
         7, 8},
        {"ConvertPaletteTo gray", pal, [](RowProviderInterface* in) { return new ConvertPaletteTo(in, 3); }, 1,
         [](uint64_t v) -> uint64_t { return gray(entry(v)); }, 7, 6},
        {"ConvertToPalette gray", gry, [](RowProviderInterface* in) { return new ConvertToPalette(in, 3); }, 1, same,
         6, 7},
        {"ConvertToPalette bitonal", bit, [](RowProviderInterface* in) { return new ConvertToPalette(in, 4); }, 1,
         same, 5, 7},
    };
}

TEST(ColorConversionTest, EveryConverterPixelByPixel)
{
    for (const ConversionCase& c : conversionCases()) {
        std::unique_ptr<DataModel> source(c.source());
        // For one-bit rows, 8 fills its byte exactly, while 1, 13, 77 and 300 end inside a byte
        // and leave 7, 3, 3 and 4 padding bits.
        for (int32_t width : {1, 8, 13, 77, 300}) {
            SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width));
            const int height = 3;
            auto rows = randomRows(*source, width, height, unsigned(width));
            // The converter takes ownership, but the pointer is kept so that the input's counters
            // can be read while the converter is still in scope.
            MemoryRows* input = new MemoryRows(*source, width, rows);
            std::unique_ptr<RowProviderInterface> converter(c.make(input));
            ASSERT_TRUE(converter->isValid());
            EXPECT_EQ(converter->getSize().width, width);
            EXPECT_EQ(converter->getSize().height, height);
            EXPECT_EQ(converter->getDataModel()->dataType(), c.outputType);
            EXPECT_EQ(converter->getRowBytes(), dataTypeRowBytes(width, c.outputType));
            for (int r = 0; r < height; ++r) {
                EXPECT_EQ(converter->rowsRemaining(), height - r);
                // Exactly the row bytes: nothing may be written beyond them.
                DataBuffer row(converter->getRowBytes());
                converter->getNextRow(row);
                for (int32_t i = 0; i < width; ++i) {
                    // Input and output are read by their own layouts, so a case may go from single
                    // bits to four-byte words and back without code of its own.
                    uint64_t in = pixelAt(rows[size_t(r)].data(), source->dataType(), i);
                    ASSERT_EQ(pixelAt(row.data(), c.outputType, i), c.reference(in)) << "row " << r << " pixel " << i;
                }
                // A bitonal row's last byte holds zero below its last pixel.
                if (c.outputType == 0) {
                    for (int32_t i = width; i % 8; ++i)
                        EXPECT_EQ(pixelAt(row.data(), 0, i), 0u) << "padding bit " << i;
                }
            }
            EXPECT_EQ(converter->rowsRemaining(), 0);
            // A buffer too small for the input's row would have been counted here, so the
            // converter must size its own row buffer by the input.
            EXPECT_EQ(input->shortBuffers, 0);
            // No row beyond the last is asked of the input.
            DataBuffer extra(converter->getRowBytes());
            converter->getNextRow(extra);
            EXPECT_EQ(input->rowsAsked, height);
        }
    }
}

TEST(ColorConversionTest, PixelValuesConvertAsTheRows)
{
    for (const ConversionCase& c : conversionCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DataModel> source(c.source());
        // The cases return the row interface, while single values are converted through
        // ImageFilter. The cast holds only as long as each converter in the table derives from it.
        std::unique_ptr<ImageFilter> converter(
            static_cast<ImageFilter*>(c.make(new MemoryRows(*source, 4, randomRows(*source, 4, 1, 9)))));
        const uint64_t values[] = {0, 1, 127, 128, 200, 255, 0x12345678, 0xFF00FF00};
        for (uint64_t v : values) {
            // The value is cut to what the source type can hold: 0x12345678 stays whole for RGB,
            // becomes 0x78 as gray or index and 0 as a bit.
            uint64_t in = c.sourcePixelType == 8 ? v : c.sourcePixelType == 5 ? (v & 1) : (v & 0xFF);
            PixelValue value(c.sourcePixelType, uint32_t(in));
            // The value is converted in place and its own address is returned, so the old pixel is
            // gone after the call.
            EXPECT_EQ(converter->convertPixelValue(value), &value);
            EXPECT_EQ(value.pixelType, c.outputPixelType);
            // Only the bits that belong to the output type are compared; what a converter leaves
            // above them is not pinned here.
            uint32_t width = c.outputPixelType == 8 ? 0xFFFFFFFFu : c.outputPixelType == 5 ? 1u : 0xFFu;
            EXPECT_EQ(value.lowWord & width, c.reference(in)) << v;
        }
        // A value already in the output's type is left alone.
        PixelValue other(c.outputPixelType, 0xABCDEF12u);
        converter->convertPixelValue(other);
        EXPECT_EQ(other.lowWord, 0xABCDEF12u);
        EXPECT_EQ(other.pixelType, c.outputPixelType);
    }
}

TEST(ColorConversionTest, ValuesConvertAlongTheChain)
{
    // Palette to gray, then gray to bitonal: index 9 is gray 0x40, black.
    RgbPalettzArezi source = palette();
    RowProviderInterface* rows = new MemoryRows(source, 4, randomRows(source, 4, 1, 1));
    // Each filter owns the one inside it, so chain deletes the palette converter and that one its
    // rows.
    GrayToBitonal chain(new ConvertPaletteTo(rows, 3));
    PixelValue index(7, 9);
    // The value enters at the outer filter but has to pass the inner one first: index 9 becomes
    // gray 0x40, and 64 is below 128, so the bit is 0.
    chain.convertPixelValue(index);
    EXPECT_EQ(index.pixelType, 5);
    EXPECT_EQ(index.lowWord & 1, 0u);

    // The clear colour gray 200 is white; bitonal 1 is gray 255 and palette index 1.
    RgbGrayModel plainGray;
    GrayToBitonal toBitonal(new MemoryRows(plainGray, 2, randomRows(plainGray, 2, 1, 1)));
    PixelValue clear(6, 200);
    toBitonal.convertPixelValue(clear);
    EXPECT_EQ(clear.pixelType, 5);
    EXPECT_EQ(clear.lowWord, 1u);
    BitonalModel plainBitonal;
    ConvertBitonalTo toGray(new MemoryRows(plainBitonal, 2, randomRows(plainBitonal, 2, 1, 1)), 3);
    ConvertBitonalTo toPalette(new MemoryRows(plainBitonal, 2, randomRows(plainBitonal, 2, 1, 1)), 2);
    // Two separate values are needed, since each call overwrites the one it is given.
    PixelValue white(5, 1), index1(5, 1);
    toGray.convertPixelValue(white);
    toPalette.convertPixelValue(index1);
    EXPECT_EQ(white.lowWord, 255u);
    EXPECT_EQ(index1.pixelType, 7);
    EXPECT_EQ(index1.lowWord, 1u);
}

TEST(ColorConversionTest, OutputModels)
{
    // Builds a converter over a temporary source. The source model is deleted when the helper
    // returns, so afterwards only the converter's own output model is looked at.
    auto made = [](DataModel* source, std::function<RowProviderInterface*(RowProviderInterface*)> make) {
        std::unique_ptr<DataModel> owned(source);
        return std::unique_ptr<RowProviderInterface>(
            make(new MemoryRows(*source, 3, randomRows(*source, 3, 1, 1))));
    };
    // Gray to RGB keeps alpha only when some level is not opaque.
    RgbGrayModel opaque;
    auto opaqueRgb = made(new RgbGrayModel(opaque), [](RowProviderInterface* in) { return new ConvertGrayTo(in, 1); });
    EXPECT_EQ(opaqueRgb->getDataModel()->bitsUsedPerPixel(), 24);
    RgbGrayModel oneTranslucent;
    // A single level at 254 is enough to turn 24 used bits into 32.
    oneTranslucent.setAlpha(77, 254);
    auto translucentRgb =
        made(new RgbGrayModel(oneTranslucent), [](RowProviderInterface* in) { return new ConvertGrayTo(in, 1); });
    EXPECT_EQ(translucentRgb->getDataModel()->bitsUsedPerPixel(), 32);
    // ConvertToRgb reports 32 bits even for a fully opaque gray source, unlike ConvertGrayTo
    // above.
    EXPECT_EQ(made(new RgbGrayModel(opaque), [](RowProviderInterface* in) { return new ConvertToRgb(in, 3); })
                  ->getDataModel()
                  ->bitsUsedPerPixel(),
              32);

    // Gray to palette: 256 gray entries carrying the gray alphas.
    auto grayPalette = made(new RgbGrayModel(alphaGray()), [](RowProviderInterface* in) { return new ConvertGrayTo(in, 2); });
    auto* entries256 = dynamic_cast<RgbPalettzArezi*>(grayPalette->getDataModel());
    // The cast gives null for a model of another class, so the test has to stop here before using
    // it.
    ASSERT_NE(entries256, nullptr);
    ASSERT_EQ(entries256->getEntryCount(), 256);
    std::vector<uint32_t> words(256);
    entries256->getEntries(0, 256, words.data());
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(words[i], grayWord(i));
    // ConvertToPalette drops the gray alphas: the same source yields opaque entries here, whereas
    // ConvertGrayTo kept them.
    auto opaquePalette = made(new RgbGrayModel(alphaGray()), [](RowProviderInterface* in) { return new ConvertToPalette(in, 3); });
    auto* opaqueEntries = dynamic_cast<RgbPalettzArezi*>(opaquePalette->getDataModel());
    ASSERT_NE(opaqueEntries, nullptr);
    EXPECT_EQ(opaqueEntries->bitsUsedPerPixel(), 8);
    opaqueEntries->getEntries(0, 256, words.data());
    // i stays below 256, so the product fills the three colour bytes without carrying into the
    // alpha.
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(words[i], 0xFF000000u + i * 0x010101u);

    // Gray to bitonal keeps the alphas of levels 0 and 255.
    auto bitonal = made(new RgbGrayModel(alphaGray()), [](RowProviderInterface* in) { return new GrayToBitonal(in); });
    auto* bitonalModel = dynamic_cast<BitonalModel*>(bitonal->getDataModel());
    ASSERT_NE(bitonalModel, nullptr);
    EXPECT_EQ(bitonalModel->alpha(0), grayAlpha(0));
    EXPECT_EQ(bitonalModel->alpha(1), grayAlpha(255));

    // Bitonal to gray and palette.
    for (auto make : std::vector<std::function<RowProviderInterface*(RowProviderInterface*)>>{
             [](RowProviderInterface* in) { return new ConvertBitonalTo(in, 3); },
             [](RowProviderInterface* in) { return new ConvertToGray(in, 4); }}) {
        auto toGray = made(new BitonalModel(alphaBitonal()), make);
        auto* grayModel = dynamic_cast<RgbGrayModel*>(toGray->getDataModel());
        ASSERT_NE(grayModel, nullptr);
        for (int level = 0; level < 256; ++level)
            EXPECT_EQ(grayModel->alpha(level), level == 0 ? 10 : level == 255 ? 200 : 255);
    }
    for (auto make : std::vector<std::function<RowProviderInterface*(RowProviderInterface*)>>{
             [](RowProviderInterface* in) { return new ConvertBitonalTo(in, 2); },
             [](RowProviderInterface* in) { return new ConvertToPalette(in, 4); }}) {
        auto toPalette = made(new BitonalModel(alphaBitonal()), make);
        auto* two = dynamic_cast<RgbPalettzArezi*>(toPalette->getDataModel());
        ASSERT_NE(two, nullptr);
        // One entry for each bit value is enough, and both keep colour and alpha, although the
        // model reports 8 bits for each pixel.
        EXPECT_EQ(two->getEntryCount(), 2);
        EXPECT_EQ(two->bitsUsedPerPixel(), 8);
        uint32_t pair[2];
        two->getEntries(0, 2, pair);
        EXPECT_EQ(pair[0], bitonalWord(0));
        EXPECT_EQ(pair[1], bitonalWord(1));
    }

    // Palette to gray: each level takes the alpha of the last entry mapping to it.
    for (auto make : std::vector<std::function<RowProviderInterface*(RowProviderInterface*)>>{
             [](RowProviderInterface* in) { return new ConvertPaletteTo(in, 3); },
             [](RowProviderInterface* in) { return new ConvertToGray(in, 2); }}) {
        auto toGray = made(new RgbPalettzArezi(palette()), make);
        auto* grayModel = dynamic_cast<RgbGrayModel*>(toGray->getDataModel());
        ASSERT_NE(grayModel, nullptr);
        // Levels that no entry maps to stay opaque. The loop runs in entry order and overwrites,
        // so for level 0x40 the alpha 0x33 of entry 4 gives way to 0x77 of entry 9.
        std::vector<int> expected(256, 255);
        for (uint32_t word : paletteEntries())
            expected[gray(word)] = int(word >> 24);
        for (int level = 0; level < 256; ++level)
            EXPECT_EQ(grayModel->alpha(level), expected[size_t(level)]) << level;
        EXPECT_EQ(grayModel->alpha(0x40), 0x77);
    }
    // Palette to RGB keeps alpha only for a translucent entry below the count.
    std::vector<uint32_t> opaqueEntriesList(5, 0xFF102030u);
    RgbPalettzArezi opaquePaletteModel(5, opaqueEntriesList.data());
    // Index 6 lies past the five counted entries, so this transparent word must not make the
    // output translucent.
    opaquePaletteModel.setEntries(6, 1, std::vector<uint32_t>{0x00000000u}.data());
    EXPECT_EQ(made(new RgbPalettzArezi(opaquePaletteModel), [](RowProviderInterface* in) { return new ConvertPaletteTo(in, 1); })
                  ->getDataModel()
                  ->bitsUsedPerPixel(),
              24);
    EXPECT_EQ(made(new RgbPalettzArezi(palette()), [](RowProviderInterface* in) { return new ConvertPaletteTo(in, 1); })
                  ->getDataModel()
                  ->bitsUsedPerPixel(),
              32);
}

TEST(ColorConversionTest, TheExamplesOfRowLayouts)
{
    BitonalModel bitonal;
    // The row is 8 bytes long although 13 pixels need only two. 0xA5 is 10100101 and 0xF8 starts
    // with five ones, which gives the 13 bytes below, highest bit first.
    ConvertBitonalTo toGray(new MemoryRows(bitonal, 13, {{0xA5, 0xF8, 0, 0, 0, 0, 0, 0}}), 3);
    DataBuffer grayRow(toGray.getRowBytes());
    toGray.getNextRow(grayRow);
    const uint8_t expected[13] = {255, 0, 255, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255};
    // Just the 13 pixels are compared; what follows them in the row is left open.
    EXPECT_EQ(std::vector<uint8_t>(grayRow.data(), grayRow.data() + 13), std::vector<uint8_t>(expected, expected + 13));

    RgbGrayModel gray;
    // Level 200 at pixel 1 sets the second-highest bit, 0x40. In the next byte 128 at pixel 8 sets
    // the highest bit and 127 at pixel 9 sets none, so it is 0x80.
    GrayToBitonal toBitonal(new MemoryRows(gray, 10, {{0, 200, 0, 0, 0, 0, 0, 0, 128, 127, 0, 0, 0, 0, 0, 0}}));
    DataBuffer bitonalRow(toBitonal.getRowBytes());
    toBitonal.getNextRow(bitonalRow);
    EXPECT_EQ(bitonalRow.data()[0], 0x40);
    EXPECT_EQ(bitonalRow.data()[1], 0x80);
}

TEST(ColorConversionTest, UnusableInputsLeaveTheConverterInvalid)
{
    // Raised by each MemoryRows as it is deleted. The inner block ends the converters' lives
    // before the count is read.
    int deletions = 0;
    {
        // An input that cannot be brought to the gray model the converter needs.
        DataModel data(kUnsignedSamples, kEightBit, 8);
        ConvertGrayTo cannot(new MemoryRows(data, 4, randomRows(data, 4, 2, 1), &deletions), 1);
        EXPECT_FALSE(cannot.isValid());
        // The input has two rows, but an invalid converter reports none, and asking it for a row
        // must still return.
        EXPECT_EQ(cannot.rowsRemaining(), 0);
        DataBuffer row(8);
        cannot.getNextRow(row);
        // A kind the converter does not serve, or a source of another model.
        RgbGrayModel gray;
        // Kind 3 is gray itself, which is no target for a converter that starts from gray.
        ConvertGrayTo wrongKind(new MemoryRows(gray, 4, randomRows(gray, 4, 2, 1), &deletions), 3);
        EXPECT_FALSE(wrongKind.isValid());
        ConvertToRgb notPalette(new MemoryRows(gray, 4, randomRows(gray, 4, 2, 1), &deletions), 2);
        EXPECT_FALSE(notPalette.isValid());
        // A missing input makes the converter invalid as well. It adds nothing to the count, so
        // three deletions are expected from four converters.
        ConvertToRgb nothing(nullptr, 3);
        EXPECT_FALSE(nothing.isValid());
    }
    EXPECT_EQ(deletions, 3) << "inputs are owned even when unusable";
}

TEST(ColorConversionTest, ABitonalSourceReadAsBytesStaysInsideItsRows)
{
    // Asked to read gray bytes from one-bit rows, the converter's row buffer
    // still holds a whole row of the bytes it reads.
    BitonalModel bitonal;
    // A row of 100 one-bit pixels takes 13 bytes of pixel data, while reading it as gray takes
    // 100, so a buffer sized by the input alone would be overrun.
    ConvertToRgb wrong(new MemoryRows(bitonal, 100, randomRows(bitonal, 100, 1, 1)), 3);
    // The mismatch is not rejected: the converter counts as valid and delivers a row. The colours
    // in that row are not checked, only that the call completes.
    EXPECT_TRUE(wrong.isValid());
    DataBuffer row(wrong.getRowBytes());
    wrong.getNextRow(row);
}

} // namespace
