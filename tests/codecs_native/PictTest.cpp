#include "NativeCodecTestSupport.h"

#include "pixlore/codecs/pict/PictFormatCodec.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/resource.h>

namespace {

using namespace NativeTest;
using Pixlore::PictFormatCodec;
using PixloreTest::ScratchFolder;

std::string pictFixture(const std::string& name)
{
    static FixtureFolder folder("pict_fixtures.py");
    return folder.file(name);
}

// ImageMagick's decoding, the reference: netpbm's picttoppm is not shipped.
Picture magickPicture(const std::string& path)
{
    return parsePnm(run("convert " + quoted(path) + " ppm:- 2>/dev/null"));
}

std::string be16(uint32_t value)
{
    return std::string{char(value >> 8), char(value)};
}

// A version 2 picture of a frame of height x width around a body of opcodes.
std::string version2(int32_t height, int32_t width, const std::string& body)
{
    std::string data(512, '\0');
    data += be16(0) + be16(0) + be16(0) + be16(uint32_t(height)) + be16(uint32_t(width));
    data += be16(0x0011) + be16(0x02FF) + be16(0x0C00) + std::string(24, '\0') + body;
    if (data.size() % 2)
        data += '\0';
    return data + be16(0x00FF);
}

std::string rect(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    return be16(uint32_t(top)) + be16(uint32_t(left)) + be16(uint32_t(bottom)) + be16(uint32_t(right));
}

// Opcode 0x98 of an 8-bit map of row bytes, bounds, a colour table of red, green,
// blue triples, a source and a destination, without the pixel data.
std::string pixelMap(int32_t rowBytes, const std::string& bounds, const std::vector<uint16_t>& table,
                     const std::string& source, const std::string& destination)
{
    std::string map = be16(0x0098) + be16(0x8000 | uint32_t(rowBytes)) + bounds;
    map += std::string(2 + 2 + 4 + 4 + 4, '\0') + be16(0) + be16(8) + be16(1) + be16(8) + std::string(12, '\0');
    map += std::string(4, '\0') + be16(0) + be16(uint32_t(table.size() / 3 - 1));
    for (size_t entry = 0; entry < table.size() / 3; ++entry)
        map += be16(uint32_t(entry)) + be16(table[3 * entry]) + be16(table[3 * entry + 1]) + be16(table[3 * entry + 2]);
    return map + source + destination + be16(0);
}

const std::vector<uint16_t> kWhiteBlack = {0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0};

// A map of height x width with the white and black table, then its data.
std::string packedMap(int32_t height, int32_t width, int32_t rowBytes, const std::string& data)
{
    const std::string whole = rect(0, 0, height, width);
    return pixelMap(rowBytes, whole, kWhiteBlack, whole, whole) + data;
}

class PictFiles : public ::testing::Test {
protected:
    std::string put(const std::string& bytes)
    {
        const std::string path = folder.file("file" + std::to_string(++_count) + ".pict");
        writeFile(path, bytes);
        return path;
    }
    int32_t identify(const std::string& path) { return codec.identifyFile(pathSpecifier(path), nullptr); }
    // The rendered picture's pixels as (red, green, blue) triples.
    std::vector<std::vector<int>> pixels(const std::string& path)
    {
        ReadBack back = readThrough(codec, path);
        std::vector<std::vector<int>> out;
        for (size_t at = 0; at < back.picture.rgb.size(); at += 3)
            out.push_back({back.picture.rgb[at], back.picture.rgb[at + 1], back.picture.rgb[at + 2]});
        return out;
    }

