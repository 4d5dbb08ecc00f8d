/*
 * Checks the BMP codec in both directions against bmptopnm, ImageMagick and hand-built files.
 * Reading tests assemble headers with bmpFile, or take fixtures, and pass the bytes through
 * identifyFile and readThrough, comparing the decoded picture or the raw rows. Writing tests send
 * rows through writeThrough or a write file and frame, then inspect header bytes at fixed offsets,
 * let the tools decode the file, or read it back. writeThrough answers 1 for a written frame and
 * -1 when the write raised. Several tool comparisons are left out where the tool is not installed,
 * so a pass does not prove that they ran.
 */
#include "NativeCodecTestSupport.h"

#include "pixlore/codecs/FormatCodecError.h"
#include "pixlore/codecs/bmp/BmpFormatCodec.h"
#include "pixlore/codecs/bmp/BmpProperties.h"
#include "pixlore/codecs/bmp/BmpWriteFile.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"
#include "pixlore/models/ColorModel.h"

#include <cstring>

namespace {

using namespace NativeTest;
using Pixlore::BmpFormatCodec;
using PixloreTest::ScratchFolder;

// BMP fields are little-endian. Bits above the low sixteen fall away, which is what lets put32
// pass its whole value for the lower half. The string must already reach at + 2.
void put16(std::string& bytes, size_t at, uint32_t value)
{
    bytes[at] = char(value);
    bytes[at + 1] = char(value >> 8);
}

void put32(std::string& bytes, size_t at, uint32_t value)
{
    put16(bytes, at, value);
    put16(bytes, at + 2, value >> 16);
}

// A BMP file with a 40-byte information header, palette entries (r, g, b)
// and the given pixel data; extra bytes follow the header (masks).
std::string bmpFile(int32_t width, int32_t height, int bits, uint32_t compression,
                    const std::vector<std::array<uint8_t, 3>>& palette, const std::string& data,
                    const std::string& extra = std::string(), uint32_t colorsUsed = 0xFFFFFFFF)
{
    // Pixel data starts after the 14-byte file header, the 40-byte information header, the masks
    // and four bytes per palette entry: with three masks and no palette, 54 + 12 = 66.
    const uint32_t offset = uint32_t(54 + extra.size() + 4 * palette.size());
    std::string bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, uint32_t(offset + data.size()));
    put32(bytes, 10, offset);
    put32(bytes, 14, 40);
    put32(bytes, 18, uint32_t(width));
    // A negative height becomes its two's complement pattern, which marks rows stored from the
    // top.
    put32(bytes, 22, uint32_t(height));
    put16(bytes, 26, 1);
    put16(bytes, 28, uint32_t(bits));
    put32(bytes, 30, compression);
    // Pixels per metre, which the density test expects back as 37.8 and 20 per centimetre.
    put32(bytes, 38, 3780);
    put32(bytes, 42, 2000);
    // 0xFFFFFFFF stands for the palette's own size. Another value goes into the header alone, so a
    // test can claim more colours than the table holds.
    put32(bytes, 46, colorsUsed == 0xFFFFFFFF ? uint32_t(palette.size()) : colorsUsed);
    bytes += extra;
    // Entries are stored blue first, with a fourth byte of zero.
    for (const auto& entry : palette)
        bytes += std::string{char(entry[2]), char(entry[1]), char(entry[0]), '\0'};
    return bytes + data;
}

std::string masks(uint32_t red, uint32_t green, uint32_t blue)
{
    std::string bytes(12, '\0');
    put32(bytes, 0, red);
    put32(bytes, 4, green);
    put32(bytes, 8, blue);
    return bytes;
}

class BmpFiles : public ::testing::Test {
protected:
    std::string put(const std::string& name, const std::string& bytes)
    {
        const std::string path = _folder.file(name);
        writeFile(path, bytes);
        return path;
    }
    int32_t identify(const std::string& bytes)
    {
        return codec.identifyFile(pathSpecifier(put("identify.bmp", bytes)), nullptr);
    }
    // Each call reuses read.bmp, so rows still wanted from an earlier frame have to be fetched
    // before the next read replaces the bytes.
    ReadBack read(const std::string& bytes) { return readThrough(codec, put("read.bmp", bytes)); }

