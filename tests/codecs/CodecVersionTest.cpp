/*
 * Checks how comma-separated codec texts are read and how codec versions are judged. Version and
 * interface numbers come from fixed positions in such a text, and versionField is tested alone for
 * the edge cases those readers depend on. Version objects then go to the registry's compatibility
 * check, and the last test covers text loading when no text module is present.
 */
#include "CodecTestSupport.h"

#include "pixlore/codecs/CodecRegistry.h"

using namespace Pixlore;

TEST(CodecVersion, CodecTextsGiveTheirVersionAndInterface)
{
    // Minus one matches no expected number, so an output left unset would fail the checks.
    int32_t major = -1, minor = -1, build = -1;
    readCodecVersion(",4,0,1,1,0068,0002,PngFormatCodec,KESTRELBUILD", major, minor, build);
    // The leading comma makes field 1 empty. The interface numbers 4 and 0 are therefore fields 2
    // and 3, and the version 1, 1, 0068 is fields 4 to 6.
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 1);
    EXPECT_EQ(build, 68);
    readCodecVersion(",4,0,1,5,0068,0002,TiffFormatCodec,KESTRELBUILD", major, minor, build);
    EXPECT_EQ(minor, 5);
    readCodecApiVersion(",4,0,1,5,0068,0002,TiffFormatCodec,KESTRELBUILD", major, minor);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 0);
}

TEST(CodecVersion, FieldsAreReadFromTheirStart)
{
    struct Case {
        const char* text;
        int32_t field;
        int32_t value;
    } cases[] = {
        {"4,0,2,0,0068,0002,Pixlore,KESTRELBUILD", 1, 4},
        {"4,0,2,0,0068,0002,Pixlore,KESTRELBUILD", 5, 68},
        {"4,0,2,0,0068,0002,Pixlore,KESTRELBUILD", 6, 2},
        {",4,0", 1, 0},              // the empty first field
        {",4,0", 4, 0},              // past the last field
        {",4,0", 0, 0},              // fields count from 1
        {",12abc,0", 2, 12},         // digits up to the first other character
        {",abc12,0", 2, 0},          // a field that does not start with digits
        {",-7,0", 2, -7},
        {",+7,0", 2, 7},
        {", 7,0", 2, 0},             // no blanks before the number
        {",99999999999,0", 2, 2147483647},
        {",-99999999999,0", 2, -2147483647 - 1},
        {",2147483647", 2, 2147483647},
        {",,5", 3, 5},
        {"", 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionField(c.text, c.field), c.value) << '"' << c.text << "\" field " << c.field;
    // A null text reads as zero, like a missing field.
    EXPECT_EQ(versionField(nullptr, 1), 0);
}

TEST(CodecVersion, VersionObjectsAnswerTheInterfaceOfThisLibrary)
{
    FormatCodecApiVersionInterface version;
    EXPECT_EQ(version.getMajor(), 4);
    EXPECT_EQ(version.getMinor(), 0);
    EXPECT_TRUE(CodecRegistry::isCodecApiCompatible(version));

    // Only the major number differs; the minor stays 0, so the major alone causes the refusal.
    struct NextVersion : FormatCodecApiVersionInterface {
        int32_t getMajor() const override { return 5; }
    } next;
    EXPECT_FALSE(CodecRegistry::isCodecApiCompatible(next));
}

TEST(CodecText, WithoutATextModuleEveryTextIsOneEmptyNarrowText)
{
    // Starts with other content and another encoding, so the checks show that a failed load
    // replaces both.
    StringBuffer first(4, "abc", StringBuffer::kUtf8);
    StringBuffer second;
    EXPECT_FALSE(loadCodecString(11100, first));
    EXPECT_FALSE(loadCodecString(15121, second));
    EXPECT_EQ(first.byteLength(), 1);
    EXPECT_EQ(first.encoding(), StringBuffer::kNarrow);
    EXPECT_EQ(first.data()[0], 0);
    EXPECT_EQ(first, second);
}
