/*
 * Writes generated pictures through the JFIF codec and has djpeg, identify and rdjpgcom judge the
 * result, so a mistake shared by the codec's writer and reader would still show. The picture
 * builders feed writeJpeg, whose output goes back through byDjpeg for pixels and through
 * jfifDensity or the segment list for headers. Other tests drive the write file and frame directly
 * for settings, order of calls and failures. Properties travel as raw pointers in the picture, so
 * they must outlive the write. The numbers given to expectRaises are the error codes.
 */
#include "JfifTestSupport.h"

#include "pixlore/codecs/jfif/JfifWriteFile.h"
#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/properties/FormatCodecTransparency.h"

#include <cstdlib>

using namespace Pixlore;
using namespace JfifTest;
using PixloreTest::expectRaises;

namespace {

using CodecTest::describe;
using CodecTest::Picture;
using CodecTest::writePicture;

// Smooth ramps over x and y, four bytes a pixel, that JPEG loses little of. At 40 by 24 the red
// ramp ends at 39 * 5 + 20 = 215, so no colour channel wraps past 255. The fourth byte does wrap,
// and must leave no trace in the written file.
Picture rgbPicture(int32_t width, int32_t height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x)
            row += std::string{char(x * 5 + 20), char(y * 7 + 40), char(200 - x - y), char(x * 31)};
        picture.rows.push_back(row);
    }
    return picture;
}

// At the 33 by 17 used for the loss test the brightest sample is 32 * 3 + 16 * 5 = 176, so the
// ramp has no jump from 255 to 0 that would raise the loss.
Picture grayPicture(int32_t width, int32_t height)
{
    Picture picture;
    picture.kind = 3;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = 8;
    picture.bitsUsed = 8;
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x)
            row += char(x * 3 + y * 5);
        picture.rows.push_back(row);
    }
    return picture;
}

void writeJpeg(const std::string& path, const Picture& picture)
{
    JfifFormatCodec codec;
    CodecTest::writeFileOf(codec, path, picture);
}

// The image as djpeg decodes it.
Pnm byDjpeg(const std::string& path)
{
    // The fast DCT matters here: another transform may round samples differently, and the first
    // test compares these rows with the codec's own decoding byte for byte.
    return readPnm(CodecTest::run("djpeg -dct fast -pnm " + CodecTest::quoted(path)));
}

std::string identify(const std::string& format, const std::string& path)
{
    return CodecTest::run("identify -format " + CodecTest::quoted(format) + " " + CodecTest::quoted(path));
}

// The JFIF header's unit and densities.
std::string jfifDensity(const std::string& path)
{
    const std::vector<Segment> segments = segmentsOf(PixloreTest::readFile(path));
    const auto jfif = findSegment(segments, 0xE0);
    if (!jfif || jfif->data.size() < 12 || jfif->data.substr(0, 5) != std::string("JFIF\0", 5))
        return "none";
    // Big-endian sixteen-bit fields. After the five identifier bytes and two version bytes come
    // the unit at 7 and the densities at 8 and 10, hence the twelve bytes required above.
    auto number = [&](size_t at) { return (uint8_t(jfif->data[at]) << 8) | uint8_t(jfif->data[at + 1]); };
    return std::to_string(uint8_t(jfif->data[7])) + " " + std::to_string(number(8)) + " " +
           std::to_string(number(10));
}

int largestDifference(const std::string& one, const std::string& other)
{
    // Unequal sizes start at 256, one more than two bytes can differ by, so they fail any
    // tolerance below that.
    int largest = one.size() == other.size() ? 0 : 256;
    for (size_t at = 0; at < std::min(one.size(), other.size()); ++at)
        largest = std::max(largest, std::abs(int(uint8_t(one[at])) - int(uint8_t(other[at]))));
    return largest;
}

class JfifWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CodecTest::haveTool("djpeg") || !CodecTest::haveTool("identify"))
            GTEST_SKIP() << "djpeg and identify are needed";
    }
    std::string path(const std::string& name) const { return _scratch.file(name); }

    PixloreTest::ScratchFolder _scratch;
};

} // namespace

