/*
 * Writes small made-up pictures with PngFormatCodec and judges the result from outside: by raw
 * chunk bytes, and by pixels that Pillow and ImageMagick decode. Most of the tests fill a Picture,
 * attach properties to it by address and write it into the fixture's scratch folder. Others drive
 * the write file and its frame directly, to see which properties a frame takes, which descriptions
 * raise an exception and what a failed write leaves on disk. Pixels and properties are also read
 * back through the codec in places, as a round trip.
 */
#include "PngTestSupport.h"

#include "pixlore/codecs/png/PngCustomProperties.h"
#include "pixlore/codecs/png/PngStandardProperties.h"
#include "pixlore/codecs/png/PngWriteFile.h"

#include <cmath>

using namespace Pixlore;
using namespace PngTest;
using PixloreTest::expectRaises;

namespace {

using CodecTest::describe;
using CodecTest::Picture;
using CodecTest::writePicture;

// Builds rows of four bytes a pixel: red, green, blue and a fourth byte that counts as alpha only
// on request. Pixel (1, 1) is 40, 50, 8, 225. Larger coordinates wrap in the cast to char, which
// does no harm since tests compare against these same rows.
Picture rgbPicture(int32_t width, int32_t height, int32_t bitsUsed = 32)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bitsUsed = bitsUsed;
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x)
            row += std::string{char(x * 40), char(y * 50), char(x * y + 7), char(255 - 30 * x)};
        picture.rows.push_back(row);
    }
    return picture;
}

// Builds rows of one byte a pixel, whatever bitsUsed says, with each row shifted by three: with 16
// values row 2 starts at 6, and x = 10 wraps to 0. Kind 2 also gets a palette of three bytes an
// entry. values and bitsUsed are not checked against each other, so a test can ask for a
// contradictory picture.
Picture indexPicture(int32_t kind, int32_t bitsUsed, int32_t width, int32_t height, int32_t values)
{
    Picture picture;
    picture.kind = kind;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = 8;
    picture.bitsUsed = bitsUsed;
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x)
            row += char((x + 3 * y) % values);
        picture.rows.push_back(row);
    }
    if (kind == 2) {
        for (int32_t entry = 0; entry < values; ++entry)
            picture.palette += std::string{char(entry * 16), char(255 - entry * 16), char(entry * 7)};
    }
    return picture;
}

void writePng(const std::string& path, const Picture& picture)
{
    PngFormatCodec codec;
    CodecTest::writeFileOf(codec, path, picture);
}

// The pixels as red, green, blue and alpha, as a reader outside decodes them.
std::string pixelsByPil(const std::string& path)
{
    return CodecTest::run(std::string(CodecTest::python()) +
                          " -c 'import sys; from PIL import Image; "
                          "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert(\"RGBA\").tobytes())' " +
                          CodecTest::quoted(path));
}

// ImageMagick is asked for raw RGBA at 8 bits a sample, the same layout pixelsByPil returns, so
// both can be compared with rgbaOf or with each other.
std::string pixelsByMagick(const std::string& path)
{
    return CodecTest::run("convert " + CodecTest::quoted(path) + " -depth 8 RGBA:-");
}

// The check is optional: without pngcheck on the machine it passes silently. Error output is
// merged into the report so that a failure shows the tool's complaint.
void expectPngcheckPasses(const std::string& path)
{
    if (!CodecTest::haveTool("pngcheck"))
        return;
    int status = -1;
    std::string report = CodecTest::run("pngcheck " + CodecTest::quoted(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
}

// Joins the rows into what an outside reader should return. Without keepAlpha the fourth byte is
// replaced by 255, because a reader that turns an RGB file into RGBA makes each pixel opaque.
std::string rgbaOf(const Picture& picture, bool keepAlpha)
{
    std::string all;
    for (const std::string& row : picture.rows) {
        for (size_t at = 0; at < row.size(); at += 4)
            all += row.substr(at, 3) + (keepAlpha ? row.substr(at + 3, 1) : std::string("\xff"));
    }
    return all;
}

// Spells values as big-endian 16-bit samples, the form tRNS and bKGD use for gray and RGB images
// even at a depth of eight bits: 255 becomes 00 FF.
std::string bytes16(std::initializer_list<int> values)
{
    std::string out;
    for (int value : values)
        out += std::string{char(value >> 8), char(value & 0xFF)};
    return out;
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own scratch
// folder. That lets tests reuse file names, and lets one of them count the folder's entries.
class PngWrite : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return _scratch.file(name); }
    std::vector<Chunk> chunksOfFile(const std::string& name) const
    {
        return chunksOf(PixloreTest::readFile(path(name)));
    }

    PixloreTest::ScratchFolder _scratch;
};

} // namespace