    PictFormatCodec codec;
    ScratchFolder folder;

private:
    int _count = 0;
};

TEST_F(PictFiles, ToolFilesReadAsImageMagickDecodesThem)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        const char* name;
        bool palette;
    } cases[] = {{"im_rgb.pict", false},       {"im_wide.pict", false},        {"im_runs.pict", false},
                 {"im_palette.pict", true},    {"im_palette_wide.pict", true}, {"im_palette_runs.pict", true},
                 {"nb_palette.pict", true},    {"nb_wide.pict", true},         {"nb_runs.pict", true},
                 {"indexed8.pict", true},      {"indexed4.pict", true},        {"indexed2.pict", true},
                 {"two_maps.pict", false},
                 {"skips.pict", true},         {"device_table.pict", true},    {"direct32_alpha.pict", false},
                 // Each side of the widths where writers' rules for the row count's size part.
                 {"im_rgb_63.pict", false},    {"im_rgb_64.pict", false},      {"im_rgb_66.pict", false},
                 {"im_rgb_67.pict", false},    {"im_rgb_84.pict", false},      {"im_rgba_50.pict", false},
                 {"im_rgba_51.pict", false},   {"im_rgba_62.pict", false},     {"im_rgba_63.pict", false},
                 {"im_palette_220.pict", true}};
    int compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = pictFixture(c.name);
        if (readFile(path).empty())
            continue;
        EXPECT_EQ(identify(path), PictFormatCodec::kRecognised);
        ReadBack back = readThrough(codec, path);
        ASSERT_TRUE(back.frame);
        EXPECT_EQ(back.frame->getColorModelKind(), c.palette ? Pixlore::kPaletteKind : Pixlore::kRgbKind);
        EXPECT_EQ(back.frame->getBitsUsedPerPixel(), c.palette ? 8 : 24);
        EXPECT_EQ(difference(back.picture, magickPicture(path)), "");
        ++compared;
    }
    EXPECT_GE(compared, 25);
}

TEST_F(PictFiles, PaletteIsTheMapsTableInHighBytes)
{
    REQUIRE_FIXTURE(pictFixture("indexed8.pict"));
    ReadBack back = readThrough(codec, pictFixture("indexed8.pict"));
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.frame->getDataType(), Pixlore::kEightBit);
    EXPECT_EQ(back.frame->getPaletteCount(), 4);
    uint8_t palette[12];
    EXPECT_EQ(back.frame->getPalette(4, palette), 12);
    const uint8_t expected[12] = {255, 255, 255, 0xAA, 0x55, 0, 0x55, 0, 0xAA, 0, 0, 0};
    EXPECT_TRUE(std::equal(palette, palette + 12, expected));
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
    EXPECT_EQ(CodecTest::drain(*rows)[1], std::string("\1\2\3\0\1\2\3\0\1\2", 10));
}

TEST_F(PictFiles, TextAndBareRegionsAreSteppedOver)
{
    REQUIRE_FIXTURE(pictFixture("skips_text.pict"));
    EXPECT_EQ(pixels(pictFixture("skips_text.pict")), pixels(pictFixture("indexed8.pict")));
}

TEST_F(PictFiles, BitmapSetBitsAreIndexOne)
{
    REQUIRE_FIXTURE(pictFixture("bitmap_v1.pict"));
    ReadBack back = readThrough(codec, pictFixture("bitmap_v1.pict"));
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.frame->getPaletteCount(), 2);
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
    // 1011 0000 0100 0000 in the first row.
    EXPECT_EQ(CodecTest::drain(*rows)[0], std::string("\1\0\1\1\0\0\0\0\0\1", 10));
}

TEST_F(PictFiles, StoredBitsOfEightBytesAndMoreAreNotUnpacked)
{
    REQUIRE_FIXTURE(pictFixture("bitmap_v1_stored_wide.pict"));
    // The same bits as the packed file, stored plainly under opcode 0x90.
    const std::vector<std::vector<int>> stored = pixels(pictFixture("bitmap_v1_stored_wide.pict"));
    ASSERT_EQ(stored.size(), 4u * 64);
    EXPECT_EQ(stored, pixels(pictFixture("bitmap_v1_packed.pict")));
}

