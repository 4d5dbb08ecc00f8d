/*
 * Writes metadata objects into a stream held in memory and compares the exact bytes, or feeds
 * opcodes to a reader and inspects what comes back. Reading has two steps: read fills one object,
 * and process then stores it in the stream's rendition, where its text, its bit in fields_defined
 * and the legacy_plot_units flag can be checked. A whole set is written through
 * WT_Drawing_Metadata, whose mask selects the fields that sync puts out. The first argument of a
 * reader or writer is the format version.
 */
#include "RoundTrip.h"

#include "y2d/info/Metadata.h"
#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const WT_Result OK = WT_Result::Success;

// Uses a fresh writer per call, so the result holds this one object's bytes. With binary set the
// writer is in binary mode, whatever the function's name says. A failed serialize is recorded but
// does not end the test, and the bytes written so far are still returned.
template <typename Kind>
std::string written_ascii(const Kind& object, bool binary = false)
{
    Y2DWriter out(601, binary);
    EXPECT_EQ(object.serialize(out.stream), OK);
    return out.written();
}

template <typename Kind>
Kind text(const char* value)
{
    Kind object;
    object.set_string(WT_Stream_String(value));
    return object;
}

// An object without a text writes nothing. Text mode starts the opcode on a new line, binary mode
// does not. A value with a space is quoted, as 'J. Doe'; one without stays bare, as JDoe.
TEST(Metadata, TextForms)
{
    EXPECT_EQ(written_ascii(WT_Author()), "");
    EXPECT_EQ(written_ascii(text<WT_Author>("J. Doe")), "\r\n(Author 'J. Doe')");
    EXPECT_EQ(written_ascii(text<WT_Author>("JDoe"), true), "(Author JDoe)");
    EXPECT_EQ(written_ascii(text<WT_Comments>("x")), "\r\n(Comments x)");
    EXPECT_EQ(written_ascii(text<WT_Source_Filename>("a.dwg")), "\r\n(SourceFilename a.dwg)");
    WT_Title wide;
    const char16_t euro[] = {0x20AC, '1'};
    WT_Stream_String value;
    value.set(euro, 2);
    wide.set_string(value);
    // The first character is outside ASCII, so the whole text goes out as four hexadecimal digits
    // a character, the plain 1 as 0031.
    EXPECT_EQ(written_ascii(wide), "\r\n(Title \"20AC0031\")");
    // In binary the count 2 comes first in four bytes, low byte first, then two bytes a character:
    // AC 20 and 31 00. The length 18 is passed because the literal holds zeros, at which a
    // std::string made from the pointer alone would end.
    EXPECT_EQ(written_ascii(wide, true), std::string("(Title {\x02\x00\x00\x00\xAC\x20\x31\x00})", 18));
}

TEST(Metadata, ATextLongerThanAReaderTakesIsRefusedWhole)
{
    // One byte below the token limit reads back; at it, nothing goes out.
    for (size_t length : {size_t(65535), size_t(65536)}) {
        SCOPED_TRACE(length);
        const std::string long_text(length, 'k');
        WT_Title title = text<WT_Title>(long_text.c_str());
        Y2DWriter out(601, false);
        if (length == 65535) {
            EXPECT_EQ(y2dRoundTrip(title, 601, false).string(), title.string());
            continue;
        }
        // The refusal has to come before the opcode's first byte. Were the length found too great
        // after the opening word, the stream would be left with half an opcode.
        EXPECT_EQ(title.serialize(out.stream), WT_Result::Not_Valid_Here);
        EXPECT_EQ(out.written(), "");
        // Written by itself, the string refuses too.
        EXPECT_EQ(title.string().serialize(out.stream), WT_Result::Not_Valid_Here);
        EXPECT_EQ(out.written(), "");
    }
}

TEST(Metadata, AnyCommentWordReadsAsCommentsAndIsWrittenSo)
{
    // The singular and the plural word are both read by WT_Comments, and both come out as
    // Comments, so a rewritten stream does not keep the singular.
    Y2DReader in(601, "(Comment 'a b')(Comments c)(EndOfKVX)");
    WT_Comments first, second;
    ASSERT_EQ(in.read(first), OK);
    ASSERT_EQ(in.read(second), OK);
    EXPECT_EQ(written_ascii(first, true), "(Comments 'a b')");
    EXPECT_EQ(written_ascii(second, true), "(Comments c)");
}