TEST_F(PngWrite, RgbDropsTheFourthByteUnlessAnAlphaTransparencyIsGiven)
{
    REQUIRE_TOOL("convert");
    const Picture plain = rgbPicture(7, 5);
    writePng(path("plain.png"), plain);
    std::vector<Chunk> chunks = chunksOfFile("plain.png");
    ASSERT_FALSE(chunks.empty());
    // IHDR data starts with four bytes each of width and height, so bytes 8 and 9 are the bit
    // depth and the colour type: here 8 bits and type 2, RGB without alpha.
    EXPECT_EQ(chunks[0].data.substr(8, 2), std::string("\x08\x02", 2));
    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_EQ(pixelsByPil(path("plain.png")), rgbaOf(plain, false));
    EXPECT_EQ(pixelsByMagick(path("plain.png")), rgbaOf(plain, false));
    expectPngcheckPasses(path("plain.png"));

    Picture alpha = rgbPicture(7, 5);
    const PngTransparency channel(FormatCodecTransparency::kAlphaChannel);
    // The picture holds only the address, so the property has to live until the write is done.
    alpha.properties = {&channel};
    writePng(path("alpha.png"), alpha);
    // The same rows now give colour type 6, RGB with alpha, and the fourth byte must come back
    // unchanged.
    EXPECT_EQ(chunksOfFile("alpha.png")[0].data.substr(8, 2), std::string("\x08\x06", 2));
    EXPECT_EQ(pixelsByPil(path("alpha.png")), rgbaOf(alpha, true));
    EXPECT_EQ(pixelsByMagick(path("alpha.png")), rgbaOf(alpha, true));

    writePng(path("rgb24.png"), rgbPicture(3, 2, 24));
    EXPECT_EQ(chunksOfFile("rgb24.png")[0].data.substr(8, 2), std::string("\x08\x02", 2));
}

TEST_F(PngWrite, BitonalPalettesAndGray)
{
    // Bitonal rows: a set bit is black, PNG sample 0.
    Picture bitonal;
    bitonal.kind = 4;
    bitonal.width = 10;
    bitonal.height = 2;
    bitonal.bitsPerPixel = 1;
    bitonal.bitsUsed = 1;
    // Ten pixels fill one byte and two bits of the next, highest bit first. F0 40 makes pixels 0
    // to 3 and 9 black; 0F 80 makes pixels 4 to 8 black. The lengths are given because string
    // literals with escapes such as \x00 would otherwise end early elsewhere in this test.
    bitonal.rows = {std::string("\xF0\x40", 2), std::string("\x0F\x80", 2)};
    writePng(path("bitonal.png"), bitonal);
    EXPECT_EQ(chunksOfFile("bitonal.png")[0].data.substr(8, 2), std::string("\x01\x00", 2));
    std::string expected;
    for (const std::string& row : bitonal.rows) {
        for (int x = 0; x < 10; ++x) {
            const bool black = (uint8_t(row[x / 8]) >> (7 - x % 8)) & 1;
            expected += black ? std::string("\x00\x00\x00\xff", 4) : std::string("\xff\xff\xff\xff", 4);
        }
    }
    EXPECT_EQ(pixelsByPil(path("bitonal.png")), expected);

    // Palettes of four and of one bit from rows of one index a byte.
    for (int32_t bits : {4, 1}) {
        SCOPED_TRACE(bits);
        // 1 << bits gives 16 or 2 values, as many as the depth can index. The rows still hold one
        // index a byte, so the writer has to pack them: 11 pixels take 6 bytes at four bits and 2
        // bytes at one bit.
        const Picture palette = indexPicture(2, bits, 11, 3, 1 << bits);
        const std::string name = "palette" + std::to_string(bits) + ".png";
        writePng(path(name), palette);
        std::vector<Chunk> chunks = chunksOfFile(name);
        EXPECT_EQ(uint8_t(chunks[0].data[8]), bits);
        EXPECT_EQ(chunks[0].data[9], 3);
        ASSERT_TRUE(findChunk(chunks, "PLTE"));
        EXPECT_EQ(findChunk(chunks, "PLTE")->data, palette.palette);
        // Without a conversion Pillow hands out the palette indexes themselves, one a byte, so
        // they compare directly with the joined rows and not merely by colour.
        std::string indexes = CodecTest::run(std::string(CodecTest::python()) +
                                             " -c 'import sys; from PIL import Image; "
                                             "sys.stdout.buffer.write(Image.open(sys.argv[1]).tobytes())' " +
                                             CodecTest::quoted(path(name)));
        std::string all;
        for (const std::string& row : palette.rows)
            all += row;
        EXPECT_EQ(indexes, all);
        expectPngcheckPasses(path(name));
    }

    const Picture gray = indexPicture(3, 8, 9, 4, 256);
    writePng(path("gray.png"), gray);
    EXPECT_EQ(chunksOfFile("gray.png")[0].data.substr(8, 2), std::string("\x08\x00", 2));
    PngFormatCodec codec;
    // Gray is checked by a round trip: the codec's own reader must return the rows joined without
    // padding.
    OpenImage image = openPng(codec, path("gray.png"));
    ASSERT_TRUE(image.frame);
    EXPECT_EQ(decodeAll(*image.frame), gray.rows[0] + gray.rows[1] + gray.rows[2] + gray.rows[3]);
}