TEST_F(JfifWrite, QualityAndDensityAsTheToolsReadThem)
{
    Picture picture = rgbPicture(3, 2);
    picture.bitsUsed = 24;
    JfifCompression quality;
    ASSERT_TRUE(quality.setValue(85));
    JfifDensity density;
    density.setUnit(FormatCodecDensity::kPerInch);
    density.setResolution(300, 300);
    picture.properties = {&quality, &density};
    writeJpeg(path("small.jpg"), picture);
    EXPECT_EQ(jfifDensity(path("small.jpg")), "1 300 300");
    EXPECT_EQ(identify("%Q %x %y %U %w %h", path("small.jpg")), "85 300 300 PixelsPerInch 3 2");
    const Pnm decoded = byDjpeg(path("small.jpg"));
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 2);

    // What djpeg decodes is what the codec reads back.
    JfifFormatCodec codec;
    OpenImage image = openJpeg(codec, path("small.jpg"));
    ASSERT_TRUE(image.frame);
    // Exact equality: both sides decode the same file, so the loss of encoding has no part here.
    EXPECT_EQ(decodeAll(*image.frame), decoded.rows);
}

TEST_F(JfifWrite, PixelsSurviveWithinTheLoss)
{
    for (int32_t bitsUsed : {24, 32}) {
        Picture rgb = rgbPicture(40, 24);
        rgb.bitsUsed = bitsUsed;
        JfifCompression best;
        best.setValue(100);
        rgb.properties = {&best};
        writeJpeg(path("rgb.jpg"), rgb);
        std::string expected;
        for (const std::string& row : rgb.rows) {
            // A JFIF file has no place for the fourth byte, so the expectation replaces it by the
            // 255 that readPnm adds, with 24 and with 32 bits used alike.
            for (size_t at = 0; at < row.size(); at += 4)
                expected += row.substr(at, 3) + '\xff';
        }
        EXPECT_LE(largestDifference(byDjpeg(path("rgb.jpg")).rows, expected), 12) << bitsUsed;
    }
    Picture gray = grayPicture(33, 17);
    writeJpeg(path("gray.jpg"), gray);
    const Pnm decoded = byDjpeg(path("gray.jpg"));
    EXPECT_TRUE(decoded.gray);
    std::string expected;
    for (const std::string& row : gray.rows)
        expected += row;
    EXPECT_LE(largestDifference(decoded.rows, expected), 6);
    EXPECT_EQ(identify("%[colorspace]", path("gray.jpg")), "Gray");
}

TEST_F(JfifWrite, OutOfRangeSettingsLeaveTheDefaults)
{
    JfifCompression quality;
    quality.setValue(100);
    // Quality as the property holds it cannot pass 100; a copy that does is left to libjpeg's default.
    class Overfull : public JfifCompression {
    public:
        Overfull() { _current = 101; }
        FormatCodecPropertyInterface* clone() const override { return new Overfull(*this); }
    } overfull;
    Picture picture = rgbPicture(16, 16);
    picture.properties = {&overfull};
    writeJpeg(path("quality.jpg"), picture);
    EXPECT_EQ(identify("%Q", path("quality.jpg")), "75");

    // Before the mend 65537 was kept as its low sixteen bits, 1.
    struct Case {
        double x, y;
    } cases[] = {{0, 300}, {300, 65536}, {65537, 65537}, {-5, 10}};
    // One unusable axis discards the pair: {300, 65536} writes unit 0 and 1 by 1, not 300 on one
    // side. The limit is the header's sixteen-bit field, which ends at 65535; zero and negatives
    // fall under the same rule.
    for (const Case& one : cases) {
        JfifDensity density;
        density.setUnit(FormatCodecDensity::kPerInch);
        density.setResolution(one.x, one.y);
        picture.properties = {&density};
        writeJpeg(path("density.jpg"), picture);
        EXPECT_EQ(jfifDensity(path("density.jpg")), "0 1 1") << one.x << " " << one.y;
    }
    JfifDensity huge;
    // A false answer reports a value the header cannot carry, yet the value is stored: fractions
    // are cut off, and 1e12 is clamped to the largest int32_t.
    EXPECT_FALSE(huge.setResolution(1e12, 2));
    double x = 0, y = 0;
    huge.getResolution(x, y);
    EXPECT_EQ(x, 2147483647);
    EXPECT_EQ(y, 2);
    // Kept, and noted as beyond the header's fields.
    EXPECT_FALSE(huge.setResolution(70000.9, 3.5));
    huge.getResolution(x, y);
    EXPECT_EQ(x, 70000);
    EXPECT_EQ(y, 3);
    EXPECT_FALSE(huge.setIntegerResolution(65536, 1));
    EXPECT_FALSE(huge.setIntegerResolution(1, -1));
    // Zero counts as within range here, although a zero density leaves the header at its defaults
    // when written.
    EXPECT_TRUE(huge.setIntegerResolution(65535, 0));
    EXPECT_TRUE(huge.setResolution(300.7, 72));
    huge.getResolution(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 72);
}

