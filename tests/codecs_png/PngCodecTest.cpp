/*
 * Checks what the PNG codec says about itself and about files before any picture is decoded:
 * versions, features, properties, writable models and sizes, and identification. Most tests ask a
 * fresh codec and compare plain answers. Identification and file creation also use a scratch
 * folder, since they depend on what is on disk. Questions about a file must leave the disk as it
 * was.
 */
#include "PngTestSupport.h"

#include "pixlore/codecs/CodecRegistry.h"
#include "pixlore/models/ColorModel.h"

#include <png.h>

using namespace Pixlore;
using namespace PngTest;

TEST(PngCodec, AnswersForItsFormat)
{
    PngFormatCodec codec;
    int32_t major = 0, minor = 0, build = 0;
    codec.getVersion(major, minor, build);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 1);
    EXPECT_EQ(build, 68);
    codec.getApiVersion(major, minor);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(codec.getAccessFlags(), 17);
    EXPECT_FALSE(codec.isFallbackFormat());
    EXPECT_FALSE(codec.reservedFlagA());
    EXPECT_FALSE(codec.reservedFlagB());
    EXPECT_TRUE(codec.supportsFeature(0));
    EXPECT_TRUE(codec.supportsFeature(6));
    EXPECT_FALSE(codec.supportsFeature(1));
    EXPECT_EQ(codec.getFileExtensionCount(), 1);
    EXPECT_TRUE(CodecRegistry::isCodecApiCompatible(pngFormatCodecApiVersion));

    StringBuffer banner;
    codec.getLibraryVersion(banner);
    EXPECT_EQ(PixloreTest::bytesOf(banner), std::string(png_get_copyright(nullptr)) + '\0');
    EXPECT_EQ(banner.encoding(), StringBuffer::kNarrow);
}

TEST(PngCodec, PropertiesItUnderstands)
{
    PngFormatCodec codec;
    for (int32_t id : {3, 6, 7, 8})
        EXPECT_TRUE(codec.supportsProperty(id, nullptr)) << id;
    StringBuffer name;
    // Index 16 is the last custom property. The name obtained here is then used to ask for support
    // by name.
    ASSERT_TRUE(codec.getCustomPropertyName(16, name));
    // Id 0 marks a custom property and needs a name with it. The same name under id 2 does not
    // help, so the id is judged first.
    EXPECT_TRUE(codec.supportsProperty(0, &name));
    EXPECT_FALSE(codec.supportsProperty(0, nullptr));
    EXPECT_FALSE(codec.supportsProperty(2, &name));
    EXPECT_FALSE(codec.supportsProperty(4, nullptr));
    EXPECT_TRUE(codec.isCustomPropertyIndex(0));
    EXPECT_TRUE(codec.isCustomPropertyIndex(16));
    // Custom indexes run from 0 to 16; both 17 and -1 fall outside.
    EXPECT_FALSE(codec.isCustomPropertyIndex(17));
    EXPECT_FALSE(codec.getCustomPropertyName(-1, name));
}

TEST(PngCodec, WritesEveryColourModelButPlainData)
{
    PngFormatCodec codec;
    EXPECT_TRUE(codec.canWrite(RgbModel(32), Size{4, 3}));
    EXPECT_TRUE(codec.canWrite(BitonalModel(), Size{1, 1}));
    // A zero in either dimension is refused, even for a model that can otherwise be written.
    EXPECT_FALSE(codec.canWrite(RgbModel(32), Size{0, 3}));
    EXPECT_FALSE(codec.canWrite(RgbModel(32), Size{3, 0}));
    EXPECT_FALSE(codec.canWrite(DataModel(ColorModelKind(0), 1, 1), Size{3, 3}));
}

TEST(PngCodec, IdentifiesFiles)
{
    PixloreTest::ScratchFolder scratch;
    const std::string png = PixloreTest::readFile(fixture("gray8.png"));
    // The PNG signature is eight bytes long, so seven of them cannot identify a file, however
    // right they are.
    PixloreTest::writeFile(scratch.file("seven.png"), png.substr(0, 7));
    PixloreTest::writeFile(scratch.file("picture.gif"), "GIF89a\x01\x00\x01\x00\x00\x00\x00;");
    PngFormatCodec codec;
    // A foreign file, a PNG variant the codec cannot read and a broken PNG each get their own
    // answer. None of them may raise.
    CodecTest::expectIdentifies(codec,
                                {
                                    {pathSpecifier(fixture("gray8.png")), ImageFormatCodec::kRecognised},
                                    {pathSpecifier(fixture("rgba16.png")), ImageFormatCodec::kRecognised},
                                    {pathSpecifier(fixture("gray8i.png")), ImageFormatCodec::kRecognised},
                                    {pathSpecifier(scratch.file("seven.png")), ImageFormatCodec::kNotRecognised},
                                    {pathSpecifier(scratch.file("picture.gif")), ImageFormatCodec::kNotRecognised},
                                    {pathSpecifier(fixture("filter1.png")), ImageFormatCodec::kUnsupportedVariant},
                                    {pathSpecifier(fixture("compression1.png")), ImageFormatCodec::kUnsupportedVariant},
                                    // Damaged headers are told apart, and the process lives on.
                                    {pathSpecifier(fixture("badcrc.png")), ImageFormatCodec::kDamaged},
                                    {pathSpecifier(fixture("headeronly.png")), ImageFormatCodec::kDamaged},
                                },
                                scratch, "missing.png", fixture("gray8.png"));
}

TEST(PngCodec, CanCreateFileLeavesWhatIsThere)
{
    PixloreTest::ScratchFolder scratch;
    PixloreTest::writeFile(scratch.file("kept.png"), "content");
    PngFormatCodec codec;
    // An existing file makes the answer no, and its content must survive the question.
    EXPECT_FALSE(codec.canCreateFile(pathSpecifier(scratch.file("kept.png"))));
    EXPECT_EQ(PixloreTest::readFile(scratch.file("kept.png")), "content");
    EXPECT_TRUE(codec.canCreateFile(pathSpecifier(scratch.file("new.png"))));
    // A yes must not leave an empty file behind from trying out the path.
    EXPECT_FALSE(CodecTest::exists(scratch.file("new.png")));
    EXPECT_FALSE(codec.canCreateFile(pathSpecifier(scratch.file("no/such/folder.png"))));
}
