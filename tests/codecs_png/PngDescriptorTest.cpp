// The library's file descriptors over the PNG codec: a read descriptor on a
// stream, and what a write descriptor tells, takes and copies, to a file
// and to a stream, as ImageMagick and the file's own chunks show it.
#include "ImageTestSupport.h"
#include "PngTestSupport.h"

#include "pixlore/codecs/png/PngStandardProperties.h"
#include "pixlore/files/FileReadDescriptor.h"
#include "pixlore/files/FileWriteDescriptor.h"
#include "pixlore/runtime/PIXLOREException.h"

using namespace Pixlore;
using PixloreTest::Pixels;

namespace {

class PngDescriptors : public PixloreTest::ImageSession {
protected:
    void SetUp() override
    {
        ImageSession::SetUp();
        ASSERT_TRUE(session->registerCodec(&codec));
    }

    PngFormatCodec codec;
};

// The rows of the gray fixture PIL wrote, as pixels.
Pixels grayFixture()
{
    const std::string rows = PixloreTest::readFile(PngTest::fixture("gray8.rows"));
    Pixels pixels(13, 5);
    for (size_t at = 0; at < pixels.values.size() && at < rows.size(); ++at)
        pixels.values[at] = uint8_t(rows[at]);
    return pixels;
}

// A PNG codec that says it does not stream.
class NotStreaming : public PngFormatCodec {
public:
    bool supportsFeature(int32_t feature) const override { return feature == 0; }
};

FileWriteDescriptorImp& implementationOf(FileWriteDescriptor& writer)
{
    return dynamic_cast<FileWriteDescriptorImp&>(*writer.getRepresentation());
}

std::string grayByMagick(const std::string& path)
{
    return CodecTest::run("convert " + CodecTest::quoted(path) + " -depth 8 gray:-");
}

std::string bytesOf(const Pixels& pixels)
{
    return std::string(pixels.values.begin(), pixels.values.end());
}

} // namespace

// Opened on a stream: access type 5, rows as PIL wrote them, and no copy.
TEST_F(PngDescriptors, AReadDescriptorOnAStream)
{
    CodecTest::MemoryStream stream(PixloreTest::readFile(PngTest::fixture("gray8.png")));
    FileReadDescriptorImp reader;
    ASSERT_TRUE(reader.constructOnStream(&stream, &codec));
    EXPECT_TRUE(reader.isOpenedFromStream());
    EXPECT_EQ(reader.getAccessType(), 5);
    EXPECT_EQ(reader.getCodec(), &codec);
    EXPECT_EQ(reader.getFrameIndex(), 0);
    Size size;
    reader.getSize(size);
    EXPECT_EQ(std::vector<int32_t>({size.width, size.height}), std::vector<int32_t>({13, 5}));
    EXPECT_EQ(PixloreTest::drain(reader.getRowProvider()), grayFixture());
    FileReadDescriptorImp copy;
    PixloreTest::expectRaises<FileDescriptorException>(3, [&] { copy.copyFrom(reader); });

    // Without streaming, or without a stream, nothing is opened.
    NotStreaming plain;
    FileReadDescriptorImp refused;
    EXPECT_FALSE(refused.constructOnStream(&stream, &plain));
    EXPECT_FALSE(refused.constructOnStream(nullptr, &codec));
}

