// User data, trusted fonts, embedded fonts and embeds: what a stream
// carries for others without reading it.
#include "RoundTrip.h"

#include "y2d/info/UserData.h"
#include "y2d/text/Embed.h"
#include "y2d/text/EmbeddedFont.h"
#include "y2d/text/TrustedFontList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

// The length comes from the array type, so zeros inside a literal are kept. Size counts the
// terminating zero as well, which is dropped: "a\0b" has a Size of 4 and gives 3 bytes.
template <size_t Size>
std::string bytes(const char (&text)[Size])
{
    return std::string(text, Size - 1);
}

std::vector<uint8_t> block(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

template <typename Kind>
std::string written(const Kind& object, bool binary, int32_t version = 601)
{
    // A fresh writer for each call keeps the output of one object apart from that of another. The
    // check is an EXPECT because an ASSERT cannot stand in a function that returns a value.
    Y2DWriter out(version, binary);
    EXPECT_EQ(object.serialize(out.stream), OK);
    return out.written();
}

// What follows an operand that was skipped must read as it stands.
template <typename Kind>
void expect_skipped(const std::string& opcode)
{
    // The node follows the operand directly, so a skip that stops a byte early or goes a byte too
    // far spoils the read of node 77.
    Y2DReader in(601, opcode + "(Node 77)", 1);
    WT_Opcode read;
    ASSERT_EQ(y2dUntilDone([&] { return read.get_opcode(in.stream); }), OK);
    Kind skipped;
    ASSERT_EQ(y2dUntilDone([&] { return skipped.skip_operand(read, in.stream); }), OK) << opcode;
    WT_Node next;
    ASSERT_EQ(in.read(next), OK) << opcode;
    EXPECT_EQ(next.node_num(), 77) << opcode;
}

TEST(UserData, Forms)
{
    WT_User_Data small(WT_Stream_String("abc"), block("xyz"));
    // The size 15 counts what follows it, closing brace included: 2 for the opcode, 5 for the
    // quoted description, 4 for the count, 3 of data and 1 for the brace.
    EXPECT_EQ(written(small, true), bytes("{\x0F\x00\x00\x00\x62\x01'abc'\x03\x00\x00\x00xyz}"));

    std::vector<uint8_t> forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(uint8_t(i * 7));
    std::string ascii = written(WT_User_Data(WT_Stream_String("d e"), forty), false);
    std::string digits;
    for (uint8_t byte : forty) {
        char hex[3];
        // Two digits for each byte, with a leading zero: 7 gives 07.
        std::snprintf(hex, sizeof hex, "%02X", byte);
        digits += hex;
    }
    // A line of hex holds 30 bytes, so forty bytes make one line of 60 digits and one of 20.
    EXPECT_EQ(ascii, "\r\n(UserData 'd e' 40 \r\n\t" + digits.substr(0, 60) + "\r\n\t" + digits.substr(60) + " )");

    for (bool binary : {true, false}) {
        for (const WT_User_Data& data : {small, WT_User_Data(WT_Stream_String("it's"), forty), WT_User_Data()}) {
            std::string first;
            WT_User_Data back = y2dRoundTrip(data, 601, binary, &first);
            EXPECT_TRUE(back.description() == data.description()) << first;
            EXPECT_EQ(back.data(), data.data()) << first;
            // Writing the object read back must give the first bytes again, which also shows
            // differences that the getters do not.
            EXPECT_EQ(written(back, binary), first);
        }
    }
    // A wide description keeps its characters in both forms.
    WT_Stream_String wide;
    // 0x4E2D does not fit in one byte, so narrowing the description would lose it.
    const char16_t text[] = {0x4E2D, 'a'};
    wide.set(text, 2);
    for (bool binary : {true, false})
        EXPECT_TRUE(y2dRoundTrip(WT_User_Data(wide, block("q")), 601, binary).description() == wide);
}

TEST(UserData, CountsThatTheOpcodeCannotHoldAreCorrupt)
{
    // The binary cases change one thing each in the good form above. A count of 4 is one more than
    // the data and would take in the closing brace; a size of 1 is less than the two opcode bytes
    // after it, which gives Unusable_Data instead of Corrupt_Data. In the text cases a count is
    // negative or G stands for a hex digit.
    struct Case {
        std::string bytes;
        WT_Result result;
    } cases[] = {
        {bytes("{\x0F\x00\x00\x00\x62\x01'abc'\xFF\xFF\xFF\xFFxyz}"), WT_Result::Corrupt_Data},
        {bytes("{\x0F\x00\x00\x00\x62\x01'abc'\x04\x00\x00\x00xyz}"), WT_Result::Corrupt_Data},
        {bytes("{\x0F\x00\x00\x00\x62\x01'abc'\x00\x00\x00\x7Fxyz}"), WT_Result::Corrupt_Data},
        {bytes("{\x0F\x00\x00\x00\x62\x01'abc'\x03\x00\x00\x00xyz)"), WT_Result::Corrupt_Data},
        {bytes("{\x01\x00\x00\x00\x62\x01}"), WT_Result::Unusable_Data},
        {"(UserData d -1 )", WT_Result::Corrupt_Data},
        {"(UserData d 2 0G )", WT_Result::Corrupt_Data},
        // The bytes a count claims are kept as they come, so a huge count
        // in a short file ends with the file.
        {"(UserData d 2000000000 00)", WT_Result::End_Of_File},
        {"(UserData d 0 )", OK},
    };
    for (const Case& c : cases) {
        Y2DReader in(601, c.bytes);
        WT_User_Data data;
        EXPECT_EQ(in.read(data), c.result) << c.bytes;
    }
    // The data here is three closing parentheses, and the description below holds one within
    // quotes. Neither may be taken for the end of the opcode.
    expect_skipped<WT_User_Data>(bytes("{\x0F\x00\x00\x00\x62\x01'abc'\x03\x00\x00\x00)))}"));
    expect_skipped<WT_User_Data>("(UserData 'a)' 1 FF )");
}

TEST(TrustedFontList, Forms)
{
    WT_Trusted_Font_List two;
    two.add(WT_Stream_String("a"));
    two.add(WT_Stream_String("b"));
    // Each name has a blank before and after it, hence two between neighbours.
    EXPECT_EQ(written(two, true), "(TrustedFontList 'a'  'b' )");
    EXPECT_EQ(written(WT_Trusted_Font_List(), false), "\r\n(TrustedFontList )");

    WT_Trusted_Font_List names;
    names.add(WT_Stream_String("Times New Roman"));
    // An empty name is still an entry: it has to be written as quotes, or the count read back
    // would be short.
    names.add(WT_Stream_String(""));
    names.add(WT_Stream_String("it's"));
    for (const WT_Trusted_Font_List& list : {two, names, WT_Trusted_Font_List()}) {
        std::string first;
        WT_Trusted_Font_List back = y2dRoundTrip(list, 601, false, &first);
        // The loop below indexes the list read back by the count of the first, so a difference has
        // to stop the test here.
        ASSERT_EQ(back.count(), list.count()) << first;
        for (int32_t i = 0; i < list.count(); ++i)
            EXPECT_TRUE(back.items()[i].name == list.items()[i].name) << first;
    }
    // A list written by hand without the blanks.
    Y2DReader in(601, "(TrustedFontList x 'y z')");
    WT_Trusted_Font_List read;
    ASSERT_EQ(in.read(read), OK);
    ASSERT_EQ(read.count(), 2);
    EXPECT_TRUE(read.items()[1].name == "y z");
    // The last name touches the closing parenthesis. A depth of 0 shows that the read took that
    // parenthesis as the end of the list.
    EXPECT_EQ(in.stream.paren_depth(), 0);
    expect_skipped<WT_Trusted_Font_List>("(TrustedFontList 'a)'  'b' )");
}

WT_Embedded_Font sample_font(const std::string& first, const std::string& second, size_t data_size)
{
    // The data starts 07, 26 in hex. As 31 is odd, 256 bytes in a row take each byte value once,
    // so the long fonts hold every delimiter too.
    std::vector<uint8_t> data;
    for (size_t i = 0; i < data_size; ++i)
        data.push_back(uint8_t(i * 31 + 7));
    return WT_Embedded_Font(0x1234501, 4, 3, block(first), block(second), data);
}

TEST(EmbeddedFont, Forms)
{
    std::string binary = written(sample_font("abcd", "efghij", 1000), true);
    // 1031 is 2 for the opcode, 4 for the flags, 2 single bytes, 4 + 4 and 4 + 6 for the counted
    // texts, 4 + 1000 for the data and 1 for the brace. It is the size written as 07 04 00 00.
    ASSERT_EQ(binary.size(), 1u + 4 + 1031);
    EXPECT_EQ(binary.substr(0, 15), bytes("{\x07\x04\x00\x00\x3E\x01\x01\x45\x23\x01\x04\x03\x04\x00"));
    EXPECT_EQ(binary.back(), '}');

    // The texts stand unquoted, with their length before them: after "3" and one blank come the
    // three characters of " a)", whose own blank and parenthesis are content. 19088641 is
    // 0x1234501.
    EXPECT_EQ(written(sample_font(" a)", "'", 2), false),
              "\r\n   (Embedded_Font 19088641 4 3 3  a) 1 ' (2 \r\n\t0726))");

    // The three fonts go to one writer, and its output is checked at the end: a refusal has to
    // come before the first byte is written.
    WT_Embedded_Font refused(0x100, 1, 1, {}, {}, {});
    Y2DWriter out(601, true);
    EXPECT_EQ(refused.serialize(out.stream), WT_Result::Internal_Error);
    EXPECT_EQ(WT_Embedded_Font(1, 5, 1, {}, {}, {}).serialize(out.stream), WT_Result::Internal_Error);
    EXPECT_EQ(WT_Embedded_Font(1, 1, 0, {}, {}, {}).serialize(out.stream), WT_Result::Internal_Error);
    EXPECT_EQ(out.written(), "");
}

// Texts that begin with blanks, hold parentheses, quotes and braces, and
// fonts larger than one piece of reading all come back byte for byte.
TEST(EmbeddedFont, ReadsBackByteIdentical)
{
    std::vector<WT_Embedded_Font> fonts = {sample_font("", "", 0), sample_font("  lead", "x)y'z{", 3),
                                           sample_font("a", "b", 70000)};
    for (bool binary : {true, false})
        for (const WT_Embedded_Font& font : fonts) {
            std::string first;
            WT_Embedded_Font back = y2dRoundTrip(font, 601, binary, &first);
            EXPECT_EQ(back.flags(), font.flags());
            EXPECT_EQ(back.first_text(), font.first_text());
            EXPECT_EQ(back.second_text(), font.second_text());
            EXPECT_EQ(back.data(), font.data());
            EXPECT_EQ(written(back, binary), first);
            // The bytes just written serve as input for skipping too, so the skip meets the same
            // parentheses, quotes and braces inside the texts.
            expect_skipped<WT_Embedded_Font>(first);
        }
}

TEST(EmbeddedFont, CountsThatTheOpcodeCannotHoldAreCorrupt)
{
    std::string good = written(sample_font("ab", "c", 2), true);
    // Overwrites four bytes, lowest first, in a copy of the good form, so each case has a single
    // wrong field.
    auto with_count = [&](size_t at, int32_t count) {
        std::string changed = good;
        for (int i = 0; i < 4; ++i)
            changed[at + i] = char(uint32_t(count) >> (8 * i));
        return changed;
    };
    // The first text's count stands at 13, the second's at 19, the font's at 24.
    for (const std::string& text : {with_count(13, -1), with_count(13, 100), with_count(19, 1 << 30),
                                    with_count(24, 3), with_count(1, 27)}) {
        // In the good form the texts are 2 and 1 bytes long and the font 2, so a font count of 3
        // would take in the closing brace. The size at 1 is 26 there, and 27 claims a byte more
        // than the opcode has.
        Y2DReader in(601, text);
        WT_Embedded_Font font;
        EXPECT_EQ(in.read(font), WT_Result::Corrupt_Data);
    }
    // The first and last inputs end right after the bad number, so it must be refused as it is
    // read, before more input is asked for. 70000 does not fit the single byte that this value has
    // in the binary form.
    for (const char* text : {"(Embedded_Font 1 1 1 -1 ", "(Embedded_Font 1 1 1 2 ab 0 x(0 ))",
                             "(Embedded_Font 1 1 1 1 a 0  (-2 ))", "(Embedded_Font 1 1 1 0  0  (1 G0))",
                             "(Embedded_Font 1 1 70000 "}) {
        Y2DReader in(601, text);
        WT_Embedded_Font font;
        EXPECT_EQ(in.read(font), WT_Result::Corrupt_Data) << text;
    }
    // A one-byte opcode is not a damaged font but another form, and gets its own result.
    Y2DReader in(601, "x");
    WT_Embedded_Font font;
    EXPECT_EQ(in.read(font), WT_Result::Wrong_Opcode_Form);
}

TEST(Embed, Forms)
{
    WT_Embed embed;
    embed.mime_type() = "image";
    embed.mime_subtype() = "png";
    embed.extra_2() = "b";
    embed.extra_3() = "c";
    // Type, subtype and options share the first text, joined by a slash and a semicolon. Both
    // separators are written even around empty parts, as the next line shows.
    EXPECT_EQ(written(embed, false), "\r\n(Embed 'image/png;' '' 'b' 'c' )");
    EXPECT_EQ(written(WT_Embed(), true), "(Embed '/;' '' '' '')");

    // The first slash ends the type and the first semicolon after it ends the subtype; later ones
    // belong to the options. Without a slash the whole text is the type, so 'text;x=1' keeps its
    // semicolon.
    struct Case {
        const char* first;
        const char* type;
        const char* subtype;
        const char* options;
    } cases[] = {
        {"'text/plain'", "text", "plain", ""},
        {"'text;x=1'", "text;x=1", "", ""},
        {"'a/b;c;d/e'", "a", "b", "c;d/e"},
        {"''", "", "", ""},
    };
    for (const Case& c : cases) {
        Y2DReader in(601, std::string("(Embed ") + c.first + " '1' '2' '3')");
        WT_Embed read;
        ASSERT_EQ(in.read(read), OK) << c.first;
        EXPECT_TRUE(read.mime_type() == c.type) << c.first;
        EXPECT_TRUE(read.mime_subtype() == c.subtype) << c.first;
        EXPECT_TRUE(read.mime_options() == c.options) << c.first;
        EXPECT_TRUE(read.extra_3() == "3");
    }
}

// The texts are quoted with their apostrophes escaped, the third as well,
// so whatever they hold reads back as it was.
TEST(Embed, ReadsBackByteIdentical)
{
    WT_Embed embed;
    embed.mime_type() = "application";
    embed.mime_subtype() = "x-thing";
    embed.mime_options() = "name='a b'";
    embed.extra_1() = "one (1)";
    embed.extra_3() = "it's )";
    WT_Embed wide = embed;
    const char16_t characters[] = {0x00E9, 't', 0x00E9};
    wide.extra_2().set(characters, 3);
    // Type and options stay narrow while the subtype is wide, so the joined first text has to
    // carry both kinds.
    wide.mime_subtype().set(characters, 3);
    for (bool binary : {true, false})
        for (const WT_Embed& sample : {embed, wide, WT_Embed()}) {
            std::string first;
            WT_Embed back = y2dRoundTrip(sample, 601, binary, &first);
            EXPECT_TRUE(back.mime_type() == sample.mime_type()) << first;
            EXPECT_TRUE(back.mime_subtype() == sample.mime_subtype()) << first;
            EXPECT_TRUE(back.mime_options() == sample.mime_options()) << first;
            EXPECT_TRUE(back.extra_1() == sample.extra_1()) << first;
            EXPECT_TRUE(back.extra_2() == sample.extra_2()) << first;
            EXPECT_TRUE(back.extra_3() == sample.extra_3()) << first;
            EXPECT_EQ(written(back, binary), first);
            expect_skipped<WT_Embed>(first);
        }
}

} // namespace