TEST_F(PngWrite, InterlacedAndPlainDecodeAlike)
{
    REQUIRE_TOOL("convert");
    // 19 by 17 is more than two of Adam7's 8 by 8 tiles each way and a multiple of eight in
    // neither, so the passes also meet partly filled tiles at the right and bottom edges.
    Picture plain = rgbPicture(19, 17);
    writePng(path("plain.png"), plain);
    PngInterlacing interlacing;
    interlacing.setValue(true);
    // A copy of the same picture, so the interlacing property is the only difference between the
    // two files.
    Picture interlaced = plain;
    interlaced.properties = {&interlacing};
    writePng(path("interlaced.png"), interlaced);
    std::vector<Chunk> chunks = chunksOfFile("interlaced.png");
    // Byte 12 is the last of the IHDR data, the interlace method; 1 is Adam7.
    EXPECT_EQ(chunks[0].data[12], 1);
    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_EQ(chunksOfFile("plain.png").back().type, "IEND");
    EXPECT_EQ(pixelsByMagick(path("interlaced.png")), pixelsByMagick(path("plain.png")));
    EXPECT_EQ(pixelsByPil(path("interlaced.png")), rgbaOf(plain, false));
    expectPngcheckPasses(path("interlaced.png"));
    const std::string verbose = CodecTest::run("identify -verbose " + CodecTest::quoted(path("interlaced.png")));
    EXPECT_NE(verbose.find("png:IHDR.interlace_method: 1 (Adam7 method)"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("png:IHDR.color-type-orig: 2"), std::string::npos);
    EXPECT_NE(verbose.find("Geometry: 19x17"), std::string::npos);
}

// What setProperty answers depends on the colour model set at that moment, so the order of calls
// matters: the same bits and histogram objects are refused under kind 1 and accepted once the kind
// suits them, 3 for the bits and 2 for the histogram.
TEST_F(PngWrite, WhichPropertiesAFrameTakes)
{
    PngFormatCodec codec;
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setColorModelKind(1);
    frame->setBitsUsedPerPixel(32);
    const PngGraySignificantBits bits;
    const PngHistogram histogram;
    const PngDensity density;
    const FormatCodecDensity* foreign = nullptr;
    EXPECT_FALSE(frame->setProperty(&bits));
    EXPECT_FALSE(frame->setProperty(&histogram));
    EXPECT_TRUE(frame->setProperty(&density));
    EXPECT_FALSE(frame->setProperty(foreign));
    // A plain FormatCodecTransparency is refused although its kind is a valid one: the frame wants
    // the codec's own PngTransparency.
    FormatCodecTransparency notOurs(FormatCodecTransparency::kAlphaChannel);
    EXPECT_FALSE(frame->setProperty(&notOurs));
    frame->setColorModelKind(3);
    EXPECT_TRUE(frame->setProperty(&bits));
    EXPECT_FALSE(frame->setProperty(&histogram));
    frame->setColorModelKind(2);
    EXPECT_TRUE(frame->setProperty(&histogram));

    // The defaults a frame offers: gray significant bits only for gray images.
    auto members = membersOf(frame->getProperties());
    EXPECT_EQ(members.size(), 19u);
    // The move from kind 2 to kind 3 adds one member, from 19 to 20. Adding a property to the
    // writer's defaults changes both counts.
    frame->setColorModelKind(3);
    members = membersOf(frame->getProperties());
    ASSERT_EQ(members.size(), 20u);
    EXPECT_EQ(members[0]->getId(), 6);
    EXPECT_EQ(members[1]->getId(), 2);
    EXPECT_EQ(dynamic_cast<const PngTransparency&>(*members[0]).getKind(), FormatCodecTransparency::kGrayTable);
    // getProperty hands its result over to the caller, hence the unique_ptr here and around the
    // calls below that are expected to return null.
    std::unique_ptr<FormatCodecPropertyInterface> compression(frame->getProperty(2));
    auto* choices = dynamic_cast<PngCompression*>(compression.get());
    ASSERT_TRUE(choices);
    EXPECT_EQ(choices->getCount(), 5);
    // The default is a position in the list, not a level: position 3 of 0, 1, 3, 6, 9 is level 6.
    EXPECT_EQ(choices->getDefaultIndex(), 3);
    EXPECT_EQ(choices->getLevel(), 6);
    EXPECT_EQ(choices->getAccessMode(), 3);
    std::vector<int32_t> levels;
    for (int32_t index = 0; index < choices->getCount(); ++index)
        levels.push_back(dynamic_cast<const PngCompressionType&>(*choices->getProperty(index)).getLevel());
    EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 3, 6, 9}));
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(frame->getProperty(7)), nullptr);
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(frame->getProperty(4)), nullptr);
}