TEST_F(PictFiles, DirectPixelsBecomeRgb)
{
    REQUIRE_FIXTURE(pictFixture("direct16.pict"));
    const std::vector<std::vector<int>> sixteen = {{248, 248, 248}, {248, 0, 0}, {0, 248, 0},
                                                   {0, 0, 248},     {0, 0, 0},   {128, 128, 128}};
    EXPECT_EQ(pixels(pictFixture("direct16.pict")), sixteen);
    // Alpha, red, green and blue planes: the alpha plane is passed over.
    const std::vector<std::vector<int>> withAlpha = {{10, 50, 90}, {20, 60, 100}, {30, 70, 110}, {40, 80, 120}};
    EXPECT_EQ(pixels(pictFixture("direct32_alpha.pict")), withAlpha);
    ReadBack back = readThrough(codec, pictFixture("direct16.pict"));
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
    EXPECT_EQ(rows->getBytesPerRow(), 4 * 6);
    EXPECT_EQ(CodecTest::drain(*rows)[0][3], '\xff');
}

TEST_F(PictFiles, TransferModesCombineSourceAndDestination)
{
    // Destination white, A, B, black; source white, black, A, B; A = (AA, 55, 00), B = (55, 00, AA);
    // the operation colour is 0x8000 grey.
    const std::vector<int> W = {255, 255, 255}, K = {0, 0, 0}, A = {170, 85, 0}, B = {85, 0, 170};
    const std::map<int, std::vector<std::vector<int>>> modes = {
        {1, {W, K, B, K}},
        {3, {W, W, B, K}},
        {4, {K, W, B, K}},
        {6, {K, A, {255, 85, 170}, B}},
        {32, {W, {85, 42, 0}, {127, 42, 85}, {42, 0, 85}}},
        {33, {{128, 128, 128}, {128, 85, 0}, {128, 85, 128}, {85, 0, 128}}},
        {34, {W, A, {255, 85, 170}, B}},
        {36, {W, K, A, B}},
        {37, {W, A, {170, 85, 170}, B}},
        {38, {K, A, {170, 170, 170}, {170, 0, 85}}},
        {39, {W, K, {85, 0, 0}, K}},
        {8, {W, K, W, W}},
    };
    for (const auto& mode : modes) {
        const std::string name = "mode" + std::to_string(mode.first) + ".pict";
        SCOPED_TRACE(name);
        REQUIRE_FIXTURE(pictFixture(name));
        const std::vector<std::vector<int>> got = pixels(pictFixture(name));
        ASSERT_EQ(got.size(), 8u);
        for (size_t x = 0; x < 8; ++x)
            EXPECT_EQ(got[x], mode.second[x % 4]) << "pixel " << x;
    }
}

TEST_F(PictFiles, PicturesWithoutDrawablePixelMapsAreUnsupported)
{
    REQUIRE_FIXTURE(pictFixture("scaled.pict"));
    for (const char* name : {"scaled.pict", "vector.pict"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(identify(pictFixture(name)), PictFormatCodec::kUnsupportedVariant);
        ReadBack back = readThrough(codec, pictFixture(name));
        ASSERT_TRUE(back.frame);
        EXPECT_EQ(back.picture.width, 0);
        EXPECT_EQ(back.picture.height, 0);
    }
}

TEST_F(PictFiles, IdentifiesByFrameAndVersion)
{
    const std::string good = version2(1, 2, packedMap(1, 2, 2, std::string("\0\1", 2)));
    std::string emptyFrame = good, badVersion = good, version1 = good;
    emptyFrame[512 + 6] = emptyFrame[512 + 2];
    emptyFrame[512 + 7] = emptyFrame[512 + 3];
    badVersion[512 + 11] = '\x12';
    const std::pair<std::string, int32_t> cases[] = {
        {good, PictFormatCodec::kRecognised},
        {emptyFrame, PictFormatCodec::kNotRecognised},
        {badVersion, PictFormatCodec::kNotRecognised},
        {good.substr(0, 520), PictFormatCodec::kNotRecognised},
        {std::string(600, '\0'), PictFormatCodec::kNotRecognised},
        {"", PictFormatCodec::kNotRecognised},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.first.size());
        EXPECT_EQ(identify(put(entry.first)), entry.second);
    }
    EXPECT_EQ(identify(folder.file("missing.pict")), PictFormatCodec::kNotRecognised);
}

