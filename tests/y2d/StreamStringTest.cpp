/*
 * Checks WT_Stream_String as a value and as bytes on a stream. The first tests cover how text is
 * classed as narrow or wide, converted, copied and compared. The later ones write a string through
 * a Raw memory stream, read it back in small pieces, and feed in broken or half-arrived bytes.
 * Reading is resumable: materialize is called again on the same string and stream until it gives
 * something other than Waiting_For_Data.
 */
#include "MemoryFile.h"

#include "y2d/stream/Stream.h"
#include "y2d/values/StreamString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Couples the stream to the in-memory file of its own base, so a test can hand `stream` straight
// to serialize or materialize. `bytes` is the content to read, and `chunk` limits how much one
// read delivers.
struct Raw : Y2DMemoryStream {
    explicit Raw(const std::string& bytes = std::string(), size_t chunk = std::string::npos)
        : Y2DMemoryStream(bytes, chunk)
    {
        stream.set_stream_handle(&file);
    }
};

// Takes the length from the string instead of looking for a terminator, so a NUL inside the text
// would be compared too.
std::u16string wide(const WT_Stream_String& text)
{
    return std::u16string(text.unicode(), size_t(text.length()));
}

WT_Stream_String fromWide(const std::u16string& text)
{
    WT_Stream_String out;
    out.set(text.data(), int32_t(text.size()));
    return out;
}

TEST(StreamString, ClassifiesAndConvertsOnDemand)
{
    WT_Stream_String abc("abc");
    EXPECT_EQ(abc.format(), WT_Stream_String::ASCII);
    EXPECT_EQ(abc.length(), 3);
    EXPECT_EQ(wide(abc), u"abc");
    EXPECT_EQ(std::string(abc.ascii()), "abc");
    EXPECT_TRUE(abc.is_ascii());

    // A narrow byte of 128 or more is taken as the character with the same number, so E9 becomes
    // U+00E9. Such a string has no narrow form, and ascii() then returns null.
    WT_Stream_String latin("caf\xE9");
    EXPECT_EQ(latin.format(), WT_Stream_String::Unicode);
    EXPECT_EQ(wide(latin), u"caf\u00E9");
    EXPECT_EQ(latin.ascii(), nullptr);

    // The characters decide the class, not the type they came in: wide input that stays below 128
    // is held as narrow.
    EXPECT_EQ(fromWide(u"plain").format(), WT_Stream_String::ASCII);
    EXPECT_EQ(fromWide(u"\u20AC").format(), WT_Stream_String::Unicode);
    EXPECT_EQ(WT_Stream_String(static_cast<const char*>(nullptr)).format(), WT_Stream_String::Empty);
    // An empty string gives a pointer to an empty text here, not null; constructing std::string
    // from null would be undefined.
    EXPECT_EQ(std::string(WT_Stream_String().ascii()), "");

    // One target goes through wide, narrow and empty in turn, so an assignment has to replace what
    // the previous one left behind.
    WT_Stream_String copy;
    copy = latin;
    EXPECT_EQ(wide(copy), u"caf\u00E9");
    copy = abc;
    EXPECT_EQ(copy, abc);
    copy = WT_Stream_String();
    EXPECT_EQ(copy.format(), WT_Stream_String::Empty);
    EXPECT_EQ(WT_Stream_String::wide_length(u"four"), 4);
    EXPECT_EQ(WT_Stream_String::wide_length(nullptr), 0);
}

TEST(StreamString, SetFromItsOwnTextOrAPartOfItKeepsThatText)
{
    struct Case {
        const char16_t* held;
        int32_t from;
        int32_t length;
        bool viaASCII;
        std::u16string expected;
    };
    // The source pointer lies inside the buffer that set() is about to replace, so the characters
    // must be taken before that buffer is given up. Offset 5 and length 6 of "line weight" give
    // "weight". The last row also turns a wide string into a narrow one, since "caf" has no
    // character above 127.
    const Case cases[] = {
        {u"line weight", 0, 11, true, u"line weight"},
        {u"line weight", 5, 6, true, u"weight"},
        {u"caf\u00e9 \u03a9", 0, 6, false, u"caf\u00e9 \u03a9"},
        {u"caf\u00e9 \u03a9", 5, 1, false, u"\u03a9"},
        {u"caf\u00e9 \u03a9", 0, 3, false, u"caf"},
    };
    for (const Case& c : cases) {
        WT_Stream_String text = fromWide(c.held);
        if (c.viaASCII)
            text.set(text.ascii() + c.from, c.length);
        else
            text.set(text.unicode() + c.from, c.length);
        EXPECT_EQ(wide(text), c.expected) << c.from << "+" << c.length;
        EXPECT_EQ(text.length(), int32_t(c.expected.size()));
    }
    WT_Stream_String named("layer");
    named = named.ascii();
    EXPECT_EQ(wide(named), u"layer");
}

TEST(StreamString, ComparesWithAndWithoutCase)
{
    WT_Stream_String lower("layer one");
    EXPECT_TRUE(lower.equals_no_case("LAYER One"));
    EXPECT_FALSE(lower.equals("LAYER One"));
    EXPECT_TRUE(lower == "layer one");
    // Folding has to reach beyond ASCII: accented Latin and Cyrillic capitals match their small
    // letters. The second argument is true for a comparison that respects case.
    EXPECT_TRUE(fromWide(u"\u00C9T\u00C9 \u0416").equals(fromWide(u"\u00E9t\u00E9 \u0436"), false));
    EXPECT_FALSE(fromWide(u"\u00C9T\u00C9").equals(fromWide(u"\u00E9t\u00E9"), true));
    // A narrow and a wide string are never equal.
    EXPECT_FALSE(WT_Stream_String("e") == fromWide(u"\u00E9"));
    EXPECT_TRUE(WT_Stream_String() == WT_Stream_String(""));
}