// The density is accepted first and describe then sets the frame's description again. The frame
// and the picture both use kind 3, so the density is lost even when the kind stays the same;
// properties have to be given after the colour model.
TEST_F(PngWrite, ANewColourModelDropsTheGivenProperties)
{
    PngFormatCodec codec;
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(path("dropped.png"))));
    Picture picture = indexPicture(3, 8, 4, 2, 256);
    std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
    PngDensity density;
    density.setResolution(72, 72);
    density.setUnit(FormatCodecDensity::kPerInch);
    frame->setColorModelKind(3);
    EXPECT_TRUE(frame->setProperty(&density));
    describe(*frame, picture);
    // The second number is the length of a row in bytes: four pixels of one byte here, while RGB
    // rows elsewhere need four bytes a pixel.
    CodecTest::MemoryRows rows(4, 4, picture.rows);
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0);
    EXPECT_FALSE(findChunk(chunksOfFile("dropped.png"), "pHYs"));
}

TEST_F(PngWrite, DensityAsPixelsPerMetre)
{
    REQUIRE_TOOL("identify");
    Picture picture = rgbPicture(4, 4);
    PngDensity density;
    density.setResolution(72, 72);
    density.setUnit(FormatCodecDensity::kPerInch);
    picture.properties = {&density};
    writePng(path("dpi.png"), picture);
    const auto physical = findChunk(chunksOfFile("dpi.png"), "pHYs");
    ASSERT_TRUE(physical);
    // 72 per inch is 72 / 0.0254 = 2834.6 per metre, cut to 2834 and not rounded up; 2834 is
    // 0x0B12. The two sides are followed by the unit byte, 1 for metre.
    EXPECT_EQ(physical->data, std::string("\0\0\x0b\x12\0\0\x0b\x12\x01", 9));
    EXPECT_EQ(CodecTest::run("identify -format '%x %U' " + CodecTest::quoted(path("dpi.png"))),
              "28.339999999999999858 PixelsPerCentimeter");

    PngFormatCodec codec;
    OpenImage image = openPng(codec, path("dpi.png"));
    ASSERT_TRUE(image.frame);
    std::unique_ptr<FormatCodecPropertyInterface> read(image.frame->getProperty(3));
    auto* back = dynamic_cast<PngDensity*>(read.get());
    ASSERT_TRUE(back);
    double x = 0, y = 0;
    int32_t unit = 0;
    back->getResolution(x, y);
    back->getUnit(unit);
    // The reader answers per centimetre, so the stored 2834 per metre comes back as 28.34 and not
    // as the 72 per inch that was given.
    EXPECT_DOUBLE_EQ(x, 28.34);
    EXPECT_DOUBLE_EQ(y, 28.34);
    EXPECT_EQ(unit, FormatCodecDensity::kPerCentimetre);
}

// Before the mend a unitless density of 0, below 0 or NaN was multiplied by
// ten for ever; and each side was scaled apart, which lost their ratio.
TEST_F(PngWrite, UnitlessDensityKeepsItsRatioAndEnds)
{
    // Both sides are scaled by one factor, so fractions survive as whole numbers and the ratio
    // holds: 1.5 and 2 become 1500 and 2000 (0x5DC, 0x7D0), 1 and 200 become 1000 and 200000
    // (0x3E8, 0x30D40). The closing 0 means no unit. Zero, negative, NaN and values too large for
    // the chunk, such as 3e9 against PNG's limit of 2147483647, give no chunk at all.
    struct Case {
        double x, y;
        std::string chunk; // empty: none written
    } cases[] = {
        {1.5, 2, std::string("\0\0\x05\xdc\0\0\x07\xd0\0", 9)},
        {1, 200, std::string("\0\0\x03\xe8\0\x03\x0d\x40\0", 9)},
        {0, 5, ""},
        {-3, 5, ""},
        {std::nan(""), 5, ""},
        {1e300, 1, ""},
        {3e9, 3e9, ""},
    };
    int index = 0;
    for (const Case& one : cases) {
        SCOPED_TRACE(index);
        PngDensity density;
        density.setResolution(one.x, one.y);
        density.setUnit(FormatCodecDensity::kNoUnit);
        Picture picture = rgbPicture(2, 2);
        picture.properties = {&density};
        const std::string name = "unitless" + std::to_string(index++) + ".png";
        writePng(path(name), picture);
        const auto physical = findChunk(chunksOfFile(name), "pHYs");
        if (one.chunk.empty()) {
            EXPECT_FALSE(physical);
        } else {
            ASSERT_TRUE(physical);
            EXPECT_EQ(physical->data, one.chunk);
        }
    }
}

