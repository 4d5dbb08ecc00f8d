/*
 * Pins down how pixel formats are described and converted: row and tile sizes derived from a data
 * type code, the fields a colour model reports, the limits of a palette, and the converter that
 * joins two models. The early tests compare plain numbers, partly against a formula worked out
 * independently. The later ones hand MemoryRows to the conversion methods and compare the dynamic
 * type of the provider that comes back. A converter takes over its input, so these tests delete
 * just the provider they end up with. Codes are mostly compared as bare numbers, so renumbering
 * the named constants would fail here.
 */
#include "PixloreTestSupport.h"
#include "RowProviderFixture.h"

#include "pixlore/models/ColorConversionFilters.h"
#include "pixlore/models/ColorModel.h"

#include <memory>
#include <typeinfo>

using namespace Pixlore;
using PixloreTest::MemoryRows;

namespace {

// Indexed by data type code, so the order matters: code 0 packs 1 bit per pixel, code 4 takes 64.
const int kBits[] = {1, 8, 16, 32, 64};

// Rounds twice: bits up to whole bytes, then bytes up to a multiple of 8. For type 0 and width 65
// that is (65 + 7) / 8 = 9 bytes, padded to 16.
TEST(DataTypeTest, RowBytesAreThePixelBitsRoundedUpToEightBytes)
{
    for (int type = 0; type < 5; ++type) {
        // Going up to 300 takes even the 1-bit type past several padding steps, at 64, 128, 192
        // and 256 pixels.
        for (int64_t width = 1; width <= 300; ++width) {
            int64_t bytes = (width * kBits[type] + 7) / 8;
            int64_t padded = (bytes + 7) / 8 * 8;
            ASSERT_EQ(dataTypeRowBytes(int32_t(width), type), padded) << "type " << type << " width " << width;
        }
    }
    EXPECT_EQ(dataTypeRowBytes(1, 0), 8);
    EXPECT_EQ(dataTypeRowBytes(64, 0), 8);
    EXPECT_EQ(dataTypeRowBytes(65, 0), 16);
    EXPECT_EQ(dataTypeRowBytes(3, 1), 8);
    // Three 32-bit pixels take 12 bytes, which pad to 16.
    EXPECT_EQ(dataTypeRowBytes(3, 3), 16);
    EXPECT_EQ(dataTypeRowBytes(1, 4), 8);
    // An unknown type yields 0 bytes here, whereas dataTypeBits falls back to 8 bits for one.
    for (int type : {5, -1, 99})
        EXPECT_EQ(dataTypeRowBytes(1000, type), 0);
}

// Zero stands for both an unusable width and a row too long to describe, so a caller has to treat
// 0 as a refusal rather than as an empty row.
TEST(DataTypeTest, RowsWithoutAPositiveWidthOrBeyondTheRangeHaveNoBytes)
{
    EXPECT_EQ(dataTypeRowBytes(0, 1), 0);
    EXPECT_EQ(dataTypeRowBytes(-100, 0), 0);
    EXPECT_EQ(dataTypeRowBytes(-1, 4), 0);
    // 8 x 2^28 bytes do not fit a row buffer; the product must not wrap.
    EXPECT_EQ(dataTypeRowBytes(1 << 28, 4), 0);
    EXPECT_EQ(dataTypeRowBytes(INT32_MAX, 3), 0);
    // The longest 1-bit row is accepted: 2^31 - 1 bits round up to 2^28 bytes, already a multiple
    // of 8. Adding 7 to this width in 32-bit arithmetic would overflow.
    EXPECT_EQ(dataTypeRowBytes(INT32_MAX, 0), 268435456);
    // This width, 2^31 - 8, is a multiple of 8 and needs no padding. One more 8-bit pixel would
    // pad the row to 2^31 bytes, past the 32-bit range.
    EXPECT_EQ(dataTypeRowBytes(INT32_MAX - 7, 1), INT32_MAX - 7);
}

TEST(DataTypeTest, BitsAndTileEdges)
{
    for (int type = 0; type < 5; ++type)
        EXPECT_EQ(dataTypeBits(type), kBits[type]);
    EXPECT_EQ(dataTypeBits(5), 8);
    EXPECT_EQ(dataTypeBits(-3), 8);
    for (int code = 0; code < 5; ++code) {
        int32_t height = 0, width = 0;
        tileEdgeForCode(code, height, width);
        EXPECT_EQ(height, 64 << code);
        EXPECT_EQ(width, 64 << code);
    }
    for (int code : {-1, 5, 6}) {
        // Distinct starting values show that an unknown code leaves both outputs untouched, so a
        // caller must set them beforehand.
        int32_t height = 7, width = 9;
        tileEdgeForCode(code, height, width);
        EXPECT_EQ(height, 7);
        EXPECT_EQ(width, 9);
    }
}

// Default codes are chosen so that a tile holds either 32 KiB or 64 KiB whatever the pixel size:
// wider pixels get smaller edges.
TEST(DataModelTest, TileCodesFollowTheDataType)
{
    // Supported codes per data type, and the default.
    const struct {
        int type;
        int defaultCode;
        // Indexed by tile code 0 to 6. Codes 5 and 6 are false in each row, in step with the codes
        // for which tileEdgeForCode sets no edge.
        bool supported[7];
    } cases[] = {
        {0, 3, {false, false, false, true, true, false, false}},
        {1, 2, {false, true, true, true, true, false, false}},
        {2, 1, {false, true, true, true, false, false, false}},
        {3, 1, {true, true, true, true, true, false, false}},
        {4, 0, {true, true, true, false, false, false, false}},
    };
    for (const auto& c : cases) {
        DataModel model(kUnsignedSamples, c.type, dataTypeBits(c.type));
        EXPECT_EQ(model.tileSizeCode(), c.defaultCode) << c.type;
        int32_t edge = 0, ignored = 0;
        tileEdgeForCode(model.tileSizeCode(), edge, ignored);
        // For type 0 the default code 3 gives an edge of 512, and 512 x 512 / 8 = 32768 bytes. For
        // type 3 code 1 gives 128, and 128 x 128 x 4 = 65536.
        int64_t tileBytes = int64_t(edge) * edge * kBits[c.type] / 8;
        EXPECT_TRUE(tileBytes == 32768 || tileBytes == 65536) << c.type;
        for (int code = 0; code < 7; ++code)
            EXPECT_EQ(model.isTileSizeSupported(code), c.supported[code]) << c.type << " code " << code;
        EXPECT_FALSE(model.isTileSizeSupported(-1));
    }
    // Code 2 is the default for 8-bit data, but an unknown type does not borrow that support,
    // although its bits and pixel type do fall back to the 8-bit answers.
    EXPECT_FALSE(DataModel(kUnsignedSamples, 7, 8).isTileSizeSupported(2));
}

TEST(DataModelTest, ConstructorsFieldsAndPixelTypes)
{
    // The bits used are kept as given, while the bits per sample follow from the data type: 12
    // significant bits inside 16-bit samples.
    DataModel plain(kSignedSamples, kSixteenBit, 12);
    EXPECT_EQ(plain.colorModelKind(), 0);
    EXPECT_EQ(plain.sampleFormat(), 2);
    EXPECT_EQ(plain.dataType(), 2);
    EXPECT_EQ(plain.bitsUsedPerPixel(), 12);
    EXPECT_EQ(plain.bitsPerSample(), 16);
    EXPECT_EQ(plain.pixelType(), 2);
    EXPECT_TRUE(plain.hasDataType(2));
    EXPECT_FALSE(plain.hasDataType(1));

    // Built from a kind, the model is given no bit count and takes the full width of its data
    // type, here 64.
    DataModel byKind(kGrayKind, kFloatingSamples, kSixtyFourBit);
    EXPECT_EQ(byKind.colorModelKind(), 3);
    EXPECT_EQ(byKind.bitsUsedPerPixel(), 64);
    EXPECT_EQ(byKind.bitsPerSample(), 64);
    EXPECT_EQ(byKind.pixelType(), 4);

    for (int type : {0, 2, 3, 4})
        EXPECT_EQ(DataModel(kUnsignedSamples, type, 1).pixelType(), type);
    // Type 1 maps to itself; the unknown codes 5 and -2 share its answer as the fallback.
    for (int type : {1, 5, -2})
        EXPECT_EQ(DataModel(kUnsignedSamples, type, 1).pixelType(), 1);

    std::unique_ptr<DataModel> copy(byKind.clone());
    EXPECT_EQ(PixloreTest::dynamicType(*copy), typeid(DataModel));
    EXPECT_EQ(copy->colorModelKind(), 3);
    EXPECT_EQ(copy->sampleFormat(), 3);
    EXPECT_EQ(copy->dataType(), 4);
    EXPECT_EQ(copy->bitsUsedPerPixel(), 64);
}

// Equality rests on the kind, the data type and the bits used, and each unequal pair below differs
// in just one of them. Models that differ in signedness alone therefore count as the same format.
TEST(DataModelTest, EqualityIgnoresTheSampleFormat)
{
    EXPECT_TRUE(DataModel(kUnsignedSamples, 2, 16) == DataModel(kFloatingSamples, 2, 16));
    EXPECT_FALSE(DataModel(kUnsignedSamples, 2, 16) != DataModel(kSignedSamples, 2, 16));
    EXPECT_TRUE(DataModel(kUnsignedSamples, 2, 16) != DataModel(kUnsignedSamples, 2, 12));
    EXPECT_TRUE(DataModel(kUnsignedSamples, 2, 16) != DataModel(kUnsignedSamples, 3, 16));
    EXPECT_TRUE(DataModel(kGrayKind, kUnsignedSamples, 1) != DataModel(kUnsignedSamples, 1, 8));
    EXPECT_TRUE(RgbModel(24) != RgbModel(32));
    // The class does not matter here: a base DataModel equals an RgbModel once kind, data type and
    // 32 bits agree. Palettes are stricter.
    EXPECT_TRUE(DataModel(kRgbKind, kUnsignedSamples, 3) == RgbModel());
}

// A count other than 24, such as 16 or 0, becomes 32 instead of being refused.
TEST(ColorModelTest, RgbKeepsOnly24Or32Bits)
{
    EXPECT_EQ(RgbModel().bitsUsedPerPixel(), 32);
    EXPECT_EQ(RgbModel(16).bitsUsedPerPixel(), 32);
    EXPECT_EQ(RgbModel(24).bitsUsedPerPixel(), 24);
    EXPECT_EQ(RgbModel(0).bitsUsedPerPixel(), 32);
    RgbModel rgb(24);
    EXPECT_EQ(rgb.colorModelKind(), 1);
    EXPECT_EQ(rgb.pixelType(), 8);
    EXPECT_EQ(rgb.dataType(), 3);
    EXPECT_EQ(rgb.sampleFormat(), 1);
    std::unique_ptr<RgbModel> copy(rgb.clone());
    EXPECT_EQ(PixloreTest::dynamicType(*copy), typeid(RgbModel));
    EXPECT_EQ(copy->bitsUsedPerPixel(), 24);
    // Whatever kind it is built with, an RGB model answers kind 1.
    EXPECT_EQ(RgbModel(kGrayKind, kEightBit).colorModelKind(), 1);
}

TEST(ColorModelTest, GrayAndBitonalAlphas)
{
    RgbGrayModel gray;
    EXPECT_EQ(gray.colorModelKind(), 3);
    EXPECT_EQ(gray.pixelType(), 6);
    EXPECT_EQ(gray.dataType(), 1);
    EXPECT_EQ(gray.bitsUsedPerPixel(), 8);
    for (int level = 0; level < 256; ++level)
        EXPECT_EQ(gray.alpha(level), 255);
    gray.setAlpha(7, 3);
    gray.setAlpha(256 + 9, 4); // levels are taken modulo 256
    EXPECT_EQ(gray.alpha(7), 3);
    EXPECT_EQ(gray.alpha(9), 4);
    EXPECT_EQ(gray.alpha(256 + 7), 3);
    std::unique_ptr<RgbGrayModel> grayCopy(gray.clone());
    EXPECT_EQ(PixloreTest::dynamicType(*grayCopy), typeid(RgbGrayModel));
    // Alphas belong to the model's state, so clone has to carry them along with the fields.
    EXPECT_EQ(grayCopy->alpha(7), 3);
    EXPECT_EQ(grayCopy->alpha(9), 4);

    BitonalModel bitonal;
    EXPECT_EQ(bitonal.colorModelKind(), 4);
    EXPECT_EQ(bitonal.pixelType(), 5);
    EXPECT_EQ(bitonal.dataType(), 0);
    EXPECT_EQ(bitonal.bitsUsedPerPixel(), 1);
    bitonal.setAlpha(0, 10);
    bitonal.setAlpha(1, 20);
    // Bitonal has two levels and does not wrap as gray does. Were 2 taken modulo 2, it would
    // overwrite level 0; instead the copy below still has 10 there and answers 255 for level 2.
    bitonal.setAlpha(2, 30);
    std::unique_ptr<BitonalModel> bitonalCopy(bitonal.clone());
    EXPECT_EQ(PixloreTest::dynamicType(*bitonalCopy), typeid(BitonalModel));
    EXPECT_EQ(bitonalCopy->alpha(0), 10);
    EXPECT_EQ(bitonalCopy->alpha(1), 20);
    EXPECT_EQ(bitonalCopy->alpha(2), 255);
}

// Sizing the buffer from the palette's own count keeps the request within the range that
// getEntries accepts.
std::vector<uint32_t> entriesFrom(const RgbPalettzArezi& palette)
{
    std::vector<uint32_t> entries(size_t(palette.getEntryCount()));
    palette.getEntries(0, palette.getEntryCount(), entries.data());
    return entries;
}

// Makes entries whose value depends on their position, in alpha as well as colour: entry 3 is
// 0x33030609. The factor stops at 14 so that the carry from the colour part of high entries cannot
// overflow 32 bits.
std::vector<uint32_t> numbered(size_t count)
{
    std::vector<uint32_t> entries(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = 0x11000000u * uint32_t(i % 15) + uint32_t(i * 0x010203);
    return entries;
}

// Counts are forced into 2 to 256, and without an explicit bit count the bits used follow from the
// count: 2 for two entries, 8 for sixteen.
TEST(PaletteTest, ConstructorsLimitTheCount)
{
    RgbPalettzArezi blank(16);
    EXPECT_EQ(blank.getEntryCount(), 16);
    EXPECT_EQ(blank.bitsUsedPerPixel(), 8);
    EXPECT_EQ(entriesFrom(blank), std::vector<uint32_t>(16, 0xFF000000u));
    EXPECT_EQ(RgbPalettzArezi(400).getEntryCount(), 256);
    RgbPalettzArezi tiny(1);
    EXPECT_EQ(tiny.getEntryCount(), 2);
    EXPECT_EQ(tiny.bitsUsedPerPixel(), 2);
    EXPECT_EQ(tiny.colorModelKind(), 2);
    EXPECT_EQ(tiny.pixelType(), 7);
    EXPECT_EQ(tiny.dataType(), 1);

    std::vector<uint32_t> entries = numbered(300);
    // One entry is given but two are kept, so the second has to come from a default, the opaque
    // gray 0xFF808080.
    RgbPalettzArezi single(1, entries.data());
    EXPECT_EQ(single.getEntryCount(), 2);
    EXPECT_EQ(single.bitsUsedPerPixel(), 2);
    EXPECT_EQ(entriesFrom(single), (std::vector<uint32_t>{entries[0], 0xFF808080u}));
    RgbPalettzArezi many(300, entries.data());
    EXPECT_EQ(many.getEntryCount(), 256);
    EXPECT_EQ(many.bitsUsedPerPixel(), 8);
    EXPECT_EQ(entriesFrom(many), std::vector<uint32_t>(entries.begin(), entries.begin() + 256));

    // Four bits address 2^4 = 16 entries, so 40 are cut to 16; the 5 offered next fit and stay 5.
    RgbPalettzArezi fourBits(4, 40, entries.data());
    EXPECT_EQ(fourBits.getEntryCount(), 16);
    EXPECT_EQ(fourBits.bitsUsedPerPixel(), 4);
    RgbPalettzArezi fewer(4, 5, entries.data());
    EXPECT_EQ(fewer.getEntryCount(), 5);
    EXPECT_EQ(fewer.alpha(3), entries[3] >> 24);
    // Twelve bits could address 4096 entries, yet 256 remains the ceiling. The bit count is still
    // reported as given.
    RgbPalettzArezi wide(12, 300, entries.data());
    EXPECT_EQ(wide.getEntryCount(), 256);
    EXPECT_EQ(wide.bitsUsedPerPixel(), 12);

    std::unique_ptr<RgbPalettzArezi> copy(fewer.clone());
    EXPECT_EQ(PixloreTest::dynamicType(*copy), typeid(RgbPalettzArezi));
    EXPECT_EQ(copy->bitsUsedPerPixel(), 4);
    EXPECT_EQ(entriesFrom(*copy), entriesFrom(fewer));
}

TEST(PaletteTest, NoEntryIsReadBeyondTheCountGiven)
{
    // A count of 0 (from a damaged file) must not read a first entry.
    RgbPalettzArezi none(0, nullptr);
    EXPECT_EQ(entriesFrom(none), (std::vector<uint32_t>{0xFF000000u, 0xFF808080u}));
    RgbPalettzArezi negative(8, -5, nullptr);
    EXPECT_EQ(negative.getEntryCount(), 2);
    // A null pointer with a positive count gives the same opaque black entries as the constructor
    // without entries.
    RgbPalettzArezi nullEntries(9, nullptr);
    EXPECT_EQ(entriesFrom(nullEntries), std::vector<uint32_t>(9, 0xFF000000u));
    // Zero bits address 2^0 = 1 entry, and this limit wins over the usual minimum of two.
    RgbPalettzArezi noBits(0, 10, numbered(10).data());
    EXPECT_EQ(noBits.getEntryCount(), 1);
}

// Runs the body and expects it to raise a palette exception with code 0 and the given message.
// Exceptions are thrown as pointers, so the handler is responsible for the object and gives it to
// CaughtException before checking anything.
template <class Body>
void expectPaletteRefusal(const char* message, Body body)
{
    try {
        body();
        ADD_FAILURE() << "nothing was raised";
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        EXPECT_NE(dynamic_cast<RgbPalettzAreziException*>(raised), nullptr);
        EXPECT_EQ(raised->getCode(), 0);
        EXPECT_STREQ(raised->getMessage().data(), message);
    }
}

// Writes and reads have different limits: a write may reach as far as the bits used can address, a
// read only as far as the entry count.
TEST(PaletteTest, EntryAccessStaysWithinItsLimits)
{
    std::vector<uint32_t> entries = numbered(16);
    RgbPalettzArezi palette(8, 16, entries.data());
    std::vector<uint32_t> written = numbered(7);
    for (uint32_t& entry : written)
        entry ^= 0x00ABCDEFu;
    // 250 + 6 = 256 just reaches the 8-bit limit. Writing past the 16 counted entries is allowed
    // but does not raise the count.
    palette.setEntries(250, 6, written.data());
    EXPECT_EQ(palette.getEntryCount(), 16);
    expectPaletteRefusal("Attempt to set invalid palette entries",
                         [&] { palette.setEntries(250, 7, written.data()); });
    expectPaletteRefusal("Attempt to set invalid palette entries",
                         [&] { palette.setEntries(-1, 2, written.data()); });
    // INT32_MAX + 2 would wrap to a negative number in 32 bits, so a plain check of the sum
    // against the limit could let it through.
    expectPaletteRefusal("Attempt to set invalid palette entries",
                         [&] { palette.setEntries(INT32_MAX, 2, written.data()); });
    expectPaletteRefusal("Attempt to set invalid palette entries", [&] { palette.setEntries(0, -1, written.data()); });

    std::vector<uint32_t> read(7, 0x12345678u);
    expectPaletteRefusal("Attempt to get invalid palette entries", [&] { palette.getEntries(10, 7, read.data()); });
    expectPaletteRefusal("Attempt to get invalid palette entries", [&] { palette.getEntries(-1, 1, read.data()); });
    EXPECT_EQ(read, std::vector<uint32_t>(7, 0x12345678u)) << "a refused read copies nothing";
    palette.getEntries(10, 6, read.data());
    EXPECT_EQ(std::vector<uint32_t>(read.begin(), read.begin() + 6),
              std::vector<uint32_t>(entries.begin() + 10, entries.end()));

    // Two bits used allow four entries.
    RgbPalettzArezi small(2, 3, entries.data());
    // 1 + 3 = 4 fits, while 2 + 3 = 5 below does not. The count stays 3, so the third written
    // entry lies beyond it and does not appear in the final comparison.
    small.setEntries(1, 3, written.data());
    expectPaletteRefusal("Attempt to set invalid palette entries", [&] { small.setEntries(2, 3, written.data()); });
    EXPECT_EQ(entriesFrom(small), (std::vector<uint32_t>{entries[0], written[0], written[1]}));
}

TEST(PaletteTest, EqualityComparesColoursButNotAlphas)
{
    std::vector<uint32_t> entries = numbered(20);
    std::vector<uint32_t> otherAlphas = entries;
    // The mask touches the top byte alone, which leaves the colours equal.
    for (uint32_t& entry : otherAlphas)
        entry ^= 0x5A000000u;
    RgbPalettzArezi palette(20, entries.data());
    EXPECT_TRUE(palette == RgbPalettzArezi(20, otherAlphas.data()));
    std::vector<uint32_t> otherColour = entries;
    // Flipping one bit in the last entry shows that the comparison runs through the whole count.
    otherColour[19] ^= 0x00010000u;
    EXPECT_TRUE(palette != RgbPalettzArezi(20, otherColour.data()));
    EXPECT_TRUE(palette != RgbPalettzArezi(19, entries.data()));
    // Seven bits still allow 20 entries, so the bits used are what makes this palette differ.
    EXPECT_TRUE(palette != RgbPalettzArezi(7, 20, entries.data()));
    // Only another palette can equal a palette.
    EXPECT_FALSE(palette == DataModel(kPaletteKind, kUnsignedSamples, kEightBit));
    EXPECT_FALSE(palette == RgbGrayModel());
}

// Which kinds each colour model converts to and from, and what it makes.
TEST(ColorModelTest, ConversionCapabilities)
{
    std::vector<std::unique_ptr<DataModel>> models;
    models.emplace_back(new RgbModel());
    models.emplace_back(new RgbPalettzArezi(16));
    models.emplace_back(new RgbGrayModel());
    models.emplace_back(new BitonalModel());
    // Rows: the model (kind 1 to 4); columns: the other kind 1 to 4.
    const bool to[4][4] = {{1, 0, 1, 0}, {1, 0, 1, 0}, {1, 1, 0, 1}, {1, 1, 1, 0}};
    // This table is the one above with rows and columns swapped: gray to palette, to[2][1], and
    // palette from gray, from[1][2], are both 1. A new conversion has to be entered in both. On
    // the diagonal, RGB alone accepts its own kind.
    const bool from[4][4] = {{1, 1, 1, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 0}};
    for (int m = 0; m < 4; ++m) {
        const ColorModelInterface* model = colorModelView(models[size_t(m)].get());
        ASSERT_NE(model, nullptr);
        for (int o = 0; o < 4; ++o) {
            const ColorModelInterface* other = colorModelView(models[size_t(o)].get());
            EXPECT_EQ(model->canConvertTo(*other), to[m][o]) << m + 1 << " to " << o + 1;
            EXPECT_EQ(model->canConvertFrom(*other), from[m][o]) << m + 1 << " from " << o + 1;
        }
    }
    // A null view means that there is no colour model to ask, either because the pointer is null
    // or because the data is plain. Callers must test for it before converting.
    EXPECT_EQ(colorModelView(nullptr), nullptr);
    DataModel plain(kUnsignedSamples, kEightBit, 8);
    EXPECT_EQ(colorModelView(&plain), nullptr);
}

// model.createConverterTo(other) when to is set, else model.createConverterFrom(other).
struct ConverterCase {
    // Both pointers are borrowed from locals of the test and are not deleted through the table.
    DataModel* model;
    DataModel* other;
    const std::type_info* converter; // null: the input comes back unchanged
    bool to;
};

// An unsupported pair hands back the input just as an identical pair does: RGB to palette returns
// it unconverted. The result alone does not tell success, so canConvertTo or canConvertFrom has to
// be asked first.
TEST(ColorModelTest, CreateOperationsMakeTheirConverters)
{
    RgbModel rgb;
    RgbPalettzArezi palette(16);
    RgbGrayModel gray;
    BitonalModel bitonal;
    const ConverterCase cases[] = {
        {&rgb, &gray, &typeid(RgbToGray), true},
        {&rgb, &rgb, nullptr, true},
        {&rgb, &palette, nullptr, true},
        {&rgb, &palette, &typeid(ConvertToRgb), false},
        {&rgb, &gray, &typeid(ConvertToRgb), false},
        {&rgb, &bitonal, &typeid(ConvertToRgb), false},
        {&rgb, &rgb, nullptr, false},
        {&gray, &rgb, &typeid(ConvertGrayTo), true},
        {&gray, &palette, &typeid(ConvertGrayTo), true},
        {&gray, &bitonal, &typeid(ConvertGrayTo), true},
        {&gray, &gray, nullptr, true},
        {&gray, &rgb, &typeid(ConvertToGray), false},
        {&gray, &bitonal, &typeid(ConvertToGray), false},
        {&bitonal, &gray, &typeid(ConvertBitonalTo), true},
        {&bitonal, &bitonal, nullptr, true},
        {&bitonal, &gray, &typeid(GrayToBitonal), false},
        {&bitonal, &rgb, nullptr, false},
        {&palette, &rgb, &typeid(ConvertPaletteTo), true},
        {&palette, &bitonal, nullptr, true},
        {&palette, &gray, &typeid(ConvertToPalette), false},
        {&palette, &bitonal, &typeid(ConvertToPalette), false},
        {&palette, &rgb, nullptr, false},
    };
    for (const ConverterCase& c : cases) {
        // The input's rows are in the model the converter comes from.
        const DataModel* inputModel = c.to ? c.model : c.other;
        // Counts destroyed inputs, so that deleting a converter can be shown to destroy its input
        // exactly once.
        int deletions = 0;
        RowProviderInterface* input =
            new MemoryRows(*inputModel, 5, PixloreTest::randomRows(*inputModel, 5, 2, 1), &deletions);
        const ColorModelInterface& model = *colorModelView(c.model);
        const ColorModelInterface& other = *colorModelView(c.other);
        RowProviderInterface* made =
            c.to ? model.createConverterTo(other, input) : model.createConverterFrom(other, input);
        if (c.converter) {
            ASSERT_NE(made, input);
            EXPECT_EQ(PixloreTest::dynamicType(*made), *c.converter);
            delete made;
            EXPECT_EQ(deletions, 1) << "the converter owns its input";
        } else {
            // With no converter made, the provider returned is the input itself, still in the
            // caller's hands and deleted directly.
            EXPECT_EQ(made, input);
            delete made;
        }
    }
}

// On success convertColorModel may replace the provider through its argument; on refusal it leaves
// it alone. Either way the caller holds one provider to delete.
TEST(ColorModelTest, RowProviderConversionAsksTheSourceFirst)
{
    // Gray to bitonal shows the order of asking: the source's createConverterTo gives
    // ConvertGrayTo, while the target's createConverterFrom would give GrayToBitonal. Equal models
    // pass unchanged even where no conversion exists, as with gray to gray. Palettes of 16 and 17
    // entries are unequal and have no converter, so they are refused.
    const struct {
        DataModel* source;
        DataModel* required;
        const std::type_info* made; // null: unchanged; &typeid(void): refused
    } cases[] = {
        {new RgbModel(32), new RgbModel(32), nullptr},
        {new RgbModel(32), new RgbModel(24), nullptr},
        {new RgbGrayModel(), new RgbGrayModel(), nullptr},
        {new RgbModel(), new RgbGrayModel(), &typeid(RgbToGray)},
        {new RgbGrayModel(), new RgbModel(), &typeid(ConvertGrayTo)},
        {new RgbGrayModel(), new RgbPalettzArezi(256), &typeid(ConvertGrayTo)},
        {new BitonalModel(), new RgbPalettzArezi(2), &typeid(ConvertBitonalTo)},
        {new RgbPalettzArezi(16), new RgbModel(), &typeid(ConvertPaletteTo)},
        {new RgbGrayModel(), new BitonalModel(), &typeid(ConvertGrayTo)},
        {new RgbModel(), new RgbPalettzArezi(16), &typeid(void)},
        {new RgbModel(), new BitonalModel(), &typeid(void)},
        {new RgbPalettzArezi(16), new BitonalModel(), &typeid(void)},
        {new RgbPalettzArezi(16), new RgbPalettzArezi(17), &typeid(void)},
        {new DataModel(kUnsignedSamples, kEightBit, 8), new RgbGrayModel(), &typeid(void)},
        {new RgbGrayModel(), new DataModel(kUnsignedSamples, kEightBit, 7), &typeid(void)},
        {new DataModel(kUnsignedSamples, kSixteenBit, 16), new DataModel(kSignedSamples, kSixteenBit, 16), nullptr},
    };
    for (const auto& c : cases) {
        // Takes over the table's models for this pass. They are released at the end of the body,
        // after the provider built on them has been deleted.
        std::unique_ptr<DataModel> source(c.source), required(c.required);
        MemoryRows* rows = new MemoryRows(*source, 4, PixloreTest::randomRows(*source, 4, 1, 2));
        RowProviderInterface* provider = rows;
        bool converted = convertColorModel(provider, *required);
        if (c.made == &typeid(void)) {
            EXPECT_FALSE(converted);
            EXPECT_EQ(provider, rows);
        } else if (!c.made) {
            EXPECT_TRUE(converted);
            EXPECT_EQ(provider, rows);
        } else {
            EXPECT_TRUE(converted);
            ASSERT_NE(provider, rows);
            EXPECT_EQ(PixloreTest::dynamicType(*provider), *c.made);
        }
        delete provider;
    }
    // A missing provider is reported as a refusal instead of being dereferenced.
    RowProviderInterface* none = nullptr;
    EXPECT_FALSE(convertColorModel(none, RgbModel()));
}

} // namespace