    BmpFormatCodec codec;
    ScratchFolder _folder;
};

// Fixtures from ImageMagick, netpbm and PIL read as bmptopnm reads them; the
// run-length ones (which bmptopnm refuses or cuts short) as ImageMagick does.
TEST_F(BmpFiles, ToolFixturesReadAsTheToolsReadThem)
{
    struct Case {
        const char* name;
        const char* tool;
    } cases[] = {
        {"im3_24.bmp", "bmptopnm"},       {"im_v5.bmp", "bmptopnm"},        {"nb_1.bmp", "bmptopnm"},
        {"nb_4.bmp", "bmptopnm"},         {"nb_8.bmp", "bmptopnm"},         {"nb_8gray.bmp", "bmptopnm"},
        {"nb_24.bmp", "bmptopnm"},        {"nb_os2_8.bmp", "bmptopnm"},     {"nb_os2_24.bmp", "bmptopnm"},
        {"pil_1.bmp", "bmptopnm"},        {"pil_L.bmp", "bmptopnm"},        {"pil_P.bmp", "bmptopnm"},
        {"pil_rgb.bmp", "bmptopnm"},      {"pil_rgba.bmp", "bmptopnm"},     {"hand_topdown.bmp", "bmptopnm"},
        {"im_rle8.bmp", "convert"},       {"hand_rle4.bmp", "convert"},     {"hand_rle8_delta.bmp", "convert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixture(c.name);
        // An absent fixture or tool skips its own case and leaves the rest of the table running.
        if (readFile(path).empty() || !haveTool(c.tool))
            continue;
        EXPECT_EQ(codec.identifyFile(pathSpecifier(path), nullptr), BmpFormatCodec::kRecognised);
        ReadBack back = readThrough(codec, path);
        ASSERT_TRUE(back.frame);
        const std::string command = std::string(c.tool) == "convert" ? "convert" : c.tool;
        // convert is told its output format, and -depth 8 keeps the samples to one byte each, the
        // size the codec's picture has.
        Picture theirs = command == "convert"
                             ? parsePnm(run("convert " + quoted(path) + " -depth 8 ppm:- 2>/dev/null"))
                             : toolPicture(command, path);
        EXPECT_EQ(difference(back.picture, theirs), "");
    }
}

// 16-bit pixels keep the stored bits: five-bit 31 is 248, six-bit 63 is 252
// (the tools scale to 255, so their values are taken back to the stored bits).
TEST_F(BmpFiles, SixteenBitFixturesKeepTheStoredBits)
{
    struct Case {
        const char* name;
        int greenBits;
    } cases[] = {{"im_565.bmp", 6}, {"im_555.bmp", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixture(c.name);
        if (readFile(path).empty())
            continue;
        ReadBack back = readThrough(codec, path);
        ASSERT_TRUE(back.frame);
        EXPECT_EQ(back.frame->getBitsUsedPerPixel(), 24);
        Picture theirs = toolPicture("bmptopnm", path);
        for (size_t at = 0; at < theirs.rgb.size(); ++at) {
            // Adding 127 rounds to the nearest step. A five-bit 16 that the tool shows as 132
            // gives (132 * 31 + 127) / 255 = 16, and 16 << 3 = 128 is what the codec returns.
            const int bits = at % 3 == 1 ? c.greenBits : 5;
            const int stored = (theirs.rgb[at] * ((1 << bits) - 1) + 127) / 255;
            theirs.rgb[at] = uint8_t(stored << (8 - bits));
        }
        EXPECT_EQ(difference(back.picture, theirs), "");
    }
}

TEST_F(BmpFiles, SixteenBitWhite)
{
    // One pixel of 0xFFFF and two bytes of row padding. Green tells the layouts apart: six bits
    // give 63 << 2 = 252, five give 31 << 3 = 248, the pixel's top bit then being ignored.
    const std::string white(4, '\xFF');
    struct Case {
        uint32_t compression;
        std::string extra;
        uint8_t green;
    } cases[] = {
        {3, masks(0xF800, 0x07E0, 0x001F), 252},
        {3, masks(0x7C00, 0x03E0, 0x001F), 248},
        {0, "", 248}, // no masks: 5-5-5
    };
    for (const Case& c : cases) {
        ReadBack back = read(bmpFile(1, 1, 16, c.compression, {}, white, c.extra));
        ASSERT_TRUE(back.frame);
        EXPECT_EQ(back.picture.rgb, (std::vector<uint8_t>{248, c.green, 248}));
    }
    Picture hand = readThrough(codec, fixture("hand_555.bmp")).picture;
    ASSERT_EQ(hand.width, 4);
    EXPECT_EQ(std::vector<uint8_t>(hand.rgb.begin(), hand.rgb.begin() + 12),
              (std::vector<uint8_t>{248, 248, 248, 248, 0, 0, 0, 248, 0, 0, 0, 248}));
}

// A zero mask gives 0 for its channel, a mask wider than eight bits keeps its
// top eight; neither loops or reads past a table.
TEST_F(BmpFiles, HostileMasks)
{
    ReadBack back = read(bmpFile(1, 1, 16, 3, {}, std::string("\xFF\xFF\0\0", 4), masks(0, 0xFFFF, 0)));
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.picture.rgb, (std::vector<uint8_t>{0, 255, 0}));
    // The pixel is 0x8000. Red keeps the top eight bits of a sixteen-bit mask, 0x80 = 128. Green's
    // mask is a single bit, which is moved to the top of the byte and so gives 128 as well.
    back = read(bmpFile(1, 1, 16, 3, {}, std::string("\x00\x80\0\0", 4), masks(0xFFFF, 0x8000, 0)));
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.picture.rgb, (std::vector<uint8_t>{128, 128, 0}));
    // The top eight bits of a 32-bit mask lie above a sixteen-bit pixel, so even 0xFFFF yields 0
    // for red.
    back = read(bmpFile(1, 1, 16, 3, {}, std::string("\xFF\xFF\0\0", 4), masks(0xFFFFFFFF, 0, 0)));
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.picture.rgb, (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(BmpFiles, Identification)
{
    const std::string row(4, '\0');
    const std::string good = bmpFile(1, 2, 8, 0, {{0, 0, 0}}, row + row);
    // 0 is a file the codec reads, 1 a BMP of a kind it does not, 2 something without a whole file
    // header or the BMP signature, and 3 a file whose sizes do not agree with its data.
    struct Case {
        std::string bytes;
        int32_t result;
    } cases[] = {
        {good, 0},
        {good.substr(0, 13), 2},
        {"BA" + good.substr(2), 2},
        {bmpFile(1, 1, 8, 4, {}, row), 1},
        {bmpFile(1, 1, 8, 5, {}, row), 1},
        {bmpFile(1, 1, 32, 3, {}, row, masks(0xFF0000, 0xFF00, 0xFF)), 1},
        {bmpFile(1, 1, 16, 3, {}, row, masks(0xF800, 0x07E0, 0x1F)), 0},
        {bmpFile(1, 1, 2, 0, {}, row), 1},
        {good.substr(0, good.size() - 1), 3},
        // Run-length data of any length.
        {bmpFile(1, 1, 8, 1, {{0, 0, 0}}, std::string("\0\1", 2)), 0},
        // A negative height: rows stored top row first.
        {bmpFile(1, -2, 8, 0, {{0, 0, 0}}, row + row), 0},
        // Sizes whose product overflows 32 bits: damaged, not wrapped round.
        {bmpFile(0x10000, 0x10000, 24, 0, {}, row), 3},
        // Rows too long to deliver.
        {bmpFile(0x40000000, 1, 24, 0, {}, row), 1},
    };
    // 65536 rows of 3 * 65536 bytes make exactly 3 * 2^32, whose low 32 bits are zero; computed in
    // 32 bits, the size would fit any file. In the last case a row is 3 * 0x40000000 = 3221225472
    // bytes, beyond int32_t, and that outranks the lack of data, hence 1 and not 3.
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(identify(cases[index].bytes), cases[index].result);
    }
    EXPECT_EQ(codec.identifyFile(Pixlore::FileSpecifier(), nullptr), 2);
}

TEST_F(BmpFiles, OneBitPalettesAndInversion)
{
    // The first pixel's bit is set: index 1.
    const std::string data("\x80\0\0\0", 4);
    // In the bitonal model a set bit means black, which is what index 1 of (white, black) says, so
    // the bits pass unchanged and the first pixel comes out black.
    ReadBack whiteBlack = read(bmpFile(2, 1, 1, 0, {{255, 255, 255}, {0, 0, 0}}, data));
    ASSERT_TRUE(whiteBlack.frame);
    EXPECT_EQ(whiteBlack.frame->getColorModelKind(), Pixlore::kBitonalKind);
    EXPECT_EQ(whiteBlack.picture.rgb, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    // (black, white) inverts the bits: index 1 is white.
    ReadBack blackWhite = read(bmpFile(2, 1, 1, 0, {{0, 0, 0}, {255, 255, 255}}, data));
    ASSERT_TRUE(blackWhite.frame);
    EXPECT_EQ(blackWhite.picture.rgb, (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
}

TEST_F(BmpFiles, GrayAndPaletteFrames)
{
    std::vector<std::array<uint8_t, 3>> ramp16, times17;
    for (int index = 0; index < 16; ++index) {
        // The two palettes select different models. Entries equal to their index make a gray
        // frame, where level 15 of 15 is shown as 255; the steps of 17 stay a palette and are
        // shown as stored, 15 * 17 = 255.
        ramp16.push_back({uint8_t(index), uint8_t(index), uint8_t(index)});
        times17.push_back({uint8_t(index * 17), uint8_t(index * 17), uint8_t(index * 17)});
    }
    const std::string nibbles("\x0F\0\0\0", 4);
    ReadBack gray = read(bmpFile(2, 1, 4, 0, ramp16, nibbles));
    ASSERT_TRUE(gray.frame);
    EXPECT_EQ(gray.frame->getColorModelKind(), Pixlore::kGrayKind);
    EXPECT_EQ(gray.picture.rgb, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    ReadBack palette = read(bmpFile(2, 1, 4, 0, times17, nibbles));
    ASSERT_TRUE(palette.frame);
    EXPECT_EQ(palette.frame->getColorModelKind(), Pixlore::kPaletteKind);
    EXPECT_EQ(palette.frame->getPaletteCount(), 16);
    EXPECT_EQ(palette.picture.rgb, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    // A colours-used count beyond 256 keeps 256 entries.
    ReadBack many = read(bmpFile(1, 1, 8, 0, {{1, 2, 3}}, std::string(4, '\0'), "", 100000));
    // The file holds one palette entry and four data bytes, far less than 256 entries take up, and
    // still makes a frame.
    ASSERT_TRUE(many.frame);
    EXPECT_EQ(many.frame->getPaletteCount(), 256);
}

TEST_F(BmpFiles, DensityInPixelsPerCentimetre)
{
    ReadBack back = read(bmpFile(1, 1, 24, 0, {}, std::string(4, '\0')));
    ASSERT_TRUE(back.frame);
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> property(back.frame->getProperty(3));
    auto* density = dynamic_cast<Pixlore::FormatCodecDensity*>(property.get());
    ASSERT_TRUE(density);
    double x, y;
    density->getResolution(x, y);
    EXPECT_DOUBLE_EQ(x, 37.8);
    EXPECT_DOUBLE_EQ(y, 20.0);
    EXPECT_FALSE(density->setUnit(2));
    std::string none = bmpFile(1, 1, 24, 0, {}, std::string(4, '\0'));
    // Clearing the horizontal value alone is enough: the frame then has no density, though 2000
    // remains for the vertical.
    put32(none, 38, 0);
    ReadBack without = read(none);
    ASSERT_TRUE(without.frame);
    EXPECT_EQ(without.frame->getProperty(3), nullptr);
    EXPECT_EQ(back.frame->getBitsUsedPerPixel(), 24);
}

// Run-length rows come bottom row first. Codes fill the stored row with its
// padding (ImageMagick encodes it), and a run longer than that carries on
// into the next row.
TEST_F(BmpFiles, RunLengthRunsCarryIntoTheNextRow)
{
    std::vector<std::array<uint8_t, 3>> palette(256);
    for (int index = 0; index < 256; ++index)
        palette[index] = {uint8_t(index), uint8_t(index), uint8_t(index)};
    struct Case {
        int32_t width;
        std::string codes;
        std::vector<std::string> rows;
    } cases[] = {
        // Four pixels of 1, then a run (10, 7) with 4 pixels left: 6 pending.
        {8, std::string("\x04\x01\x0A\x07\x02\x09\x00\x00\x00\x01", 10),
         {std::string("\1\1\1\1\7\7\7\7", 8), std::string("\7\7\7\7\7\7\x09\x09", 8), std::string(8, '\0')}},
        // Width 6 is stored in 8 bytes: a run of 8 fills the row and its padding.
        {6, std::string("\x08\x03\x00\x00\x02\x04\x00\x00\x00\x01", 10),
         {std::string("\3\3\3\3\3\3", 6), std::string("\4\4\0\0\0\0", 6), std::string(6, '\0')}},
    };
    // In the first case the second row gets the six pending sevens, then two nines. In the second
    // the end-of-line code follows a row already full and must not open an empty one, so the fours
    // land in the second row. Pixels the codes leave unset are 0.
    for (const Case& c : cases) {
        ReadBack back = read(bmpFile(c.width, 3, 8, 1, palette, c.codes));
        ASSERT_TRUE(back.frame);
        // Orientation 2 is bottom row first, and draining the iterator shows the rows in that
        // stored order.
        EXPECT_EQ(back.frame->getOrientation(), 2);
        std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
        EXPECT_EQ(CodecTest::drain(*rows), c.rows);
    }
}

// A run-length file whose width no encoded data could fill makes no frame,
// rather than a row buffer of gigabytes.
TEST_F(BmpFiles, HugeRunLengthWidthOfATinyFile)
{
    const std::string bytes = bmpFile(0x7FFFFFF0, 1, 8, 1, {{0, 0, 0}}, std::string("\0\1", 2));
    // Two bytes of codes cover 255 pixels at most, far short of 2147483632, so the answer is 3.
    // The same two bytes pass in Identification, where the width is 1.
    EXPECT_EQ(identify(bytes), 3);
    ReadBack back = read(bytes);
    ASSERT_TRUE(back.file);
    EXPECT_EQ(back.frame, nullptr);
}

// Run-length rows longer than a buffer's worth of codes are decoded whole.
TEST_F(BmpFiles, LongRunLengthRows)
{
    const int32_t width = 200000;
    std::string codes;
    // One-pixel runs take two bytes each, 400000 for the row. The values repeat every 251 pixels,
    // out of step with any buffer of a power-of-two size, so a byte lost or doubled at a refill
    // shows as a shift.
    for (int32_t x = 0; x < width; ++x)
        codes += std::string{char(1), char(x % 251)};
    codes += std::string("\0\0\0\1", 4);
    ReadBack back = read(bmpFile(width, 1, 8, 1, {{0, 0, 0}}, codes));
    ASSERT_TRUE(back.frame);
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
    std::vector<std::string> stored = CodecTest::drain(*rows);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].size(), size_t(width));
    for (int32_t x = 0; x < width; x += 997)
        ASSERT_EQ(uint8_t(stored[0][x]), x % 251) << x;
    // The steps of 997 end at 199400, so the last pixel, 199999 % 251 = 203, has its own check.
    EXPECT_EQ(uint8_t(stored[0][width - 1]), (width - 1) % 251);
}

// Rows cut short read as far as the file goes, the rest black; no throw.
TEST_F(BmpFiles, TruncatedRows)
{
    std::string bytes = bmpFile(2, 2, 24, 0, {}, std::string(16, '\x40'));
    // A row takes 2 * 3 = 6 bytes and 2 of padding. Of 16 bytes 10 remain: the whole bottom row,
    // then the blue and green of the top left pixel, whose red reads 0.
    bytes.resize(bytes.size() - 6);
    EXPECT_EQ(identify(bytes), 3);
    ReadBack back = read(bytes);
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.picture.rgb, (std::vector<uint8_t>{0, 64, 64, 0, 0, 0, 64, 64, 64, 64, 64, 64}));
}

// Writing ---------------------------------------------------------------

class BmpWriting : public ::testing::Test {
protected:
    BmpFormatCodec codec;
    ScratchFolder folder;
};

TEST_F(BmpWriting, WhatWeWriteTheToolsRead)
{
    if (!haveTool("bmptopnm"))
        GTEST_SKIP() << "bmptopnm is not installed";
    RgbSource source = rgbSource(13, 7);
    const std::string path = folder.file("rgb.bmp");
    ASSERT_EQ(writeThrough(codec, path, Pixlore::kRgbKind, 32, 32, source.width, 4 * source.width, source.rows), 1);
    // 32 bits used with no transparency: 24 bits per pixel.
    const std::string bytes = readFile(path);
    EXPECT_EQ(uint8_t(bytes[28]), 24);
    // 13 pixels take 39 bytes, padded to 40.
    EXPECT_EQ(bytes.size(), 54u + 7 * 40);
    EXPECT_EQ(difference(toolPicture("bmptopnm", path), parsePnm(source.ppm)), "");
    if (haveTool("convert")) {
        Picture im = parsePnm(run("convert " + quoted(path) + " -depth 8 ppm:-"));
        EXPECT_EQ(difference(im, parsePnm(source.ppm)), "");
    }
    EXPECT_EQ(difference(readThrough(codec, path).picture, parsePnm(source.ppm)), "");
}

TEST_F(BmpWriting, GrayPalettesAreEvenlySpaced)
{
    const std::string path = folder.file("gray8.bmp");
    std::vector<std::string> rows = {std::string("\0\x80\xFF", 3), std::string("\x10\x20\x30", 3)};
    ASSERT_EQ(writeThrough(codec, path, Pixlore::kGrayKind, 8, 8, 3, 3, rows), 1);
    const std::string bytes = readFile(path);
    // 3 x 2 gray: rows of 4 bytes after 54 + 1024.
    EXPECT_EQ(bytes.size(), 1086u);
    EXPECT_EQ(uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8, 1078);
    Picture ours = readThrough(codec, path).picture;
    EXPECT_EQ(ours.rgb, (std::vector<uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255, 16, 16, 16, 32, 32, 32, 48, 48,
                                              48}));
    if (haveTool("bmptopnm")) {
        EXPECT_EQ(difference(toolPicture("bmptopnm", path), ours), "");
    }

    // 4 and 2 bits: 16 and 4 entries from black to white.
    struct Case {
        int bits;
        std::vector<uint8_t> expected;
    } cases[] = {{4, {0, 17, 238, 255}}, {2, {0, 85, 170, 255}}};
    // The levels are 255 / (2^bits - 1) apart, so steps of 17 for four bits and 85 for two. The
    // source gives one value per byte, and the codec packs them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string small = folder.file("gray" + std::to_string(c.bits) + ".bmp");
        const int top = (1 << c.bits) - 1;
        std::vector<std::string> values = {std::string{char(0), char(1), char(top - 1), char(top), char(1)}};
        ASSERT_EQ(writeThrough(codec, small, Pixlore::kGrayKind, 8, c.bits, 5, 5, values), 1);
        const std::string written = readFile(small);
        EXPECT_EQ(uint8_t(written[46]), 1 << c.bits);
        // The first pixel lies in the high bits.
        const uint8_t first = uint8_t(written[54 + 4 * (1 << c.bits)]);
        // For four bits the first byte is 0x01; for two it packs 0, 1, 2, 3 as 0x1B, where 0x1B >>
        // 6 = 0 and (0x1B >> 4) & 3 = 1.
        EXPECT_EQ(first >> (8 - c.bits), 0);
        EXPECT_EQ((first >> (8 - 2 * c.bits)) & top, 1);
        if (!haveTool("bmptopnm"))
            continue;
        // The tool alone reads these files back; the codec writes two-bit images but answers 1
        // when asked to identify one.
        Picture theirs = toolPicture("bmptopnm", small);
        ASSERT_EQ(theirs.width, 5);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(theirs.at(x, 0)[0], c.expected[x]) << x;
    }
}

TEST_F(BmpWriting, PaletteAndBitonal)
{
    const std::string palettePath = folder.file("palette.bmp");
    std::vector<uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    ASSERT_EQ(writeThrough(codec, palettePath, Pixlore::kPaletteKind, 8, 8, 3, 3, {std::string("\0\1\2", 3)}, palette),
              1);
    Picture ours = readThrough(codec, palettePath).picture;
    EXPECT_EQ(ours.rgb, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255}));
    if (haveTool("bmptopnm")) {
        EXPECT_EQ(difference(toolPicture("bmptopnm", palettePath), ours), "");
    }

    const std::string bitonalPath = folder.file("bitonal.bmp");
    ASSERT_EQ(writeThrough(codec, bitonalPath, Pixlore::kBitonalKind, 1, 1, 10, 2, {std::string("\xA5\xC0", 2)}), 1);
    ReadBack back = readThrough(codec, bitonalPath);
    ASSERT_TRUE(back.frame);
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
    // The palette (white, black): read back without inverting.
    EXPECT_EQ(CodecTest::drain(*rows)[0].substr(0, 2), std::string("\xA5\xC0", 2));
    if (haveTool("bmptopnm")) {
        EXPECT_EQ(difference(toolPicture("bmptopnm", bitonalPath), back.picture), "");
    }
}

