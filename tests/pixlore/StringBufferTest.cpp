/*
 * Checks a byte buffer that carries an encoding tag, and the conversions between UTF-16 and the
 * narrow encodings. Lengths are in bytes and, for text, include the terminator, so "abc" counts 4.
 * A buffer without data is a state of its own, distinct from one with data of length zero, and
 * several tests depend on the difference. Conversions go from a source buffer into a target
 * buffer, which takes on both the new bytes and the new tag.
 */
#include "PixloreTestSupport.h"

#include "pixlore/runtime/StringBuffer.h"

using namespace Pixlore;
using PixloreTest::bytesOf;
using PixloreTest::narrowText;
using PixloreTest::unitsOf;
using PixloreTest::wideText;

TEST(StringBuffer, ConstructionCopiesAndTags)
{
    StringBuffer empty;
    EXPECT_EQ(empty.byteLength(), 0);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.encoding(), StringBuffer::kNarrow);
    EXPECT_TRUE(empty.isEmpty());

    char source[] = "hello";
    StringBuffer text(6, source, StringBuffer::kUtf8);
    // Changing the source afterwards proves that the buffer made its own copy.
    source[0] = 'J';
    EXPECT_EQ(bytesOf(text), std::string("hello", 6));
    EXPECT_EQ(text.encoding(), StringBuffer::kUtf8);

    StringBuffer copy(text);
    EXPECT_EQ(copy, text);
    // Equal content at different addresses: a copied buffer must not share its array, or freeing
    // one would break the other.
    EXPECT_NE(copy.data(), text.data());

    AsciiStringBuffer abc("abc");
    EXPECT_EQ(abc.byteLength(), 4);
    EXPECT_EQ(abc.encoding(), StringBuffer::kNarrow);
    EXPECT_FALSE(abc.isEmpty());
    abc.set("longer text");
    EXPECT_EQ(abc.byteLength(), 12);
    EXPECT_STREQ(abc.data(), "longer text");
}

TEST(StringBuffer, EqualityNeedsDataEncodingLengthAndBytes)
{
    // Buffers without data are unequal even to each other, so other tests check data() against
    // null instead of comparing with a default buffer.
    EXPECT_FALSE(StringBuffer() == StringBuffer());
    StringBuffer zeroA(0, "", StringBuffer::kNarrow);
    StringBuffer zeroB(0, "", StringBuffer::kNarrow);
    EXPECT_NE(zeroA.data(), nullptr);
    EXPECT_TRUE(zeroA == zeroB);

    EXPECT_NE(StringBuffer(4, "abc", StringBuffer::kNarrow), StringBuffer(4, "abc", StringBuffer::kMultibyte));
    // The first three bytes agree; only the counted terminator makes these differ.
    EXPECT_NE(StringBuffer(4, "abc", StringBuffer::kNarrow), StringBuffer(3, "abc", StringBuffer::kNarrow));
    EXPECT_NE(StringBuffer(4, "abc", StringBuffer::kNarrow), StringBuffer(4, "abd", StringBuffer::kNarrow));
    EXPECT_EQ(StringBuffer(4, "abc", StringBuffer::kNarrow), AsciiStringBuffer("abc"));
}

TEST(StringBuffer, EmptyMeansNoBytesOrOnlyZeros)
{
    const char zeros[4] = {0, 0, 0, 0};
    EXPECT_TRUE(StringBuffer(4, zeros, StringBuffer::kNarrow).isEmpty());
    EXPECT_TRUE(StringBuffer(0, "", StringBuffer::kNarrow).isEmpty());
    // The literal has four bytes, 0, 0, 'x' and the terminator. Emptiness looks at all of them and
    // does not stop at the first zero.
    EXPECT_FALSE(StringBuffer(4, "\0\0x", StringBuffer::kNarrow).isEmpty());
}

TEST(StringBuffer, SetReplacesAndNullBytesLeaveRoomToFill)
{
    StringBuffer text(4, "abc", StringBuffer::kNarrow);
    // Without source bytes the call still allocates the six bytes and zeroes them, which is why
    // the buffer counts as empty until it is filled.
    text.set(6, nullptr, StringBuffer::kUtf16);
    ASSERT_NE(text.data(), nullptr);
    EXPECT_EQ(text.byteLength(), 6);
    EXPECT_EQ(text.encoding(), StringBuffer::kUtf16);
    EXPECT_TRUE(text.isEmpty());
    // Two characters and the terminator at two bytes each fill the six bytes exactly.
    std::memcpy(text.data(), u"hi", 6);
    EXPECT_EQ(unitsOf(text), std::u16string(u"hi\0", 3));

    // A negative length stores nothing, even with bytes given, and drops the old array.
    text.set(-5, "abc", StringBuffer::kNarrow);
    EXPECT_EQ(text.byteLength(), 0);
    EXPECT_EQ(text.data(), nullptr);
}

// Storing bytes that the buffer itself holds must copy them before the old array goes.
TEST(StringBuffer, SetFromItsOwnBytesAndSelfAssignment)
{
    StringBuffer text(9, "abcdefgh", StringBuffer::kNarrow);
    // From offset 4 the nine bytes hold "efgh" and the terminator, five bytes in all.
    text.set(5, text.data() + 4, StringBuffer::kNarrow);
    EXPECT_EQ(bytesOf(text), std::string("efgh", 5));

    StringBuffer& same = text;
    text = same;
    EXPECT_EQ(bytesOf(text), std::string("efgh", 5));

    text = StringBuffer();
    EXPECT_EQ(text.data(), nullptr);
    EXPECT_EQ(text.encoding(), StringBuffer::kNarrow);
}

