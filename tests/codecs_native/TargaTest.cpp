/*
 * Builds small Targa files in memory, reads them back through the codec, then writes pictures and
 * checks the bytes that land on disk. The reading tests assemble a header and payload, put them in
 * a scratch folder and hand the path to the codec. The writing tests go the other way and compare
 * the file with its expected layout. Outside tools serve as a second opinion where they are
 * installed. The numeric answers and error codes are part of what is tested, so a changed code
 * fails here even when the picture is right.
 */
#include "NativeCodecTestSupport.h"

#include "pixlore/codecs/targa/TargaFormatCodec.h"
#include "pixlore/codecs/targa/TargaProperties.h"
#include "pixlore/models/ColorModel.h"

#include <cstring>

namespace {

using namespace NativeTest;
using Pixlore::TargaFormatCodec;
using PixloreTest::ScratchFolder;

// Twenty-six bytes: eight zero bytes, then the 18-byte signature with its dot and closing NUL. The
// length is passed because the string constructor would otherwise stop at that NUL. The zero start
// also means that no extension area is pointed to, which the writing test relies on.
const std::string kFooter = std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18);

// An 18-byte Targa header, then the rest.
std::string tgaFile(int type, int width, int height, int depth, int descriptor, const std::string& rest,
                    int mapLength = 0, int mapBits = 0)
{
    // Fields not set below stay zero, among them the image ID length, so the colour map or the
    // pixels start right at byte 18.
    std::string bytes(18, '\0');
    bytes[1] = char(mapLength ? 1 : 0);
    bytes[2] = char(type);
    // Sixteen-bit fields are stored low byte first. A map of 300 entries gives 0x2C here and 0x01
    // in the next byte.
    bytes[5] = char(mapLength);
    bytes[6] = char(mapLength >> 8);
    bytes[7] = char(mapBits);
    bytes[12] = char(width);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height);
    bytes[15] = char(height >> 8);
    bytes[16] = char(depth);
    // Bits 4 and 5 choose the corner where the rows start, bits 6 and 7 interleaving, and the low
    // four bits hold the number of alpha bits.
    bytes[17] = char(descriptor);
    return bytes + rest;
}

class TargaFiles : public ::testing::Test {
protected:
    std::string put(const std::string& bytes)
    {
        // The counter gives each call its own name, so a test that reads several files never
        // overwrites one that an earlier ReadBack may still have open.
        const std::string path = folder.file("file" + std::to_string(++_count) + ".tga");
        writeFile(path, bytes);
        return path;
    }
    int32_t identify(const std::string& bytes) { return codec.identifyFile(pathSpecifier(put(bytes)), nullptr); }
    ReadBack read(const std::string& bytes) { return readThrough(codec, put(bytes)); }

    TargaFormatCodec codec;
    ScratchFolder folder;

private:
    int _count = 0;
};

TEST_F(TargaFiles, ToolFixturesReadAsTheToolsReadThem)
{
    const char* names[] = {"nb_24.tga",  "nb_24rle.tga",  "nb_cmap.tga",   "nb_cmaprle.tga", "nb_mono.tga",
                           "nb_monorle.tga", "im_24.tga", "im_24rle.tga",  "pil_rgb.tga",    "pil_rgbrle.tga",
                           "pil_rgba.tga", "pil_L.tga",   "pil_P.tga",     "hand_16rle.tga", "hand_32_topright.tga"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        // A fixture that yields no bytes is passed over instead of failing the test.
        if (readFile(path).empty())
            continue;
        EXPECT_EQ(codec.identifyFile(pathSpecifier(path), nullptr), TargaFormatCodec::kRecognised);
        ReadBack back = readThrough(codec, path);
        ASSERT_TRUE(back.frame);
        // GTEST_SKIP returns from the test body, so without the tool the loop ends at the first
        // fixture present, after its identification and frame checks.
        if (!haveTool("tgatoppm"))
            GTEST_SKIP() << "tgatoppm is not installed";
        // For orientations 1 and 3 each row of the reference is mirrored in place before
        // comparing. Swapping stops at half the width, so with five columns 0 and 1 trade with 4
        // and 3, and column 2 stays.
        Picture theirs = toolPicture("tgatoppm", path);
        // tgatoppm ignores the right-to-left bit.
        if (back.frame->getOrientation() == 1 || back.frame->getOrientation() == 3)
            for (int32_t y = 0; y < theirs.height; ++y)
                for (int32_t x = 0; x < theirs.width / 2; ++x)
                    for (int channel = 0; channel < 3; ++channel)
                        std::swap(theirs.rgb[3 * (size_t(y) * theirs.width + x) + channel],
                                  theirs.rgb[3 * (size_t(y) * theirs.width + theirs.width - 1 - x) + channel]);
        EXPECT_EQ(difference(back.picture, theirs), "");
    }
}