TEST_F(BmpWriting, RefusedFrames)
{
    using Pixlore::FormatCodecError::kMultipleFrames;
    std::unique_ptr<Pixlore::WriteImageFileInterface> file(codec.createWriteFile());
    // BMP hands out no frame until a target is set, so setFileSpecifier has to come first.
    EXPECT_EQ(file->createFrame(), nullptr);
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(folder.file("two.bmp"))));
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setColorModelKind(Pixlore::kGrayKind);
    // One row of two pixels, as the rows below supply: setSize takes the height first.
    frame->setSize(1, 2);
    frame->setBitsPerPixel(8);
    frame->setBitsUsedPerPixel(8);
    CodecTest::MemoryRows rows(2, 2, {std::string("\1\2", 2)});
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    CodecTest::MemoryRows again(2, 2, {std::string("\1\2", 2)});
    EXPECT_EQ(raised([&] { file->writeFrame(frame.get(), &again); }),
              std::make_pair(std::string("BMP does not support multiple frames"), kMultipleFrames));

    // 17 entries do not fit 4 bits.
    std::vector<uint8_t> palette(3 * 17, 9);
    std::unique_ptr<Pixlore::WriteImageFileInterface> other(codec.createWriteFile());
    ASSERT_TRUE(other->setFileSpecifier(pathSpecifier(folder.file("17.bmp"))));
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> paletteFrame(other->createFrame());
    paletteFrame->setColorModelKind(Pixlore::kPaletteKind);
    paletteFrame->setSize(1, 2);
    paletteFrame->setBitsPerPixel(8);
    paletteFrame->setBitsUsedPerPixel(4);
    paletteFrame->setPaletteCount(17);
    paletteFrame->setPalette(palette.data());
    // Four bits index 16 colours. The conflict with the count of 17 surfaces at the write with
    // code 4, whereas a depth of 16 is refused by the setter itself with code 7.
    EXPECT_EQ(raised([&] { other->writeFrame(paletteFrame.get(), &rows); }).second, 4);
    EXPECT_EQ(raised([&] { paletteFrame->setBitsUsedPerPixel(16); }).second, 7);
    // The write file is destroyed first, so that the check sees what remains once its destructor
    // has run.
    other.reset();
    // Nothing written: no file left.
    EXPECT_FALSE(CodecTest::exists(folder.file("17.bmp")));
    // An existing file is never written over.
    std::unique_ptr<Pixlore::WriteImageFileInterface> over(codec.createWriteFile());
    EXPECT_FALSE(over->setFileSpecifier(pathSpecifier(folder.file("two.bmp"))));
}