TEST(Metadata, TimeForms)
{
    WT_Created created;
    // Unlike an unset text, an unset time is written in full: a zero and two empty quoted strings.
    EXPECT_EQ(written_ascii(created), "\r\n(Created 0 '' '')");
    WT_Source_Modified modified;
    modified.set(-7, WT_Stream_String("2 May"), WT_Stream_String("id"));
    EXPECT_EQ(written_ascii(modified), "\r\n(SourceModified -7 '2 May' id)");
    WT_Source_Modified back = y2dRoundTrip(modified, 601, true);
    EXPECT_EQ(back.time(), -7);
    EXPECT_TRUE(back.first_text() == "2 May");
    EXPECT_TRUE(back.second_text() == "id");
}

// The writer fills the metadata and has it write what it defines, in the
// stream's fixed order; a reader stores each kind through its default action.
TEST(Metadata, EveryKindWrittenInOrderAndReadBack)
{
    Y2DWriter out(601, false);
    WT_Drawing_Metadata& metadata = out.stream.desired_rendition().drawing_metadata();
    int32_t time = 100;
#define WT_FILL_TEXT(Kind, Id, Field, Word, action, member) metadata.member().set_string(WT_Stream_String("a " Word));
#define WT_FILL_TIME(Kind, Id, Field, Word, action, member) \
    metadata.member().set(time++, WT_Stream_String(Word), WT_Stream_String("x y"));
    WT_METADATA_TEXT_KINDS(WT_FILL_TEXT)
    WT_METADATA_TIME_KINDS(WT_FILL_TIME)
#undef WT_FILL_TEXT
#undef WT_FILL_TIME
    metadata.set_fields_defined(0x79FF);
    ASSERT_EQ(metadata.sync(out.stream), OK);
    EXPECT_EQ(metadata.fields_defined(), 0u);
    std::string written = out.written();
    EXPECT_EQ(written.substr(0, 59), "\r\n(Author 'a Author')\r\n(Comments 'a Comments')\r\n(Creator 'a");

    Y2DReader in(601, written + "(EndOfKVX)", 1);
    WT_Drawing_Metadata& read_into = in.stream.rendition().drawing_metadata();
    // Emptied so that the mask checked at the end comes from the process calls alone.
    read_into.set_fields_defined(0);
    std::string order;
    // A failed ASSERT leaves this lambda, not the test. The kind that failed is then missing from
    // order, and the comparison below shows it. The calls must follow the order in which sync
    // wrote, since each takes the next opcode of the stream.
    auto read = [&](auto object) {
        ASSERT_EQ(in.read(object), OK) << order;
        ASSERT_EQ(object.process(in.stream), OK);
        order += object.name() + std::string(" ");
    };
    read(WT_Author());
    read(WT_Comments());
    read(WT_Creator());
    read(WT_Created());
    read(WT_Description());
    read(WT_Modified());
    read(WT_Source_Filename());
    read(WT_Source_Created());
    read(WT_Source_Modified());
    read(WT_Copyright());
    read(WT_Keywords());
    read(WT_Title());
    read(WT_Subject());
    EXPECT_EQ(order, "Author Comments Creator Created Description Modified SourceFilename SourceCreated "
                     "SourceModified Copyright Keywords Title Subject ");
    EXPECT_EQ(read_into.fields_defined(), 0x79FFu);
#define WT_CHECK_TEXT(Kind, Id, Field, Word, action, member) \
    EXPECT_TRUE(read_into.member().string() == "a " Word) << Word;
    WT_METADATA_TEXT_KINDS(WT_CHECK_TEXT)
#undef WT_CHECK_TEXT
    EXPECT_EQ(read_into.source_created().time(), 102);
    EXPECT_TRUE(read_into.source_created().first_text() == "SourceCreated");
    EXPECT_TRUE(read_into.modified().second_text() == "x y");
    EXPECT_FALSE(in.stream.legacy_plot_units());
}