TEST_F(TargaFiles, Identification)
{
    // Sixty-four bytes are more than any 2 by 2 picture below needs, so no case is refused for
    // lack of pixels.
    const std::string pixels(64, '\x10');
    // Codes 1 and 2 are different refusals. An interleave bit, an empty or 300-entry map and
    // 32-bit mapped or gray pixels give 1. A zero width, 8-bit true colour, 16-bit indexes and a
    // file shorter than the header give 2. The 300-entry case carries its full 900 bytes of map,
    // so the entry count decides and not a short file.
    struct Case {
        std::string bytes;
        int32_t result;
    } cases[] = {
        {tgaFile(2, 2, 2, 24, 0, pixels), 0},
        // With the footer, type 10 at 24 bits whatever else the header holds.
        {tgaFile(10, 2, 2, 24, 0xC0, pixels + kFooter).replace(1, 1, "\x07"), 0},
        {tgaFile(2, 2, 2, 24, 0x40, pixels), 1},
        {tgaFile(2, 0, 2, 24, 0, pixels), 2},
        {tgaFile(2, 2, 2, 8, 0, pixels), 2},
        {tgaFile(1, 2, 2, 16, 0, pixels, 2, 24), 2},
        {tgaFile(1, 2, 2, 8, 0, pixels, 0, 24), 1},
        {tgaFile(1, 2, 2, 8, 0, std::string(900, '\0'), 300, 24), 1},
        {tgaFile(2, 2, 2, 15, 0, pixels), 0},
        // Colour-mapped and gray pictures of 32 bits, footer or not.
        {tgaFile(1, 2, 2, 32, 0, pixels + kFooter, 2, 24), 1},
        {tgaFile(3, 2, 2, 32, 0, pixels + kFooter), 1},
        {std::string(10, '\0'), 2},
    };
    // The cases have no names, so the index in the trace tells which one failed.
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(identify(cases[index].bytes), cases[index].result);
    }
}

TEST_F(TargaFiles, OrientationsAndSixteenBitPixels)
{
    // 0x7FFF white, 0x0421 (8, 8, 8).
    const std::string pixels("\xFF\x7F\x21\x04", 4);
    // Bit 5 set means the top row comes first, and bit 4 that pixels run right to left. The two
    // together give the four orientation codes.
    struct Case {
        int descriptor;
        int32_t orientation;
    } cases[] = {{0x00, 2}, {0x10, 3}, {0x20, 0}, {0x30, 1}};
    for (const Case& c : cases) {
        ReadBack back = read(tgaFile(2, 2, 1, 16, c.descriptor, pixels));
        ASSERT_TRUE(back.frame);
        EXPECT_EQ(back.frame->getOrientation(), c.orientation);
        EXPECT_EQ(back.frame->getBitsUsedPerPixel(), 24);
        std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
        // White comes first for all four descriptors: the codec hands out pixels in file order and
        // only reports the orientation, leaving the turning to the caller. Five-bit samples widen
        // to eight bits, 31 to 255 and 1 to 8. Rows hold four bytes a pixel with 255 in the last,
        // although 24 bits are reported as used.
        EXPECT_EQ(CodecTest::drain(*rows)[0], std::string("\xFF\xFF\xFF\xFF\x08\x08\x08\xFF", 8));
    }
}

// A run packet of 10 pixels with 4 left in the row: the next row begins
// with the other 6.
TEST_F(TargaFiles, RunPacketsContinueOnTheNextRow)
{
    // A packet's low seven bits hold its length less one, and the top bit marks a run. So 0x01
    // brings two literal pixels, 0x89 a run of ten sevens, and the last 0x01 two more literals.
    const std::string packets = std::string("\x01\x01\x02", 3) + "\x89\x07" + "\x01\x08\x09";
    // The packets give 2 + 10 + 2 = 14 of the 18 pixels. The last row therefore holds 8 and 9, and
    // its other four pixels must come out as zeros.
    ReadBack back = read(tgaFile(11, 6, 3, 8, 0x20, packets));
    ASSERT_TRUE(back.frame);
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
    EXPECT_EQ(CodecTest::drain(*rows),
              (std::vector<std::string>{std::string("\1\2\7\7\7\7", 6), std::string("\7\7\7\7\7\7", 6),
                                        std::string("\x08\x09\0\0\0\0", 6)}));
}