TEST_F(PngDescriptors, AWriteDescriptorTellsTakesAndCopies)
{
    FileWriteDescriptor writer(&codec);
    FileWriteDescriptorImp& implementation = implementationOf(writer);
    EXPECT_EQ(implementation.getCodec(), &codec);
    // Before a target: the empty narrow path, of type 1.
    FileSpecifier target;
    implementation.getFileSpecifier(target);
    EXPECT_EQ(target.type(), 1);
    EXPECT_EQ(PixloreTest::bytesOf(target.path()), std::string(1, '\0'));
    EXPECT_EQ(target.path().encoding(), StringBuffer::kNarrow);
    EXPECT_FALSE(writer.setFileSpecifier(FileSpecifier()));
    const std::string path = folder.file("written.png");
    ASSERT_TRUE(writer.setFileSpecifier(PixloreTest::pathSpecifier(path)));
    implementation.getFileSpecifier(target);
    EXPECT_EQ(PixloreTest::bytesOf(target.path()), path + std::string(1, '\0'));

    // Without a frame nothing is taken or told.
    FileReadDescriptor source(PixloreTest::pathSpecifier(PngTest::fixture("chunks_gray.png")));
    const StringBuffer noName = PixloreTest::narrowText("");
    EXPECT_EQ(implementation.getProperties(), nullptr);
    EXPECT_EQ(implementation.getPropertyByName(noName), nullptr);
    EXPECT_FALSE(implementation.copyProperties(source));
    PngDensity perInch;
    perInch.setUnit(FormatCodecDensity::kPerInch);
    perInch.setResolution(150, 72);
    EXPECT_FALSE(writer.setProperty(&perInch));

    RgbGrayModel gray;
    writer.createImageFrame(gray, Size{13, 5});
    ASSERT_TRUE(writer.isFrameReady());
    std::unique_ptr<FormatCodecPropertySetIterator> offered(implementation.getProperties());
    ASSERT_TRUE(offered);
    EXPECT_GT(offered->getCount(), 0);
    // Every name is the empty text, so some property answers to it.
    std::unique_ptr<FormatCodecPropertyInterface> named(implementation.getPropertyByName(noName));
    EXPECT_TRUE(named);

    // The source's density comes along; one given afterwards replaces it.
    // The PNG writer answers 0 for a frame written.
    EXPECT_TRUE(implementation.copyProperties(source));
    const std::string copied = folder.file("copied.png");
    FileWriteDescriptor copying(&codec);
    ASSERT_TRUE(copying.setFileSpecifier(PixloreTest::pathSpecifier(copied)));
    copying.createImageFrame(gray, Size{13, 5});
    EXPECT_TRUE(implementationOf(copying).copyProperties(source));
    EXPECT_TRUE(writer.setProperty(&perInch));
    for (FileWriteDescriptor* written : {&writer, &copying})
        ASSERT_EQ(written->writeImageFrame(PixloreTest::providerOf(grayFixture(), gray)), 0);
    // Per metre: 2834 x 5669 as the source has it; 150 and 72 per inch times
    // 39.37, cut to whole numbers, are 5905 and 2834.
    struct Density {
        std::string path;
        uint32_t x, y;
    } densities[] = {{copied, 2834, 5669}, {path, 5905, 2834}};
    for (const Density& density : densities) {
        auto physical = PngTest::findChunk(PngTest::chunksOf(PixloreTest::readFile(density.path)), "pHYs");
        ASSERT_TRUE(physical) << density.path;
        EXPECT_EQ(PngTest::bigEndian(physical->data, 0), density.x);
        EXPECT_EQ(PngTest::bigEndian(physical->data, 4), density.y);
        EXPECT_EQ(physical->data[8], '\x01');
    }
    EXPECT_EQ(grayByMagick(path), bytesOf(grayFixture()));

    // A property the frame refuses (the gray significant bits, in an RGB
    // frame) stops the copy and drops what came before it.
    FileWriteDescriptor again(&codec);
    const std::string refusedPath = folder.file("refused.png");
    ASSERT_TRUE(again.setFileSpecifier(PixloreTest::pathSpecifier(refusedPath)));
    RgbModel rgb(24);
    again.createImageFrame(rgb, Size{2, 1});
    EXPECT_FALSE(implementationOf(again).copyProperties(source));
    Pixels pixel(2, 1, 0xFF102030);
    ASSERT_EQ(again.writeImageFrame(PixloreTest::providerOf(pixel, rgb)), 0);
    EXPECT_FALSE(PngTest::findChunk(PngTest::chunksOf(PixloreTest::readFile(refusedPath)), "pHYs"));
}

// A stream as the target: the PNG lands in it whole.
TEST_F(PngDescriptors, AWriteDescriptorOnAStream)
{
    FileWriteDescriptor writer(&codec);
    CodecTest::MemoryStream stream;
    ASSERT_TRUE(implementationOf(writer).setStream(&stream));
    RgbGrayModel gray;
    writer.createImageFrame(gray, Size{13, 5});
    ASSERT_EQ(writer.writeImageFrame(PixloreTest::providerOf(grayFixture(), gray)), 0);
    const std::string path = folder.file("streamed.png");
    PixloreTest::writeFile(path, stream.bytes);
    EXPECT_EQ(grayByMagick(path), bytesOf(grayFixture()));
    // A codec that does not stream takes no stream.
    NotStreaming plain;
    FileWriteDescriptor other(&plain);
    EXPECT_FALSE(implementationOf(other).setStream(&stream));
}