// Before the mend keys and backgrounds went out shifted up by eight bits,
// which libpng refuses for an eight-bit image: they were lost.
TEST_F(PngWrite, TransparencyAndBackgroundAtTheImageDepth)
{
    REQUIRE_TOOL("convert");
    Picture rgb = rgbPicture(3, 2, 24);
    // Bytes 4 to 6 are the colour of pixel (1, 1), which becomes the key colour; its fourth byte
    // stays as it was.
    rgb.rows[1].replace(4, 3, "\xff\x00\x00", 3);
    PngTransparency key(FormatCodecTransparency::kKeyColors);
    const uint8_t red[3] = {255, 0, 0};
    key.setKeys24(1, red);
    PngBackground background;
    // The packed colour has red in its lowest byte, so 12, 34 and 56 must reach the chunk in that
    // order.
    background.setColor(PixelValue(8, 12u | 34u << 8 | 56u << 16), FormatCodecColorProperty::kBackground);
    rgb.properties = {&key, &background};
    writePng(path("keyed.png"), rgb);
    std::vector<Chunk> chunks = chunksOfFile("keyed.png");
    ASSERT_TRUE(findChunk(chunks, "tRNS"));
    EXPECT_EQ(findChunk(chunks, "tRNS")->data, bytes16({255, 0, 0}));
    ASSERT_TRUE(findChunk(chunks, "bKGD"));
    EXPECT_EQ(findChunk(chunks, "bKGD")->data, bytes16({12, 34, 56}));
    // In a picture three pixels wide, pixel (1, 1) is number 3 + 1 = 4, at byte 16 of the decoded
    // data. Its alpha of 0 shows that the key took effect.
    EXPECT_EQ(pixelsByMagick(path("keyed.png")).substr(4 * 4, 4), std::string("\xff\x00\x00\x00", 4));

    Picture gray = indexPicture(3, 8, 5, 2, 256);
    PngTransparency table(FormatCodecTransparency::kGrayTable);
    uint8_t levels[256];
    std::fill(levels, levels + 256, uint8_t(255));
    // For gray images tRNS can name just one level, so the table of 256 has a single transparent
    // entry and the chunk must hold that level, 3, as one 16-bit sample.
    levels[3] = 0;
    table.setGrayTable(levels);
    PngBackground white;
    white.setColor(PixelValue(6, 240), FormatCodecColorProperty::kBackground);
    gray.properties = {&table, &white};
    writePng(path("gray.png"), gray);
    chunks = chunksOfFile("gray.png");
    ASSERT_TRUE(findChunk(chunks, "tRNS") && findChunk(chunks, "bKGD"));
    EXPECT_EQ(findChunk(chunks, "tRNS")->data, bytes16({3}));
    EXPECT_EQ(findChunk(chunks, "bKGD")->data, bytes16({240}));

    // A palette table takes the entries up to the last that is not opaque.
    Picture palette = indexPicture(2, 8, 4, 1, 8);
    PngTransparency alphas(FormatCodecTransparency::kIndexTable);
    std::fill(levels, levels + 256, uint8_t(255));
    // Entry 0 is transparent, 1 opaque and 2 half transparent. The table ends after entry 2, so
    // the chunk holds 00 FF 80 although the palette has eight entries.
    levels[0] = 0;
    levels[2] = 128;
    alphas.setIndexTable(levels);
    PngBackground entry;
    entry.setColor(PixelValue(7, 5), FormatCodecColorProperty::kBackground);
    palette.properties = {&alphas, &entry};
    writePng(path("palette.png"), palette);
    chunks = chunksOfFile("palette.png");
    ASSERT_TRUE(findChunk(chunks, "tRNS") && findChunk(chunks, "bKGD"));
    EXPECT_EQ(findChunk(chunks, "tRNS")->data, std::string("\x00\xff\x80", 3));
    EXPECT_EQ(findChunk(chunks, "bKGD")->data, std::string("\x05", 1));
    expectPngcheckPasses(path("palette.png"));

    // What was read from a file is written back the same.
    PngFormatCodec codec;
    OpenImage image = openPng(codec, fixture("chunks_palette.png"));
    ASSERT_TRUE(image.frame);
    // Asks for the property with id 6, the transparency. The unique_ptr owns it while the copy
    // only borrows the address, so read must outlive the write.
    std::unique_ptr<FormatCodecPropertyInterface> read(image.frame->getProperty(6));
    Picture copy = indexPicture(2, 8, 3, 1, 3);
    copy.properties = {read.get()};
    writePng(path("copy.png"), copy);
    ASSERT_TRUE(findChunk(chunksOfFile("copy.png"), "tRNS"));
    // Two bytes for a palette of three entries: the table is shortened after a round trip too.
    EXPECT_EQ(findChunk(chunksOfFile("copy.png"), "tRNS")->data, std::string("\x00\x80", 2));
}

