/*
 * Exercises the PCX codec in both directions: reading pictures from headers built byte by byte and
 * from tool-made fixtures, and writing frames that are read back. The reading tests assemble bytes
 * with pcxFile, patch single header fields where needed, and pass them through a fixture that
 * stores them in a scratch folder and opens them with the codec. The writing tests go through
 * writeThrough or drive a write file and its frame directly, then compare rows, raw bytes or error
 * codes. Where pcxtoppm or convert is installed, its decoding serves as an outside reference, so
 * those comparisons drop out on machines without the tools.
 */
#include "NativeCodecTestSupport.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/pcx/PcxFormatCodec.h"
#include "pixlore/codecs/pcx/PcxProperties.h"
#include "pixlore/codecs/pcx/PcxWriteFile.h"
#include "pixlore/models/ColorModel.h"

#include <cstring>

namespace {

using namespace NativeTest;
using Pixlore::PcxFormatCodec;
using PixloreTest::ScratchFolder;

// A PCX header of width x height with bits per plane and planes, then data.
std::string pcxFile(int32_t width, int32_t height, int bits, int planes, int bytesPerLine, const std::string& data,
                    int version = 5, int encoding = 1)
{
    // The header starts as 128 zero bytes, so the window's minimum x and y stay 0 unless a test
    // patches them, and the maximum fields hold the size less one. Two-byte fields go low byte
    // first: a width of 300 is stored as 299, bytes 0x2B and 0x01. The bytes per line are taken as
    // given and not checked against the width, which lets tests ask for lines too long or too
    // short.
    std::string bytes(128, '\0');
    bytes[0] = 10;
    bytes[1] = char(version);
    bytes[2] = char(encoding);
    bytes[3] = char(bits);
    bytes[8] = char(width - 1);
    bytes[9] = char((width - 1) >> 8);
    bytes[10] = char(height - 1);
    bytes[11] = char((height - 1) >> 8);
    bytes[65] = char(planes);
    bytes[66] = char(bytesPerLine);
    bytes[67] = char(bytesPerLine >> 8);
    return bytes + data;
}

class PcxFiles : public ::testing::Test {
protected:
    std::string put(const std::string& bytes)
    {
        // The counter gives each call a new name, so a file that _back may still hold open is not
        // overwritten by the next one.
        const std::string path = folder.file("file" + std::to_string(++_count) + ".pcx");
        writeFile(path, bytes);
        return path;
    }
    ReadBack read(const std::string& bytes) { return readThrough(codec, put(bytes)); }
    std::vector<std::string> rows(const std::string& bytes)
    {
        // The result is kept in the fixture rather than in a local, so a test can go on to ask the
        // same frame for its palette or colour kind. A file without a frame gives no rows, which a
        // comparison with expected rows then reports.
        _back = read(bytes);
        if (!_back.frame)
            return {};
        std::unique_ptr<Pixlore::RowIteratorInterface> iterator(_back.frame->getRowIterator());
        return CodecTest::drain(*iterator);
    }

    PcxFormatCodec codec;
    ScratchFolder folder;
    // Declared after codec and folder and so destroyed before them: the frame and file are gone
    // before the codec that opened them and the folder they lie in.
    ReadBack _back;

private:
    int _count = 0;
};

TEST_F(PcxFiles, ToolFixturesReadAsPcxtoppmReadsThem)
{
    if (!haveTool("pcxtoppm"))
        GTEST_SKIP() << "pcxtoppm is not installed";
    const char* names[] = {"nb_1.pcx",  "nb_4planes.pcx", "nb_4packed.pcx", "nb_8.pcx",  "nb_24.pcx",
                           "im_24.pcx", "im_8.pcx",       "pil_1.pcx",      "pil_L.pcx", "pil_P.pcx",
                           "pil_rgb.pcx"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        // A fixture that could not be made is passed over, so the remaining names are still
        // compared.
        if (readFile(path).empty())
            continue;
        EXPECT_EQ(codec.identifyFile(pathSpecifier(path), nullptr), PcxFormatCodec::kRecognised);
        ReadBack back = readThrough(codec, path);
        ASSERT_TRUE(back.frame);
        EXPECT_EQ(difference(back.picture, toolPicture("pcxtoppm", path)), "");
    }
}

// The first case is well formed and answers 0. Versions 1 and 4, encoding 0 and a file of 100
// bytes, shorter than the 128-byte header, answer 2. Two planes of 1 bit and four planes of 8
// bits, under an otherwise good header, answer 1.
TEST_F(PcxFiles, Identification)
{
    const std::string line(4, '\x01');
    struct Case {
        std::string bytes;
        int32_t result;
    } cases[] = {
        {pcxFile(4, 1, 8, 1, 4, line), 0},
        {pcxFile(4, 1, 8, 1, 4, line, 1), 2},
        {pcxFile(4, 1, 8, 1, 4, line, 4), 2},
        {pcxFile(4, 1, 8, 1, 4, line, 5, 0), 2},
        {pcxFile(4, 1, 1, 2, 1, line), 1},
        {pcxFile(4, 1, 8, 4, 4, line), 1},
        {std::string(100, '\x0A'), 2},
    };
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(codec.identifyFile(pathSpecifier(put(cases[index].bytes)), nullptr), cases[index].result);
    }
}