TEST_F(BmpWriting, SizesBeyondTheSizeField)
{
    Pixlore::RgbModel rgb(24);
    EXPECT_TRUE(codec.canWrite(rgb, Pixlore::Size{100, 100}));
    // Row bytes times rows must fit an unsigned 32-bit field, at most 4294967295. RGB at 40000
    // gives 120000 * 40000 = 4.8e9 and is refused; gray at 60000 gives 3.6e9 and fits, at 70000
    // 4.9e9 and does not. An empty side is refused too.
    EXPECT_FALSE(codec.canWrite(rgb, Pixlore::Size{40000, 40000}));
    EXPECT_FALSE(codec.canWrite(rgb, Pixlore::Size{0, 10}));
    Pixlore::RgbGrayModel gray;
    EXPECT_TRUE(codec.canWrite(gray, Pixlore::Size{60000, 60000}));
    EXPECT_FALSE(codec.canWrite(gray, Pixlore::Size{70000, 70000}));
    // The frame refuses what the field cannot hold, before a byte is written.
    std::unique_ptr<Pixlore::WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(folder.file("huge.bmp"))));
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setColorModelKind(Pixlore::kRgbKind);
    frame->setSize(40000, 40000);
    frame->setBitsPerPixel(32);
    frame->setBitsUsedPerPixel(24);
    // No row data is supplied and the count is set by hand, so a 40000 by 40000 source costs no
    // memory. The zero starts below show that the write never began to iterate.
    CodecTest::MemoryRows rows(40000, 160000, {});
    rows.rowCount = 40000;
    EXPECT_EQ(raised([&] { file->writeFrame(frame.get(), &rows); }).second, 4);
    EXPECT_EQ(rows.starts, 0);
}