TEST(Metadata, SyncWritesDescriptionBeforeCopyright)
{
    Y2DWriter out(601, true);
    WT_Drawing_Metadata& metadata = out.stream.desired_rendition().drawing_metadata();
    metadata.copyright().set_string(WT_Stream_String("c"));
    metadata.description().set_string(WT_Stream_String("d"));
    metadata.author().set_string(WT_Stream_String("not selected"));
    metadata.set_fields_defined(0x801);
    ASSERT_EQ(metadata.sync(out.stream), OK);
    EXPECT_EQ(out.written(), "(Description d)(Copyright c)");
    EXPECT_EQ(metadata.fields_defined(), 0u);
}

TEST(Metadata, ALaterOpcodeReplacesTheText)
{
    Y2DReader in(601, "(Author first)(Author 'second one')(EndOfKVX)");
    // With the mask emptied here, the Author bit checked below can come from the two process calls
    // alone.
    in.stream.rendition().drawing_metadata().set_fields_defined(0);
    for (int i = 0; i < 2; ++i) {
        WT_Author read;
        ASSERT_EQ(in.read(read), OK);
        ASSERT_EQ(read.process(in.stream), OK);
    }
    const WT_Drawing_Metadata& metadata = in.stream.rendition().drawing_metadata();
    EXPECT_TRUE(metadata.author().string() == "second one");
    EXPECT_EQ(metadata.fields_defined(), uint32_t(WT_Drawing_Metadata::Author));
}

TEST(Metadata, OldWritersAreRecognisedByTheCreatorAlone)
{
    // The first case has other words before the product name, so the match need not start the
    // text. The character after the parenthesis matters too: T is taken, 16 is not. The last case
    // carries a matching text in a title, which must leave the flag off.
    struct Case {
        const char* opcode;
        bool legacy;
    } cases[] = {
        {"(Creator 'Made by Genuine Draftmere 2000 (T.1.2)')", true},
        {"(Creator 'Genuine Draftmere 2000i (15.05s')", true},
        {"(Creator 'Genuine Draftmere 2000i (U')", true},
        {"(Creator 'Genuine Draftmere 2000 (15.0')", true},
        {"(Creator 'Genuine Draftmere 2000 (16')", false},
        {"(Title 'Genuine Draftmere 2000 (T')", false},
    };
    for (const Case& c : cases) {
        Y2DReader in(601, std::string(c.opcode) + "(EndOfKVX)");
        if (std::string(c.opcode).compare(0, 6, "(Title") == 0) {
            WT_Title read;
            ASSERT_EQ(in.read(read), OK);
            ASSERT_EQ(read.process(in.stream), OK);
        } else {
            WT_Creator read;
            ASSERT_EQ(in.read(read), OK) << c.opcode;
            ASSERT_EQ(read.process(in.stream), OK);
        }
        EXPECT_EQ(in.stream.legacy_plot_units(), c.legacy) << c.opcode;
    }
    // Four hexadecimal digits a character: the needle, wide because of its
    // first characters.
    std::string hex = "\"20AC00E9";
    for (char ch : std::string("Genuine Draftmere 2000 (T")) {
        char digits[5];
        // The letter G becomes 0047. The cast to uint8_t keeps a negative char from being widened
        // to eight digits, and the buffer of five holds four digits and the closing zero.
        std::snprintf(digits, sizeof digits, "%04X", unsigned(uint8_t(ch)));
        hex += digits;
    }
    hex += "\"";
    Y2DReader in(601, "(Creator " + hex + ")(EndOfKVX)");
    WT_Creator read;
    ASSERT_EQ(in.read(read), OK);
    // Shows that the text really is held wide, so the match that follows is made on wide
    // characters.
    EXPECT_FALSE(read.string().is_ascii());
    ASSERT_EQ(read.process(in.stream), OK);
    EXPECT_TRUE(in.stream.legacy_plot_units());
}

TEST(Metadata, OnlyTheASCIIForm)
{
    Y2DReader in(601, "x");
    WT_Author author;
    EXPECT_EQ(in.read(author), WT_Result::Wrong_Opcode_Form);
    Y2DReader time(601, "{");
    WT_Created created;
    // The stream ends right after the brace, so the test asks for a failure without saying which.
    EXPECT_NE(time.read(created), OK);
}

} // namespace