TEST_F(PictFiles, CodecAnswersAsAReadOnlyCodec)
{
    int32_t major, minor, build;
    codec.getVersion(major, minor, build);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(build, 68);
    EXPECT_EQ(codec.getAccessFlags(), 1);
    EXPECT_TRUE(codec.supportsProperty(7, nullptr));
    EXPECT_FALSE(codec.supportsProperty(6, nullptr));
    EXPECT_EQ(codec.getFileExtensionCount(), 2);
    EXPECT_EQ(codec.createWriteFile(), nullptr);
}

TEST_F(PictFiles, LengthsPastTheEndOfTheFileStopTheWalk)
{
    // Rows of 10 bytes: 0, 1, 0, 1, ... as a literal run, then 1 repeated.
    const std::string firstRow = std::string("\x0b\x09", 2) + std::string("\0\1\0\1\0\1\0\1\0\1", 10);
    const std::string map = packedMap(2, 10, 10, firstRow + "\x02\xf7\x01");
    const std::string good = version2(2, 10, map);
    ASSERT_EQ(identify(put(good)), PictFormatCodec::kRecognised);
    // A long comment, a region, a length-prefixed and a long length-prefixed opcode claiming
    // far more than the file holds, behind the map or before it; and the map cut short.
    const std::string claims[] = {be16(0x00A1) + be16(1) + be16(0xFFFF), be16(0x0080) + be16(0xFFFF),
                                  be16(0x0024) + be16(0xFFFF), be16(0x00D0) + be16(0xFFFF) + be16(0xFFFF)};
    for (const std::string& claim : claims) {
        std::string behind = version2(2, 10, map + claim);
        behind.resize(behind.size() - 2);
        EXPECT_EQ(pixels(put(behind)), pixels(put(good)));
        EXPECT_EQ(identify(put(version2(2, 10, claim + map))), PictFormatCodec::kUnsupportedVariant);
    }
    // The second row lost: the first is drawn, the rest stays index 0.
    std::string cut = version2(2, 10, packedMap(2, 10, 10, firstRow));
    cut.resize(cut.size() - 2);
    ReadBack back = readThrough(codec, put(cut));
    ASSERT_TRUE(back.frame);
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
    const std::vector<std::string> got = CodecTest::drain(*rows);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string("\0\1\0\1\0\1\0\1\0\1", 10));
    EXPECT_EQ(got[1], std::string(10, '\0'));
}

TEST_F(PictFiles, PackedRowsThatDoNotUnpackToTheirLengthAreDamage)
{
    // Rows of 10 bytes; the second row gives 128 bytes whichever size its count takes,
    // or 9 with a one-byte count and runs past the row with a two-byte one. A comment
    // behind the map keeps the file longer than the two-byte count.
    const std::string firstRow = std::string("\x0b\x09", 2) + std::string("\0\1\0\1\0\1\0\1\0\1", 10);
    const std::string comment = be16(0x00A1) + be16(1) + be16(3000) + std::string(3000, '\0');
    const std::string secondRows[] = {std::string("\x03\x81\x81\x00", 4),
                                      std::string("\x0a\x08", 2) + std::string(9, '\1')};
    for (const std::string& secondRow : secondRows) {
        SCOPED_TRACE(secondRow.size());
        const std::string path = put(version2(2, 10, packedMap(2, 10, 10, firstRow + secondRow) + comment));
        EXPECT_EQ(identify(path), PictFormatCodec::kUnsupportedVariant);
        ReadBack back;
        back.file.reset(codec.openReadFile(pathSpecifier(path)));
        back.frame.reset(back.file->openFrame(0));
        ASSERT_TRUE(back.frame);
        int32_t height = 0, width = 0;
        back.frame->getSize(height, width);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(width, 10);
        std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
        Pixlore::DataBuffer row(rows->getBytesPerRow());
        rows->start();
        EXPECT_EQ(raised([&] { rows->getRow(row); }), std::make_pair(std::string("Corrupt image file"), 8));
    }
}