TEST_F(TargaFiles, TransparencyAndColorMaps)
{
    ReadBack alpha = read(tgaFile(2, 1, 1, 32, 8, std::string("\1\2\3\4", 4)));
    ASSERT_TRUE(alpha.frame);
    EXPECT_EQ(alpha.frame->getBitsUsedPerPixel(), 32);
    // getProperty hands over ownership, hence the unique_ptr. Id 6 asks for the transparency.
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> transparency(alpha.frame->getProperty(6));
    ASSERT_TRUE(dynamic_cast<Pixlore::TargaTransparency*>(transparency.get()));
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(alpha.frame->getRowIterator());
    // The file stores blue, green, red, alpha, and the rows deliver red, green, blue, alpha: 1 2 3
    // 4 becomes 3 2 1 4.
    EXPECT_EQ(CodecTest::drain(*rows)[0], std::string("\3\2\1\4", 4));
    ReadBack opaque = read(tgaFile(2, 1, 1, 24, 0, std::string("\1\2\3", 3)));
    ASSERT_TRUE(opaque.frame);
    EXPECT_EQ(opaque.frame->getProperty(6), nullptr);
    // A colour map of 16-bit entries by the 5-5-5 rule.
    ReadBack mapped = read(tgaFile(1, 2, 1, 8, 0x20, std::string("\xFF\x7F\x21\x04\x01\x00", 6), 2, 16));
    ASSERT_TRUE(mapped.frame);
    // Entry 0 is white and entry 1 is (8, 8, 8). The pixels are the indexes 1 and 0, so the gray
    // one comes first.
    EXPECT_EQ(mapped.picture.rgb, (std::vector<uint8_t>{8, 8, 8, 255, 255, 255}));
}