TEST_F(PngWrite, SignificantBitsTextsAndTheOtherChunks)
{
    PngGraySignificantBits four, five;
    four.setValue(4);
    five.setValue(5);
    Picture gray = indexPicture(3, 8, 4, 2, 256);
    gray.properties = {&four};
    writePng(path("four.png"), gray);
    EXPECT_FALSE(findChunk(chunksOfFile("four.png"), "sBIT"));
    gray.properties = {&five};
    writePng(path("five.png"), gray);
    ASSERT_TRUE(findChunk(chunksOfFile("five.png"), "sBIT"));
    EXPECT_EQ(findChunk(chunksOfFile("five.png"), "sBIT")->data, "\x05");

    PngText software(PngText::kSoftware);
    software.setValue(PixloreTest::narrowText("Some writer"));
    // Given beside the narrow text to show that it is left out: the list of texts below expects
    // the Software entry alone.
    PngText wide(PngText::kAuthor);
    wide.setValue(PixloreTest::wideText(u"Not narrow"));
    PngGamma gamma;
    gamma.setValue(1.0);
    PngScale scale;
    // Only the width is set, to 0.25; the height keeps its default, which the sCAL check below
    // expects to be 1.
    std::unique_ptr<PngDoubleProperty> width(new PngDoubleProperty(0, 1e-6, 1e300, 0.25));
    scale.setProperty(0, width.get());
    dynamic_cast<FormatCodecExclusivePropertySetInterface*>(scale.getProperty(2))->select(PngScale::kMetre);
    PngScale unitless;
    PngPageOffset offset;
    dynamic_cast<FormatCodecIntProperty*>(offset.getProperty(0))->setValue(17);
    PngSRGB srgb;
    srgb.select(1);
    Picture rgb = rgbPicture(3, 3);
    rgb.properties = {&software, &wide, &gamma, &scale, &unitless, &offset, &srgb};
    writePng(path("chunks.png"), rgb);
    std::vector<Chunk> chunks = chunksOfFile("chunks.png");
    std::vector<std::string> texts;
    for (const Chunk& chunk : chunks) {
        // All three text chunk types begin with the keyword and a zero byte, so cutting at the
        // first zero leaves the keyword.
        if (chunk.type == "zTXt" || chunk.type == "tEXt" || chunk.type == "iTXt")
            texts.push_back(chunk.type + ":" + chunk.data.substr(0, chunk.data.find('\0')));
    }
    EXPECT_EQ(texts, std::vector<std::string>{"zTXt:Software"});
    ASSERT_TRUE(findChunk(chunks, "sCAL"));
    const std::string scaled = findChunk(chunks, "sCAL")->data;
    ASSERT_GT(scaled.size(), 3u);
    // sCAL data is a unit byte, the width as text, a zero byte and the height as text. The width
    // therefore starts at byte 1 and the height after the first zero found from there; the
    // string's own terminator ends the height.
    EXPECT_EQ(scaled[0], 1);
    EXPECT_EQ(std::strtod(scaled.c_str() + 1, nullptr), 0.25);
    EXPECT_EQ(std::strtod(scaled.c_str() + scaled.find('\0', 1) + 1, nullptr), 1.0);
    // Without a unit the chunk cannot be written: there is one sCAL only.
    EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), [](const Chunk& chunk) { return chunk.type == "sCAL"; }), 1);
    ASSERT_TRUE(findChunk(chunks, "oFFs"));
    // Two 32-bit offsets and a unit byte: 17 is 0x11, and the vertical offset was not set and
    // stays 0.
    EXPECT_EQ(findChunk(chunks, "oFFs")->data, std::string("\0\0\0\x11\0\0\0\0\0", 9));
    ASSERT_TRUE(findChunk(chunks, "sRGB"));
    EXPECT_EQ(findChunk(chunks, "sRGB")->data, "\x01");
    // None of the properties given is for chromaticities; the chunk is expected to come along with
    // the sRGB choice.
    EXPECT_TRUE(findChunk(chunks, "cHRM"));
    ASSERT_TRUE(findChunk(chunks, "gAMA"));
    expectPngcheckPasses(path("chunks.png"));

    // A gamma beyond what the chunk holds is left out; before the mend
    // libpng failed the whole image over it.
    for (double value : {2.5, 1e300}) {
        PngGamma other;
        // The property itself accepts both values, so leaving out 1e300 is up to the writer.
        ASSERT_TRUE(other.setValue(value));
        Picture plain = rgbPicture(2, 2);
        plain.properties = {&other};
        writePng(path("gamma.png"), plain);
        const auto chunk = findChunk(chunksOfFile("gamma.png"), "gAMA");
        EXPECT_EQ(bool(chunk), value < 3) << value;
        if (chunk) {
            // gAMA stores the value times 100000: 2.5 becomes 250000, or 0x0003D090.
            EXPECT_EQ(chunk->data, std::string("\0\x03\xd0\x90", 4));
        }
    }

    // The text reads back, from its zTXt chunk, as the same kind and value.
    PngFormatCodec codec;
    OpenImage image = openPng(codec, path("chunks.png"));
    ASSERT_TRUE(image.frame);
    auto members = membersOf(image.frame->getProperties());
    // back points into an object that members owns, so members has to stay in scope until the last
    // use of back.
    const PngText* back = nullptr;
    for (const auto& member : members) {
        if (const PngText* text = dynamic_cast<const PngText*>(member.get()))
            back = text;
    }
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getTextKind(), PngText::kSoftware);
    StringBuffer value;
    back->getValue(value);
    // The buffer's bytes include the closing zero of the text, hence the extra character.
    EXPECT_EQ(PixloreTest::bytesOf(value), std::string("Some writer") + '\0');
    const std::string seen = CodecTest::run(std::string(CodecTest::python()) +
                                            " -c 'import sys; from PIL import Image; "
                                            "print(Image.open(sys.argv[1]).text[\"Software\"], end=\"\")' " +
                                            CodecTest::quoted(path("chunks.png")));
    EXPECT_EQ(seen, "Some writer");
}