TEST_F(PictFiles, DrawingIsClippedToTheFrameAndTheMap)
{
    // The map lies partly below and right of a frame of 2 x 4 and names a source past its bounds;
    // a destination below the frame draws nothing.
    std::string map = pixelMap(8, rect(1, 2, 4, 10), kWhiteBlack, rect(-5, 2, 40, 10), rect(-5, 2, 40, 10));
    for (int row = 0; row < 3; ++row)
        map += std::string("\x09\x07\1\1\1\1\1\1\1\1", 10);
    const std::string picture = version2(2, 4, map + be16(0x0001) + be16(10) + rect(0, 0, 2, 4));
    ReadBack back = readThrough(codec, put(picture));
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.picture.width, 4);
    EXPECT_EQ(back.picture.height, 2);
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
    const std::vector<std::string> got = CodecTest::drain(*rows);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string(4, '\0'));
    EXPECT_EQ(got[1], std::string("\0\0\1\1", 4));
}

TEST_F(PictFiles, HugeFramesAreRefusedAndHugeMapsHeldOnlyAsFarAsTheFileGoes)
{
    // 32767 x 32767 is past the pixel limit.
    const std::string map = packedMap(1, 2, 2, std::string("\0\1", 2));
    EXPECT_EQ(identify(put(version2(0x7FFF, 0x7FFF, map))), PictFormatCodec::kUnsupportedVariant);
    // A map of 32767 rows of 32767 bytes each from a few hundred bytes of file: the first
    // row's runs stop at the end of the file.
    std::string runs;
    for (int run = 0; run < 100; ++run)
        runs += std::string("\x81\0", 2);
    const std::string huge =
        pixelMap(0x7FFF, rect(0, 0, 0x7FFF, 0x7FFF), {0, 0, 0}, rect(0, 0, 1, 2), rect(0, 0, 1, 2)) +
        be16(0xFFFF) + runs;
    ReadBack back = readThrough(codec, put(version2(1, 2, huge)));
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.picture.width, 2);
}

// Sanitizers reserve far more address space than any limit this test sets.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PICT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PICT_SANITIZED 1
#endif
#endif

// Reads the first row of a picture with 200 MB of address space to spare, then
// exits 0 when that raised "Corrupt image file".
[[noreturn]] void readFirstRowInLittleRoom(PictFormatCodec& codec, const std::string& path)
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlim_t room = rlim_t(pages) * 4096 + (rlim_t(200) << 20);
    const rlimit limit = {room, room};
    setrlimit(RLIMIT_AS, &limit);
    std::unique_ptr<Pixlore::ReadImageFileInterface> file(codec.openReadFile(pathSpecifier(path)));
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(frame->getRowIterator());
    Pixlore::DataBuffer row(rows->getBytesPerRow());
    rows->start();
    const auto error = raised([&] { rows->getRow(row); });
    std::exit(error.first == "Corrupt image file" && error.second == 8 ? 0 : 1);
}

TEST_F(PictFiles, PlanesThatCannotBeAllocatedRaiseCorruptImageFile)
{
#ifdef PICT_SANITIZED
    GTEST_SKIP() << "address space limits do not hold under a sanitizer";
#endif
    // Two maps in a frame of 2^26 pixels: three planes of 128 MB each.
    const std::string map = packedMap(1, 2, 2, std::string("\0\1", 2));
    const std::string path = put(version2(8192, 8192, map + map));
    EXPECT_EXIT(readFirstRowInLittleRoom(codec, path), ::testing::ExitedWithCode(0), "");
}

} // namespace