TEST_F(JfifWrite, CommentsAsRdjpgcomReadsThem)
{
    REQUIRE_TOOL("rdjpgcom");
    Picture picture = rgbPicture(8, 8);
    // This text is written with a terminating NUL, four bytes in all; the second buffer states a
    // length of 3 and gets no terminator.
    JfifComment abc(PixloreTest::narrowText("abc"));
    JfifComment raw(StringBuffer(3, "xyz", StringBuffer::kNarrow));
    picture.properties = {&abc, &raw};
    writeJpeg(path("comments.jpg"), picture);
    // rdjpgcom prints the NUL as an octal escape and ends each comment with a newline.
    EXPECT_EQ(CodecTest::run("rdjpgcom " + CodecTest::quoted(path("comments.jpg"))), "abc\\000\nxyz\n");
    std::vector<std::string> markers;
    for (const Segment& segment : segmentsOf(PixloreTest::readFile(path("comments.jpg")))) {
        if (segment.marker == 0xFE)
            markers.push_back(segment.data);
    }
    EXPECT_EQ(markers, (std::vector<std::string>{std::string("abc\0", 4), "xyz"}));

    // A comment read from one file is taken by the frame of another, and written.
    JfifFormatCodec codec;
    OpenImage image = openJpeg(codec, fixture("comments.jpg"));
    ASSERT_TRUE(image.frame);
    auto members = membersOf(image.frame->getProperties());
    auto comments = ofClass<JfifComment>(members);
    ASSERT_EQ(comments.size(), 2u);
    // The clone is a separate object, so the picture's pointer does not depend on the property
    // list read from the other file.
    std::unique_ptr<FormatCodecPropertyInterface> copy(comments[1]->clone());
    EXPECT_TRUE(dynamic_cast<JfifComment*>(copy.get()));
    picture.properties = {copy.get()};
    writeJpeg(path("copied.jpg"), picture);
    EXPECT_EQ(CodecTest::run("rdjpgcom " + CodecTest::quoted(path("copied.jpg"))), "second\n");

    // More than one marker holds is refused rather than failing the image.
    JfifComment longer(StringBuffer(65534, std::string(65534, 'a').c_str(), StringBuffer::kNarrow));
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
    // A segment's sixteen-bit length counts its own two bytes, leaving 65535 - 2 = 65533 for text;
    // 65534 is one too many.
    EXPECT_FALSE(frame->setProperty(&longer));
}

TEST_F(JfifWrite, ProgressiveOutputIsProgressive)
{
    Picture picture = rgbPicture(40, 30);
    JfifProgressiveOutput progressive;
    progressive.setValue(true);
    picture.properties = {&progressive};
    writeJpeg(path("progressive.jpg"), picture);
    // 0xC2 is the frame header of progressive DCT and 0xC0 that of baseline, so the marker alone
    // tells the two files apart.
    EXPECT_TRUE(findSegment(segmentsOf(PixloreTest::readFile(path("progressive.jpg"))), 0xC2));
    EXPECT_EQ(identify("%[interlace]", path("progressive.jpg")), "JPEG");
    EXPECT_EQ(byDjpeg(path("progressive.jpg")).width, 40);
    picture.properties = {};
    writeJpeg(path("baseline.jpg"), picture);
    EXPECT_TRUE(findSegment(segmentsOf(PixloreTest::readFile(path("baseline.jpg"))), 0xC0));
}