// Files cut short: the rows they do not hold are black, nothing raised.
TEST_F(TargaFiles, TruncatedFiles)
{
    // The picture needs twelve bytes and gets five. The first pixel is whole and reads as 3, 2, 1;
    // bytes 4 and 5 are only part of the second, which is dropped and stays black.
    ReadBack raw = read(tgaFile(2, 2, 2, 24, 0x20, std::string("\1\2\3\4\5", 5)));
    ASSERT_TRUE(raw.frame);
    EXPECT_EQ(raw.picture.rgb, (std::vector<uint8_t>{3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // 0xFF announces a run of 128 pixels, but just one of the three bytes of its colour follows.
    // Without a whole colour nothing is painted, and all twelve output bytes stay zero.
    ReadBack packets = read(tgaFile(10, 2, 2, 24, 0x20, std::string("\xFF\1", 2)));
    ASSERT_TRUE(packets.frame);
    EXPECT_EQ(packets.picture.rgb, std::vector<uint8_t>(12, 0));
}

// Writing ---------------------------------------------------------------

class TargaWriting : public ::testing::Test {
protected:
    TargaFormatCodec codec;
    ScratchFolder folder;
};

TEST_F(TargaWriting, TrueColorWithAndWithoutAlpha)
{
    RgbSource source = rgbSource(11, 5);
    const std::string plain = folder.file("plain.tga");
    ASSERT_EQ(writeThrough(codec, plain, Pixlore::kRgbKind, 32, 32, source.width, 4 * source.width, source.rows), 1);
    std::string bytes = readFile(plain);
    // No transparency property: 24 bits, no extension area.
    EXPECT_EQ(uint8_t(bytes[16]), 24);
    // 18 header bytes, 165 of pixels and 26 of footer make 209. The rows handed in have four bytes
    // a pixel, so the fourth was dropped on the way.
    EXPECT_EQ(bytes.size(), 18u + 11 * 5 * 3 + 26);
    // Matching the whole footer, zeros included, also proves that the extension offset is 0.
    EXPECT_EQ(bytes.substr(bytes.size() - 26), kFooter);
    EXPECT_EQ(codec.identifyFile(pathSpecifier(plain), nullptr), 0);
    if (haveTool("tgatoppm")) {
        EXPECT_EQ(difference(toolPicture("tgatoppm", plain), parsePnm(source.ppm)), "");
    }
    // ImageMagick leaves the rows in file order unless asked to turn them.
    if (haveTool("convert")) {
        EXPECT_EQ(difference(parsePnm(run("convert " + quoted(plain) + " -auto-orient -depth 8 ppm:-")),
                             parsePnm(source.ppm)),
                  "");
    }

    const std::string withAlpha = folder.file("alpha.tga");
    // Handing this property to the writer is what switches the file to 32 bits and adds the
    // extension area; pixel format and rows are the same as for the plain file.
    Pixlore::TargaTransparency transparency;
    ASSERT_EQ(writeThrough(codec, withAlpha, Pixlore::kRgbKind, 32, 32, source.width, 4 * source.width, source.rows,
                           {}, &transparency),
              1);
    bytes = readFile(withAlpha);
    EXPECT_EQ(uint8_t(bytes[16]), 32);
    EXPECT_EQ(uint8_t(bytes[17]), 8);
    // 18 + 220 = 238, the place where the pixels end and the extension area must begin.
    const size_t extension = 18 + 11 * 5 * 4;
    ASSERT_EQ(bytes.size(), extension + 495 + 26);
    // The area opens with its own size, low byte first: 0xEF and 0x01 make 495.
    EXPECT_EQ(uint8_t(bytes[extension]) | uint8_t(bytes[extension + 1]) << 8, 495);
    EXPECT_EQ(uint8_t(bytes[extension + 494]), 4);
    const std::string footer = bytes.substr(extension + 495);
    // The footer's first field must point back at the extension area, here 238. Three of its four
    // bytes are enough for a file this small.
    EXPECT_EQ(uint32_t(uint8_t(footer[0]) | uint8_t(footer[1]) << 8 | uint8_t(footer[2]) << 16), extension);
    std::vector<uint8_t> alpha;
    ReadBack back = readThrough(codec, withAlpha);
    ASSERT_TRUE(back.frame);
    // The picture is read a second time because only this call fills the alpha vector.
    Picture ours = readPicture(*back.frame, &alpha);
    EXPECT_EQ(difference(ours, parsePnm(source.ppm)), "");
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x)
            ASSERT_EQ(alpha[size_t(y) * source.width + x], uint8_t(source.rows[y][4 * x + 3]));
    if (haveTool("convert")) {
        const std::string theirs = run("convert " + quoted(withAlpha) + " -auto-orient -depth 8 rgba:-");
        std::string expected;
        for (const std::string& row : source.rows)
            expected += row;
        // The tool's raw RGBA output has no padding, so it must equal the source rows joined end
        // to end.
        EXPECT_EQ(theirs, expected);
    }
}

TEST_F(TargaWriting, GrayAndColorMapped)
{
    // Lengths are spelled out because the rows contain zero bytes.
    std::vector<std::string> rows = {std::string("\0\1\2", 3), std::string("\x80\xFF\x10", 3)};
    const std::string gray = folder.file("gray.tga");
    ASSERT_EQ(writeThrough(codec, gray, Pixlore::kGrayKind, 8, 8, 3, 3, rows), 1);
    std::string bytes = readFile(gray);
    EXPECT_EQ(uint8_t(bytes[2]), 3);
    EXPECT_EQ(uint8_t(bytes[1]), 0);
    EXPECT_EQ(bytes.size(), 18u + 6 + 26);
    Picture ours = readThrough(codec, gray).picture;
    if (haveTool("tgatoppm")) {
        EXPECT_EQ(difference(toolPicture("tgatoppm", gray), ours), "");
    }

    const std::string mapped = folder.file("mapped.tga");
    std::vector<uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    std::vector<std::string> indexes = {std::string("\0\1\2", 3), std::string("\2\1\0", 3)};
    ASSERT_EQ(writeThrough(codec, mapped, Pixlore::kPaletteKind, 8, 8, 3, 3, indexes, palette), 1);
    bytes = readFile(mapped);
    // Always 256 entries; those past the palette are black.
    EXPECT_EQ(bytes.size(), 18u + 256 * 3 + 6 + 26);
    // The palette goes in as red, green, blue triples and is stored blue first, so the red entry
    // 255 0 0 becomes 0 0 255.
    EXPECT_EQ(bytes.substr(18, 9), std::string("\0\0\xFF\0\xFF\0\xFF\0\0", 9));
    // Entry 3, the first one past the palette, starts at 18 + 3 * 3 = 27.
    EXPECT_EQ(bytes.substr(27, 3), std::string(3, '\0'));
    ReadBack back = readThrough(codec, mapped);
    ASSERT_TRUE(back.frame);
    // The reader reports the 256 stored entries, not the three that were given.
    EXPECT_EQ(back.frame->getPaletteCount(), 256);
    EXPECT_EQ(back.picture.rgb,
              (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0}));
    if (haveTool("tgatoppm")) {
        EXPECT_EQ(difference(toolPicture("tgatoppm", mapped), back.picture), "");
    }
}

TEST_F(TargaWriting, RefusedFrames)
{
    const std::vector<std::string> one = {std::string("\1\2", 2)};
    std::unique_ptr<Pixlore::WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(folder.file("two.tga"))));
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setColorModelKind(Pixlore::kGrayKind);
    // Height comes first here, unlike in Size, which takes the width first.
    frame->setSize(1, 2);
    frame->setBitsPerPixel(8);
    frame->setBitsUsedPerPixel(8);
    CodecTest::MemoryRows rows(2, 2, one);
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    // The same frame and rows were just accepted, so the second call alone is what raises.
    EXPECT_EQ(raised([&] { file->writeFrame(frame.get(), &rows); }),
              std::make_pair(std::string("Targa does not support multiple frames"), 5));
    // The setters check their values at once, before any write is tried.
    EXPECT_EQ(raised([&] { frame->setColorModelKind(Pixlore::kBitonalKind); }),
              std::make_pair(std::string("Invalid Color Model"), 6));
    EXPECT_EQ(raised([&] { frame->setBitsPerPixel(16); }).second, 7);

    // A width of 65535 does not fit.
    std::unique_ptr<Pixlore::WriteImageFileInterface> wide(codec.createWriteFile());
    ASSERT_TRUE(wide->setFileSpecifier(pathSpecifier(folder.file("wide.tga"))));
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> wideFrame(wide->createFrame());
    wideFrame->setColorModelKind(Pixlore::kGrayKind);
    wideFrame->setSize(1, 65535);
    wideFrame->setBitsPerPixel(8);
    wideFrame->setBitsUsedPerPixel(8);
    CodecTest::MemoryRows wideRows(65535, 65535, {std::string(65535, '\0')});
    // setSize took this width without complaint; the limit is applied when the frame is written.
    EXPECT_EQ(raised([&] { wide->writeFrame(wideFrame.get(), &wideRows); }),
              std::make_pair(std::string("Parameters Set mismatch"), 4));
    // The writer is destroyed before the check, so the file must be gone once its owner is.
    wide.reset();
    EXPECT_FALSE(CodecTest::exists(folder.file("wide.tga")));
    Pixlore::RgbModel rgb(24);
    // canWrite draws the same line as writeFrame: 65535 is refused and 65534 is the largest width
    // taken.
    EXPECT_FALSE(codec.canWrite(rgb, Pixlore::Size{65535, 2}));
    EXPECT_TRUE(codec.canWrite(rgb, Pixlore::Size{65534, 2}));
}