TEST_F(PcxFiles, RunsAndLiterals)
{
    // 193 200 is the single byte 200; a run of 5 reaches one byte past the
    // first line and goes on in the second.
    const std::string data("\xC1\xC8\x05\x06\x07\xC5\x09\x0A\x0B", 9);
    // The first line is filled by C8 05 06 07. The run of five 09 then fills the four bytes of the
    // second line, and its fifth byte, with 0A and 0B, lies beyond the picture.
    EXPECT_EQ(rows(pcxFile(4, 2, 8, 1, 4, data)),
              (std::vector<std::string>{std::string("\xC8\x05\x06\x07", 4), std::string("\x09\x09\x09\x09", 4)}));
}

TEST_F(PcxFiles, MonochromeWhiteIsClearAndAZeroMapIsBlackAndWhite)
{
    // White pixels are set bits in the file; 12 pixels wide, the bits past
    // the width clear.
    std::vector<std::string> got = rows(pcxFile(12, 1, 1, 1, 2, std::string("\xC1\xFF\x30", 3)));
    // The run gives FF and the literal 30 follows, so pixels 8 and 9 are the only black ones.
    // Inverted this is 00 CF, and clearing the four bits past pixel 11 leaves 00 C0.
    EXPECT_EQ(got, (std::vector<std::string>{std::string("\x00\xC0", 2)}));
    uint8_t palette[6] = {9, 9, 9, 9, 9, 9};
    // The answer is a byte count: two entries of three bytes. The 9s filled in beforehand show
    // that all six were written.
    ASSERT_EQ(_back.frame->getPalette(2, palette), 6);
    EXPECT_EQ(std::vector<uint8_t>(palette, palette + 6), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
}

TEST_F(PcxFiles, GrayByPaletteInformationReadsTheRedOfEachEntry)
{
    std::string bytes = pcxFile(2, 1, 8, 1, 2, std::string("\x01\x02", 2));
    bytes[68] = 2;
    std::string palette(768, '\0');
    palette[3] = 100, palette[4] = 1, palette[5] = 2;
    palette[6] = char(200), palette[7] = 3, palette[8] = 4;
    // The end palette is the byte 0x0C and then 256 triples. Pixels 1 and 2 take the reds of
    // entries 1 and 2, 100 and 200, which are 0x64 and 0xC8; the differing greens and blues would
    // show up if they were used.
    EXPECT_EQ(rows(bytes + '\x0C' + palette), (std::vector<std::string>{std::string("\x64\xC8", 2)}));
    EXPECT_EQ(_back.frame->getColorModelKind(), Pixlore::kGrayKind);
    // Without the end palette the gray map is the header's 16 entries and
    // black beyond them.
    std::string version3 = pcxFile(2, 1, 8, 1, 2, std::string("\x01\x40", 2), 3);
    version3[68] = 2;
    // The header's map starts at byte 16, so this is the red of entry 1. The second pixel's index,
    // 0x40, lies past the 16 entries and reads as 0.
    version3[16 + 3] = 77;
    EXPECT_EQ(rows(version3), (std::vector<std::string>{std::string("\x4D\x00", 2)}));
}

// Damaged headers: a window that ends before it starts gives no frame;
// lines longer than the row drop their surplus; shorter ones leave zeros.
TEST_F(PcxFiles, DamagedHeaders)
{
    std::string backwards = pcxFile(4, 1, 8, 1, 4, std::string(4, '\1'));
    backwards[4] = 10; // x min beyond x max
    ReadBack back = read(backwards);
    ASSERT_TRUE(back.file);
    EXPECT_EQ(back.frame, nullptr);
    // Each stored line has 4 bytes for a row of 2, so bytes 3, 4, 7 and 8 are dropped and the
    // second row starts at 5.
    EXPECT_EQ(rows(pcxFile(2, 2, 8, 1, 4, std::string("\1\2\3\4\5\6\7\x08", 8))),
              (std::vector<std::string>{std::string("\1\2", 2), std::string("\5\6", 2)}));
    EXPECT_EQ(rows(pcxFile(3, 2, 8, 1, 1, std::string("\1\2", 2))),
              (std::vector<std::string>{std::string("\1\0\0", 3), std::string("\2\0\0", 3)}));
    // A file that ends early: the rest is 0, nothing raised.
    EXPECT_EQ(rows(pcxFile(2, 2, 8, 1, 2, std::string("\xC3", 1))),
              (std::vector<std::string>{std::string(2, '\0'), std::string(2, '\0')}));
}

TEST_F(PcxFiles, Density)
{
    std::string bytes = pcxFile(2, 1, 8, 1, 2, std::string("\x01\x02", 2));
    // The horizontal value needs both bytes: 300 is 0x012C, stored as 0x2C then 0x01. For 150 the
    // low byte is enough, as the high one is already 0.
    bytes[12] = char(300 & 255), bytes[13] = char(300 >> 8), bytes[14] = char(150);
    ReadBack back = read(bytes);
    ASSERT_TRUE(back.frame);
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> property(back.frame->getProperty(3));
    // The cast only borrows the pointer; property still owns the object and has to outlive
    // density.
    auto* density = dynamic_cast<Pixlore::PcxDensityProperty*>(property.get());
    ASSERT_TRUE(density);
    double x, y;
    density->getResolution(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 150);
    // Refused are a value that is not whole and one above 65535, the most a two-byte field holds.
    EXPECT_FALSE(density->setResolution(72.5, 72));
    EXPECT_FALSE(density->setResolution(70000, 72));
    EXPECT_TRUE(density->setResolution(72, 96));
    EXPECT_EQ(density->fieldY(), 96);
}

// Writing ---------------------------------------------------------------

class PcxWriting : public ::testing::Test {
protected:
    PcxFormatCodec codec;
    ScratchFolder folder;
};

TEST_F(PcxWriting, RunLengthEncoding)
{
    Pixlore::CodecOutputFile output;
    const std::string path = folder.file("lines.bin");
    ASSERT_TRUE(output.create(pathSpecifier(path)));
    {
        Pixlore::CodecWriteBuffer out(output);
        // A count byte is 0xC0 plus a length of at most 63, so 130 equal bytes split into runs of
        // 63, 63 and 4: FF, FF and C4. In the second line C8 could be taken for a count itself and
        // is therefore written as a run of one.
        const std::string equal(130, 'v');
        Pixlore::encodePcxLine(reinterpret_cast<const uint8_t*>(equal.data()), equal.size(), out);
        const std::string mixed("\xC8\x64\x64", 3);
        Pixlore::encodePcxLine(reinterpret_cast<const uint8_t*>(mixed.data()), mixed.size(), out);
        // Flushed inside the inner scope, so the buffer has handed over its bytes and is gone
        // before the file is closed.
        out.flush();
    }
    output.keep();
    ASSERT_TRUE(output.close());
    EXPECT_EQ(readFile(path), std::string("\xFFv\xFFv\xC4v\xC1\xC8\xC2\x64", 10));
}

TEST_F(PcxWriting, WhatWeWriteTheToolsRead)
{
    const int32_t width = 70, height = 9;
    std::vector<std::string> indexes, bits;
    std::vector<uint8_t> palette;
    for (int entry = 0; entry < 40; ++entry)
        palette.insert(palette.end(), {uint8_t(entry * 6), uint8_t(255 - entry), uint8_t(entry * 3)});
    // The first 30 columns hold one value and so give a long run, while the rest change from pixel
    // to pixel. The remainder by 40 keeps each index inside the palette of 40 entries. In the
    // 1-bit rows, 70 pixels take 9 bytes and the last two bits stay clear, so the rows read back
    // can be compared byte for byte.
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x)
            row += char(x < 30 ? 5 : (x * 3 + y) % 40);
        indexes.push_back(row);
        std::string packed((width + 7) / 8, '\0');
        for (int32_t x = 0; x < width; ++x)
            if ((x + y) % 3 == 0)
                packed[x / 8] = char(packed[x / 8] | (0x80 >> (x % 8)));
        bits.push_back(packed);
    }
    struct Case {
        const char* name;
        int32_t kind;
        int32_t bits;
        std::vector<std::string>* rows;
        std::vector<uint8_t> palette;
    } cases[] = {
        {"palette.pcx", Pixlore::kPaletteKind, 8, &indexes, palette},
        {"gray.pcx", Pixlore::kGrayKind, 8, &indexes, {}},
        {"bitonal.pcx", Pixlore::kBitonalKind, 1, &bits, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        const int32_t bytesPerRow = c.bits == 1 ? (width + 7) / 8 : width;
        ASSERT_EQ(writeThrough(codec, path, c.kind, c.bits, c.bits, width, bytesPerRow, *c.rows, c.palette), 1);
        ReadBack back = readThrough(codec, path);
        ASSERT_TRUE(back.frame);
        EXPECT_EQ(back.frame->getColorModelKind(), c.kind);
        std::unique_ptr<Pixlore::RowIteratorInterface> iterator(back.frame->getRowIterator());
        EXPECT_EQ(CodecTest::drain(*iterator), *c.rows);
        if (haveTool("pcxtoppm")) {
            EXPECT_EQ(difference(toolPicture("pcxtoppm", path), back.picture), "");
        }
        // ImageMagick reads every 1-bit PCX file inverted, netpbm's own too.
        if (haveTool("convert") && c.bits == 8) {
            EXPECT_EQ(difference(parsePnm(run("convert " + quoted(path) + " -depth 8 ppm:-")), back.picture), "");
        }
    }
}