TEST(StringBuffer, ByteLengthOfTerminatedTexts)
{
    // The terminator is counted in units of the encoding: one byte for narrow, UTF-8 and
    // multibyte, two for UTF-16 and wide, so u"ab" takes 6. An unknown encoding or a null text
    // gives 0.
    struct Case {
        const void* text;
        int32_t encoding;
        int32_t bytes;
    } cases[] = {
        {"", StringBuffer::kNarrow, 1},
        {"abc", StringBuffer::kNarrow, 4},
        {"\xc3\xa9t\xc3\xa9", StringBuffer::kUtf8, 6},
        {u"", StringBuffer::kUtf16, 2},
        {u"abc", StringBuffer::kUtf16, 8},
        {u"ab", StringBuffer::kWide, 6},
        {"\xc3\xa9", StringBuffer::kMultibyte, 3},
        {"abc", 7, 0},
        {nullptr, StringBuffer::kNarrow, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringByteLength(c.text, c.encoding), c.bytes) << c.encoding;
}

TEST(StringBuffer, ConvertsBetweenUtf16AndTheAnsiCodePage)
{
    const std::u16string name = u"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600.tif";
    StringBuffer wide = wideText(name);

    StringBuffer narrow;
    // Asking for narrow yields a result tagged multibyte, so a later comparison has to expect that
    // tag. The 24 bytes include two for each umlaut or sharp s, three for each of the two CJK
    // characters, four for the emoji and one for the terminator.
    convertString(wide, narrow, StringBuffer::kNarrow);
    EXPECT_EQ(narrow.encoding(), StringBuffer::kMultibyte);
    EXPECT_EQ(bytesOf(narrow), std::string("Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80.tif", 24));

    StringBuffer back;
    convertString(narrow, back, StringBuffer::kUtf16);
    EXPECT_EQ(back, wide);

    StringBuffer fromUtf8;
    // The same bytes under the UTF-8 tag must decode to the same UTF-16 text.
    convertString(StringBuffer(narrow.byteLength(), narrow.data(), StringBuffer::kUtf8), fromUtf8,
                  StringBuffer::kUtf16);
    EXPECT_EQ(fromUtf8, wide);

    StringBuffer multibyte;
    convertString(wide, multibyte, StringBuffer::kMultibyte);
    EXPECT_EQ(multibyte, narrow);
}

TEST(StringBuffer, ConversionCopiesOrLeavesAlone)
{
    StringBuffer utf8(4, "abc", StringBuffer::kUtf8);
    StringBuffer target(2, "x", StringBuffer::kNarrow);
    convertString(utf8, target, StringBuffer::kNarrow); // only UTF-16 is narrowed
    EXPECT_EQ(target, utf8);

    StringBuffer wide = wideText(u"abc");
    convertString(wide, target, StringBuffer::kUtf16);
    EXPECT_EQ(target, wide);

    // A target encoding that conversion from UTF-16 does not support leaves the target as it was;
    // it is neither emptied nor retagged.
    for (int32_t encoding : {int32_t(StringBuffer::kUtf8), int32_t(StringBuffer::kWide), int32_t(9)}) {
        StringBuffer untouched(2, "x", StringBuffer::kNarrow);
        convertString(wide, untouched, encoding);
        EXPECT_EQ(untouched, StringBuffer(2, "x", StringBuffer::kNarrow)) << encoding;
    }

    StringBuffer inPlace = wideText(u"\u00e9");
    // Source and target are one object, so the source must be read completely before the target is
    // replaced. The result is two bytes for the letter and one for the terminator.
    convertString(inPlace, inPlace, StringBuffer::kNarrow);
    EXPECT_EQ(bytesOf(inPlace), std::string("\xc3\xa9", 3));
}

TEST(StringBuffer, ConversionStopsAtTheTerminatorAndReplacesWhatCannotBeRead)
{
    // Four bytes and no terminator: reading has to end at the byte length, and the result gains a
    // terminator of its own.
    const char16_t unterminated[] = {u'a', u'b'};
    StringBuffer narrow;
    convertString(StringBuffer(4, unterminated, StringBuffer::kUtf16), narrow, StringBuffer::kNarrow);
    EXPECT_EQ(bytesOf(narrow), std::string("ab", 3));

    convertString(wideText(std::u16string(u"ab\0cd", 5)), narrow, StringBuffer::kNarrow);
    EXPECT_EQ(bytesOf(narrow), std::string("ab", 3));

    // A high surrogate without its partner becomes U+FFFD, three bytes in UTF-8, so the result has
    // 1 + 3 + 1 + 1 = 6 bytes.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    convertString(StringBuffer(8, lone, StringBuffer::kUtf16), narrow, StringBuffer::kNarrow);
    EXPECT_EQ(bytesOf(narrow), std::string("a\xef\xbf\xbd" "b", 6));

    StringBuffer wide;
    convertString(narrowText("a\xff" "b"), wide, StringBuffer::kUtf16);
    EXPECT_EQ(unitsOf(wide), std::u16string(u"a\ufffdb\0", 4));

    // A source without data still converts to a terminated text: one zero unit, not a null array.
    convertString(StringBuffer(), wide, StringBuffer::kUtf16);
    EXPECT_EQ(unitsOf(wide), std::u16string(u"\0", 1));
}

TEST(StringBuffer, TheEmptyTextIsOneProcessWideValue)
{
    // Callers may rely on the address, which is the same for each call.
    EXPECT_EQ(&emptyString(), &emptyString());
    EXPECT_EQ(emptyString().byteLength(), 0);
    EXPECT_EQ(emptyString().data(), nullptr);
    EXPECT_EQ(emptyString().encoding(), StringBuffer::kNarrow);
}