// Rows that report more rows than the frame: refused before anything is
// written, never written over the header.
TEST_F(TargaWriting, ExtraRowsAreRefused)
{
    std::unique_ptr<Pixlore::WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(folder.file("extra.tga"))));
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setColorModelKind(Pixlore::kGrayKind);
    frame->setSize(1, 2);
    frame->setBitsPerPixel(8);
    frame->setBitsUsedPerPixel(8);
    CodecTest::MemoryRows rows(2, 2, {std::string("\1\2", 2), std::string("\3\4", 2), std::string("\5\6", 2)});
    EXPECT_EQ(raised([&] { file->writeFrame(frame.get(), &rows); }).second, 3);
    // The row count, 3 against a height of 1, is compared before the rows are started, so the
    // source is left untouched.
    EXPECT_EQ(rows.starts, 0);
}

TEST_F(TargaWriting, FullDiskLeavesNoFile)
{
    // At 24 bits the picture takes 120,000 bytes of pixels, six times the limit set below, so
    // writing must fail partway.
    RgbSource source = rgbSource(200, 200);
    const std::string path = folder.file("full.tga");
    {
        // The limit lives in its own block so that it ends before the checks that follow.
        PixloreTest::FileSizeLimit limit(20000);
        EXPECT_EQ(writeThrough(codec, path, Pixlore::kRgbKind, 32, 24, source.width, 4 * source.width, source.rows),
                  -1);
    }
    EXPECT_FALSE(CodecTest::exists(path));
}

} // namespace