TEST_F(PcxWriting, RefusedFrames)
{
    const std::vector<std::string> one = {std::string("\1\2", 2)};
    // One row high: y max 0.
    EXPECT_EQ(writeThrough(codec, folder.file("thin.pcx"), Pixlore::kGrayKind, 8, 8, 2, 2, one), -1);
    EXPECT_FALSE(CodecTest::exists(folder.file("thin.pcx")));
    auto written = [&](const std::string& name) {
        auto file = std::unique_ptr<Pixlore::WriteImageFileInterface>(codec.createWriteFile());
        EXPECT_TRUE(file->setFileSpecifier(pathSpecifier(folder.file(name))));
        return file;
    };
    auto file = written("two.pcx");
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setColorModelKind(Pixlore::kGrayKind);
    frame->setSize(2, 2);
    frame->setBitsPerPixel(8);
    frame->setBitsUsedPerPixel(8);
    CodecTest::MemoryRows rows(2, 2, {one[0], one[0]});
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    // The first frame was written with status 1, so this refusal comes from the file already
    // having one and not from the frame itself.
    EXPECT_EQ(raised([&] { file->writeFrame(frame.get(), &rows); }),
              std::make_pair(std::string("PCX does not support multiple frames"), 5));
    EXPECT_EQ(raised([&] { frame->setColorModelKind(Pixlore::kRgbKind); }).second, 6);
    // setSize takes the height first, so 70000 is the width; the Size given to canWrite below has
    // the width first.
    EXPECT_EQ(raised([&] { frame->setSize(1, 70000); }).second, 9);
    EXPECT_EQ(raised([&] { frame->setBitsUsedPerPixel(4); }).second, 7);
    Pixlore::RgbGrayModel gray;
    EXPECT_TRUE(codec.canWrite(gray, Pixlore::Size{65535, 10}));
    // Lines of 65536 bytes do not fit the header's field.
    EXPECT_FALSE(codec.canWrite(gray, Pixlore::Size{65536, 10}));
}

TEST_F(PcxWriting, FullDiskLeavesNoFile)
{
    std::vector<std::string> rows;
    for (int y = 0; y < 400; ++y) {
        std::string row(400, '\0');
        // Neighbouring pixels differ by 7, so no runs form and the 400 x 400 picture needs at
        // least 160000 bytes, far past the limit of 30000. With equal pixels it could shrink
        // enough to fit and nothing would fail.
        for (int x = 0; x < 400; ++x)
            row[x] = char(x * 7 + y);
        rows.push_back(row);
    }
    const std::string path = folder.file("full.pcx");
    {
        PixloreTest::FileSizeLimit limit(30000);
        EXPECT_EQ(writeThrough(codec, path, Pixlore::kGrayKind, 8, 8, 400, 400, rows), -1);
    }
    EXPECT_FALSE(CodecTest::exists(path));
}

} // namespace