TEST_F(PngWrite, CompressionLevels)
{
    Picture picture = rgbPicture(64, 64);
    size_t sizes[2] = {};
    int at = 0;
    for (int32_t choice : {0, 4}) {
        PngCompression compression;
        // select takes a position in the list of choices, not a level: 0 stands for level 0 and 4
        // for level 9.
        compression.select(choice);
        picture.properties = {&compression};
        writePng(path("level.png"), picture);
        sizes[at++] = PixloreTest::readFile(path("level.png")).size();
    }
    // Stored blocks: every byte and a filter byte a row.
    EXPECT_GT(sizes[0], size_t(64 * (64 * 3 + 1)));
    // The rows follow a regular pattern, so the highest level has to get well below the stored
    // size, which is above 64 * 193 = 12352 bytes.
    EXPECT_LT(sizes[1], sizes[0] / 2);
}

// Before the mend a second write, a foreign frame or missing rows answered
// 0 as if an image had been written.
TEST_F(PngWrite, OneImageAndNothingIsPassedOffAsWritten)
{
    PngFormatCodec codec;
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(path("once.png"))));
    const Picture picture = rgbPicture(3, 3);
    EXPECT_EQ(writePicture(*file, picture), 0);
    const std::string written = PixloreTest::readFile(path("once.png"));
    // The second write must raise and also leave the first image untouched byte for byte.
    expectRaises<FormatCodecException>(5, [&] { writePicture(*file, picture); });
    EXPECT_EQ(PixloreTest::readFile(path("once.png")), written);

    std::unique_ptr<WriteImageFileInterface> other(codec.createWriteFile());
    ASSERT_TRUE(other->setFileSpecifier(pathSpecifier(path("other.png"))));
    std::unique_ptr<WriteImageFileFrameInterface> frame(other->createFrame());
    describe(*frame, picture);
    // Missing rows and a foreign frame raise before a file appears under the target name, as the
    // exists check below shows for both.
    expectRaises<FormatCodecException>(0, [&] { other->writeFrame(frame.get(), nullptr); });
    CodecTest::MemoryRows rows(3, 12, picture.rows);
    // Shares the base class of the codec's frames but was not made by createFrame, so the writer
    // has to look at the actual type and not just at the interface.
    class ForeignFrame : public WriteImageFileFrameBase {
    public:
        FormatCodecPropertySetIterator* getProperties() override { return new FormatCodecPropertySetIterator; }
        FormatCodecPropertyInterface* getProperty(const StringBuffer&) override { return nullptr; }
        FormatCodecPropertyInterface* getProperty(int32_t) override { return nullptr; }
        bool setProperty(const FormatCodecPropertyInterface*) override { return false; }
        void clearProperties() override {}
    } foreign;
    expectRaises<FormatCodecException>(0, [&] { other->writeFrame(&foreign, &rows); });
    EXPECT_FALSE(CodecTest::exists(path("other.png")));

    EXPECT_FALSE(file->setFileSpecifier(FileSpecifier(PixloreTest::narrowText(path("x.png")), 1)));
    // The refused second write does not count: the number stays at the one image written.
    EXPECT_EQ(file->getFrameCount(), 1);
    EXPECT_EQ(file->getCodec(), &codec);
}