TEST_F(JfifWrite, FrameSettings)
{
    JfifFormatCodec codec;
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
    // This frame is configured without a file specifier. It turns ready once colour model and size
    // are set; with kind 3 no bit depth has to be given.
    EXPECT_FALSE(frame->isReady());
    JfifDensity density;
    EXPECT_TRUE(frame->setProperty(&density));
    frame->setColorModelKind(3);
    frame->setSize(4, 5);
    EXPECT_TRUE(frame->isReady());
    // Kind 3 does not take the depths that kind 1 accepts below, and it takes no palette; the two
    // refusals carry different codes.
    expectRaises<FormatCodecException>(7, [&] { frame->setBitsPerPixel(32); });
    expectRaises<FormatCodecException>(7, [&] { frame->setBitsUsedPerPixel(24); });
    expectRaises<FormatCodecException>(6, [&] { frame->setPaletteCount(2); });
    const uint8_t entries[3] = {};
    expectRaises<FormatCodecException>(6, [&] { frame->setPalette(entries); });
    frame->setColorModelKind(1);
    frame->setBitsPerPixel(32);
    frame->setBitsUsedPerPixel(32);
    frame->setBitsUsedPerPixel(24);

    // Density and compression of any class, the codec's own and valid correlations.
    FormatCodecTransparency transparency(0);
    EXPECT_FALSE(frame->setProperty(&transparency));
    EXPECT_FALSE(frame->setProperty(nullptr));
    FormatCodecCorrelation correlation;
    EXPECT_TRUE(frame->setProperty(&correlation));
    JfifProgressiveOutput progressive;
    EXPECT_TRUE(frame->setProperty(&progressive));

    // The list names what the frame supports, not what it was given: compression and comment
    // appear although neither was set, and the accepted correlation does not. The checks below go
    // by position, so the order counts as well.
    auto members = membersOf(frame->getProperties());
    ASSERT_EQ(members.size(), 4u);
    EXPECT_TRUE(dynamic_cast<const JfifDensity*>(members[0].get()));
    EXPECT_TRUE(dynamic_cast<const JfifCompression*>(members[1].get()));
    EXPECT_TRUE(dynamic_cast<const JfifComment*>(members[2].get()));
    EXPECT_TRUE(dynamic_cast<const JfifProgressiveOutput*>(members[3].get()));
    EXPECT_EQ(members[1]->getId(), 2);
    EXPECT_EQ(members[1]->getAccessMode(), 3);
    auto compression = takeAs<JfifCompression>(frame->getProperty(2));
    ASSERT_TRUE(compression);
    // No compression was given, so 100 is the frame's default.
    EXPECT_EQ(compression->getValue(), 100);
    EXPECT_TRUE(takeAs<JfifDensity>(frame->getProperty(3)));
    // The caller owns what getProperty returns; the wrapper frees it should a lookup that ought to
    // find nothing return an object.
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(frame->getProperty(7)), nullptr);
    EXPECT_TRUE(takeAs<JfifDensity>(frame->getProperty(PixloreTest::narrowText(""))));

    CodecTest::MemoryStream stream;
    std::unique_ptr<WriteImageFileInterface> streamed(codec.createWriteStream(&stream));
    std::unique_ptr<WriteImageFileFrameInterface> streamFrame(streamed->createFrame());
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(streamFrame->getProperty(7)), nullptr);
}

// Before the mend a colour model given after the properties kept them.
TEST_F(JfifWrite, ANewColourModelDropsTheGivenProperties)
{
    JfifFormatCodec codec;
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(path("dropped.jpg"))));
    std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
    JfifDensity density;
    density.setUnit(FormatCodecDensity::kPerInch);
    density.setResolution(200, 200);
    frame->setColorModelKind(1);
    EXPECT_TRUE(frame->setProperty(&density));
    const Picture gray = grayPicture(6, 5);
    // The gray picture's kind is 3, so this call changes the model from 1 and takes the density
    // with it.
    describe(*frame, gray);
    CodecTest::MemoryRows rows(6, 6, gray.rows);
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0);
    EXPECT_EQ(jfifDensity(path("dropped.jpg")), "0 1 1");
}