TEST_F(BmpWriting, DensityWrittenInPixelsPerMetre)
{
    struct Case {
        double perCentimetre;
        uint32_t perMetre;
    } cases[] = {{37.8, 3780}, {0.004, 0}};
    for (const Case& c : cases) {
        const std::string path = folder.file("density" + std::to_string(c.perMetre) + ".bmp");
        Pixlore::BmpDensityProperty density(c.perCentimetre, c.perCentimetre);
        ASSERT_EQ(writeThrough(codec, path, Pixlore::kGrayKind, 8, 8, 1, 1, {std::string("\0", 1)}, {}, &density), 1);
        const std::string bytes = readFile(path);
        // 0.004 per centimetre is 0.4 per metre, which is written as 0. Two of the field's four
        // bytes are enough to compare, as 3780 is below 65536.
        EXPECT_EQ(uint8_t(bytes[38]) | uint8_t(bytes[39]) << 8, c.perMetre);
    }
}

// A full disk: the write raises and no truncated file is left behind.
TEST_F(BmpWriting, FullDiskLeavesNoFile)
{
    RgbSource source = rgbSource(300, 300);
    const std::string path = folder.file("full.bmp");
    {
        // The full image needs 54 + 300 * 900 = 270054 bytes, so the limit strikes partway through
        // the rows. The limit object lives just for this block, and the check comes after it.
        PixloreTest::FileSizeLimit limit(20000);
        EXPECT_EQ(writeThrough(codec, path, Pixlore::kRgbKind, 32, 24, source.width, 4 * source.width, source.rows),
                  -1);
    }
    EXPECT_FALSE(CodecTest::exists(path));
}

} // namespace