// Each case breaks one rule and must raise code 4 without leaving a file. Two bits index four
// entries but eight are given; PNG has no depth of 3; and 1000001 is one more than libpng's
// default width limit of 1000000.
TEST_F(PngWrite, DescriptionsItCannotWriteAreRefused)
{
    PngFormatCodec codec;
    struct Case {
        Picture picture;
        const char* what;
    } cases[] = {
        {indexPicture(2, 8, 4, 2, 4), "palette without entries"},
        {indexPicture(2, 2, 4, 2, 8), "more entries than the depth holds"},
        {indexPicture(3, 3, 4, 2, 8), "a depth PNG has not"},
        {rgbPicture(4, 2, 16), "RGB of 16 bits used"},
        {indexPicture(3, 8, 1000001, 1, 256), "wider than libpng reads"},
    };
    // indexPicture fills in a palette for kind 2, so the first case has to lose it here.
    cases[0].picture.palette.clear();
    for (Case& one : cases) {
        SCOPED_TRACE(one.what);
        std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
        ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(path("refused.png"))));
        expectRaises<FormatCodecException>(4, [&] { writePicture(*file, one.picture); });
        EXPECT_FALSE(CodecTest::exists(path("refused.png")));
    }
}

// Before the mend a target that could not be created was written nowhere
// and reported as written.
TEST_F(PngWrite, TargetsAreReplacedOnlyByAWholeImage)
{
    PngFormatCodec codec;
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(path("no/such/folder.png"))));
    expectRaises<FileIOException>(5, [&] { writePicture(*file, rgbPicture(2, 2)); });

    PixloreTest::writeFile(path("old.png"), "the old file");
    // Each attempt gets a new write file, so that no state from the failed one affects the next
    // result.
    file.reset(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(path("old.png"))));
    // Rows that fail half way: the old file stays and nothing is left beside it.
    class FailingRows : public CodecTest::MemoryRows {
    public:
        using MemoryRows::MemoryRows;
        void getRow(DataBuffer& row) override
        {
            // One row has been delivered by the time this throws, so the failure comes after
            // writing has begun and not before it.
            if (getRowCalls == 1)
                throwException<FileIOException>("Read file error", 4);
            MemoryRows::getRow(row);
        }
    };
    const Picture picture = rgbPicture(4, 4);
    std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
    describe(*frame, picture);
    FailingRows failing(4, 16, picture.rows);
    expectRaises<FileIOException>(4, [&] { file->writeFrame(frame.get(), &failing); });
    // The row source must be finished exactly once even though reading it failed.
    EXPECT_EQ(failing.finishes, 1);
    EXPECT_EQ(PixloreTest::readFile(path("old.png")), "the old file");
    size_t entries = 0;
    // Only old.png may be in the folder; a temporary file left behind by the failed write would
    // make the count 2.
    for (const auto& entry : std::filesystem::directory_iterator(_scratch.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);

    file.reset(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(path("old.png"))));
    EXPECT_EQ(writePicture(*file, picture), 0);
    // Bytes 1 to 3 of the PNG signature are the letters, after a first byte of 0x89, so the old
    // text has been replaced.
    EXPECT_EQ(PixloreTest::readFile(path("old.png")).substr(1, 3), "PNG");
}

TEST_F(PngWrite, ToAStream)
{
    PngFormatCodec codec;
    CodecTest::MemoryStream stream;
    const Picture picture = rgbPicture(5, 4);
    {
        // The inner scope destroys the writer before closes is read, so a second close from its
        // destructor would be noticed.
        std::unique_ptr<WriteImageFileInterface> file(codec.createWriteStream(&stream));
        EXPECT_EQ(writePicture(*file, picture), 0);
    }
    EXPECT_EQ(stream.closes, 1);
    PixloreTest::writeFile(path("stream.png"), stream.bytes);
    EXPECT_EQ(pixelsByPil(path("stream.png")), rgbaOf(picture, false));

    CodecTest::MemoryStream full;
    // The signature and IHDR take 8 + 25 = 33 bytes, so a limit of 40 is reached after the header
    // and before the image is complete.
    full.writeLimit = 40;
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteStream(&full));
    expectRaises<FormatCodecException>(8, [&] { writePicture(*file, picture); });
    // Here the writer is still alive: the failed write itself has to close the stream, and only
    // once.
    EXPECT_EQ(full.closes, 1);
}