struct WireCase {
    std::u16string text;
    bool binary;
    bool always_quote;
    std::string bytes;
};

TEST(StreamString, EachWireFormReadsBackEqual)
{
    // Narrow text goes out bare unless it has a space, is empty or always_quote is set; a quote
    // inside it gets a backslash. Wide text becomes four hexadecimal digits a character, or in
    // binary a brace, a four-byte count with the low byte first, two bytes a character and a
    // closing brace. Three characters thus take 1 + 4 + 6 + 1 = 12 bytes, a length given
    // explicitly because the literal contains NULs.
    const WireCase cases[] = {
        {u"plain", true, false, "plain"},
        {u"plain", false, true, "'plain'"},
        {u"two words", true, false, "'two words'"},
        {u"it's (x)", false, false, "'it\\'s (x)'"},
        {u"", true, false, "''"},
        {u"\u20AC", false, false, "\"20AC\""},
        {u"\u20AC", true, false, std::string("{\x01\0\0\0\xAC\x20}", 8)},
        {u"a)\u00E9", true, false, std::string("{\x03\0\0\0a\0)\0\xE9\0}", 12)},
        {u"a)\u00E9", false, false, "\"0061002900E9\""},
    };
    for (const WireCase& c : cases) {
        Raw out;
        out.stream.options().allow_binary_data = c.binary;
        WT_Stream_String text = fromWide(c.text);
        ASSERT_EQ(text.serialize(out.stream, c.always_quote), WT_Result::Success);
        EXPECT_EQ(out.file.data, c.bytes);
        for (size_t chunk : {std::string::npos, size_t(1)}) {
            // A bare word has no closing mark, so the added space is what tells the reader that it
            // has ended.
            Raw in(out.file.data + " ", chunk);
            WT_Stream_String back;
            ASSERT_EQ(y2dUntilDone([&] { return back.materialize(in.stream); }), WT_Result::Success) << c.bytes;
            EXPECT_TRUE(back == text) << c.bytes;
        }
    }
}

TEST(StreamString, ReadsHexInEitherCaseAndRefusesBrokenForms)
{
    // The expected text is compared only for rows that succeed. Five hexadecimal digits fail
    // because a character takes four, and the bytes 01 00 01 00 are the count 65537, one more than
    // the largest accepted.
    struct Case {
        std::string bytes;
        WT_Result result;
        std::u16string text;
    } cases[] = {
        {" \"20ac\" ", WT_Result::Success, u"\u20AC"},
        {"\"20ac0\" ", WT_Result::Corrupt_Data, u""},
        {std::string("{\x01\0\0\0\xAC\x20)", 8), WT_Result::Corrupt_Data, u""},
        // Counts are checked before anything is allocated or read.
        {std::string("{\xFF\xFF\xFF\xFF}", 6), WT_Result::Corrupt_Data, u""},
        {std::string("{\x01\0\x01\0}", 6), WT_Result::Corrupt_Data, u""},
        {std::string("{\0\0\0\0}", 6), WT_Result::Success, u""},
        {"'unterminated", WT_Result::End_Of_File, u""},
    };
    for (const Case& c : cases) {
        Raw in(c.bytes);
        WT_Stream_String text;
        EXPECT_EQ(y2dUntilDone([&] { return text.materialize(in.stream); }), c.result) << c.bytes;
        if (c.result == WT_Result::Success) {
            EXPECT_EQ(wide(text), c.text);
        }
    }

    // The largest count is read in full.
    std::string big = std::string("{\0\0\x01\0", 5) + [] {
        std::string characters;
        for (int i = 0; i < 65536; ++i)
            characters += std::string("A\0", 2);
        return characters;
    }() + "}";
    Raw in(big);
    WT_Stream_String text;
    ASSERT_EQ(text.materialize(in.stream), WT_Result::Success);
    EXPECT_EQ(text.length(), 65536);
    // Characters below 128 make a narrow string, whatever the form.
    EXPECT_EQ(text.format(), WT_Stream_String::ASCII);
}

TEST(StreamString, AReadWaitingForDataResumesWhereItStopped)
{
    std::string bytes = std::string("  {\x02\0\0\0\xAC\x20\xE9\0}", 12);
    Raw in(bytes);
    in.file.chunk = 1;
    WT_Stream_String text;
    // Goes up to 11 of the 12 bytes, where just the closing brace is lacking. The same string
    // object takes each call, so the spaces, count and characters already consumed must not be
    // expected again.
    for (size_t arrived = 0; arrived < bytes.size(); ++arrived) {
        in.file.arrived = arrived;
        EXPECT_EQ(text.materialize(in.stream), WT_Result::Waiting_For_Data) << arrived;
    }
    in.file.arrived = std::string::npos;
    ASSERT_EQ(text.materialize(in.stream), WT_Result::Success);
    EXPECT_EQ(wide(text), u"\u20AC\u00E9");
}

} // namespace