// Before the mend a second write, a foreign frame or missing rows answered
// 0, and a target that could not be created was written nowhere.
TEST_F(JfifWrite, FailuresAreRaised)
{
    JfifFormatCodec codec;
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(path("once.jpg"))));
    const Picture picture = rgbPicture(5, 5);
    // Success is 0 here, while the BMP codec's writeFrame answers 1.
    EXPECT_EQ(writePicture(*file, picture), 0);
    const std::string written = PixloreTest::readFile(path("once.jpg"));
    expectRaises<FormatCodecException>(5, [&] { writePicture(*file, picture); });
    EXPECT_EQ(PixloreTest::readFile(path("once.jpg")), written);

    std::unique_ptr<WriteImageFileInterface> nowhere(codec.createWriteFile());
    ASSERT_TRUE(nowhere->setFileSpecifier(pathSpecifier(path("no/such/folder.jpg"))));
    // The specifier is accepted although the folder does not exist, so the error surfaces at the
    // write and not when the target is named.
    expectRaises<FileIOException>(5, [&] { writePicture(*nowhere, picture); });
    EXPECT_FALSE(nowhere->setFileSpecifier(FileSpecifier(PixloreTest::narrowText(path("a.jpg")), 1)));

    std::unique_ptr<WriteImageFileInterface> other(codec.createWriteFile());
    ASSERT_TRUE(other->setFileSpecifier(pathSpecifier(path("other.jpg"))));
    std::unique_ptr<WriteImageFileFrameInterface> frame(other->createFrame());
    describe(*frame, picture);
    expectRaises<FormatCodecException>(0, [&] { other->writeFrame(frame.get(), nullptr); });
    // Rows of three bytes a pixel are shorter than an RGB frame's.
    CodecTest::MemoryRows shortRows(5, 15, std::vector<std::string>(5, std::string(15, 'x')));
    // An RGB row needs 5 * 4 = 20 bytes and gets 15. The frame was not used up by the null rows
    // above, and neither attempt creates a file.
    expectRaises<FormatCodecException>(3, [&] { other->writeFrame(frame.get(), &shortRows); });
    EXPECT_FALSE(CodecTest::exists(path("other.jpg")));

    PixloreTest::writeFile(path("old.jpg"), "the old file");
    std::unique_ptr<WriteImageFileInterface> replacing(codec.createWriteFile());
    // An existing file is accepted as target and replaced, unlike in the BMP codec, which refuses
    // it when the specifier is set.
    ASSERT_TRUE(replacing->setFileSpecifier(pathSpecifier(path("old.jpg"))));
    EXPECT_EQ(writePicture(*replacing, picture), 0);
    EXPECT_EQ(byDjpeg(path("old.jpg")).width, 5);
}

TEST_F(JfifWrite, ToAStream)
{
    JfifFormatCodec codec;
    CodecTest::MemoryStream stream;
    const Picture picture = rgbPicture(21, 13);
    {
        // The stream is declared outside the block so that it outlives the file object, and closes
        // is read after the destructor: one close in total, not one from the write and another
        // from destruction.
        std::unique_ptr<WriteImageFileInterface> file(codec.createWriteStream(&stream));
        EXPECT_EQ(writePicture(*file, picture), 0);
    }
    EXPECT_EQ(stream.closes, 1);
    PixloreTest::writeFile(path("stream.jpg"), stream.bytes);
    EXPECT_EQ(byDjpeg(path("stream.jpg")).width, 21);

    CodecTest::MemoryStream full;
    full.writeLimit = 100;
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteStream(&full));
    expectRaises<FormatCodecException>(8, [&] { writePicture(*file, rgbPicture(300, 300)); });
    // A failed write closes the stream too, and does so while the file object still exists.
    EXPECT_EQ(full.closes, 1);
}
