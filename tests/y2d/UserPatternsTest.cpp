/*
 * Checks how user hatch and fill patterns are written, read back, compared and shared, in the
 * binary and the ASCII form. Most tests build a pattern and compare what y2dWrittenBy gives with a
 * literal, or hand well-formed and malformed literals to y2dReadFrom. A binary literal is an
 * opening brace, a four-byte size, a two-byte opcode, the fields and a closing brace; the size
 * counts from the opcode through the closing brace. Other tests follow reference counts through
 * copies and a WT_Attribute_State. The one variable shared between tests is the destruction
 * counter, which the test that reads it resets first.
 */
#include "AttributeForms.h"
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

// Gives the four bytes lowest first, as the binary form stores them. The shift works on the
// unsigned value, so a negative number yields its two's complement bytes: -32768 becomes 00 80 FF
// FF.
std::string int32Bytes(int32_t value)
{
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char(uint32_t(value) >> (8 * i));
    return text;
}

// Counts the data of its kind that are destroyed.
int destroyed = 0;
// Stands in for an ordinary line so that a test can see when the last reference to it goes.
struct Counted_Line : WT_Hatch_Pattern_Line {
    Counted_Line() : WT_Hatch_Pattern_Line(1, 2, 3, 4, 5, 0, nullptr) {}
    ~Counted_Line() override { ++destroyed; }
};

TEST(UserHatchPatterns, AnIdAlone)
{
    // The size of 5 is two bytes of opcode, two of id and one for the closing brace. The length is
    // passed separately because the literal holds zero bytes.
    EXPECT_EQ(y2dWrittenBy(WT_User_Hatch_Pattern(5), 601, true), y2dBytes("{\x05\0\0\0\x80\x01\x05\0}", 10));
    EXPECT_EQ(y2dWrittenBy(WT_User_Hatch_Pattern(-5), 601, false), "\r\n(UserHatchPattern -5)");
    // The pattern starts with sizes and a line, so the checks below show that reading an id alone
    // clears what was there before.
    WT_User_Hatch_Pattern read(1, 2, 3);
    read.add_line(1, 1, 1, 1, 1, 0, nullptr);
    ASSERT_EQ(y2dReadFrom("(UserHatchPattern 7 )", read), OK);
    EXPECT_EQ(read.pattern_number(), 7);
    EXPECT_EQ(read.line_count(), 0u);
    EXPECT_EQ(read.first_size(), 0);
    // The id is signed: FF FF reads as -1, not 65535.
    ASSERT_EQ(y2dReadFrom(y2dBytes("{\x05\0\0\0\x80\x01\xFF\xFF}", 10), read), OK);
    EXPECT_EQ(read.pattern_number(), -1);
}

TEST(UserHatchPatterns, SizesWithoutLinesAreKept)
{
    WT_User_Hatch_Pattern pattern(3, 8, 5);
    EXPECT_EQ(y2dWrittenBy(pattern, 601, false), "\r\n(UserHatchPattern 3 8,5 0)");
    // The size 0x0B is 11: opcode, id, two sizes and a line count at two bytes each, plus the
    // closing brace. The line count is present even when it is zero.
    EXPECT_EQ(y2dWrittenBy(pattern, 601, true), y2dBytes("{\x0B\0\0\0\x80\x01\x03\0\x08\0\x05\0\0\0}", 16));
    for (bool binary : {false, true})
        EXPECT_TRUE(y2dRoundTrip(pattern, 601, binary) == pattern) << binary;
}

TEST(UserHatchPatterns, ValuesAreSixteenSixteenOfSinglePrecision)
{
    WT_User_Hatch_Pattern pattern(3, 8, 9);
    const double dash = -0.5;
    pattern.add_line(1.1, 2, 3, 4, 5, 1, &dash);
    // After the 11 fixed bytes a line takes 24, five values and a dash count of four bytes each,
    // and a dash takes 4 more. As a float, 1.1 times 65536 is about 72089.6, and the fraction is
    // cut off to 72089; the dash of -0.5 becomes -32768.
    std::string expected = y2dBytes("{", 1) + int32Bytes(11 + 24 + 4) + y2dBytes("\x80\x01\x03\0\x08\0\x09\0\x01\0", 10) +
                           int32Bytes(72089) + int32Bytes(2 << 16) + int32Bytes(3 << 16) + int32Bytes(4 << 16) +
                           int32Bytes(5 << 16) + int32Bytes(1) + int32Bytes(-32768) + "}";
    std::string written = y2dWrittenBy(pattern, 601, true);
    EXPECT_EQ(written, expected);
    WT_User_Hatch_Pattern read;
    ASSERT_EQ(y2dReadFrom(written, read), OK);
    ASSERT_EQ(read.line_count(), 1u);
    // Reading back gives the stored fraction, about 1.09999, and not the 1.1 that was put in.
    EXPECT_EQ(read.line(0).value(0), 72089 / 65536.0);
    EXPECT_EQ(read.line(0).dashes()[0], -0.5);
    // Beyond the 32-bit range.
    WT_User_Hatch_Pattern huge(3, 1, 1);
    huge.add_line(1e10, 0, 0, 0, 0, 0, nullptr);
    // Offset 15 skips the brace, the four-byte size and ten bytes of opcode, id, sizes and line
    // count, so this looks at the line's first value. It is held at the lowest 32-bit number.
    EXPECT_EQ(y2dWrittenBy(huge, 601, true).substr(15, 4), int32Bytes(INT32_MIN));
}

TEST(UserHatchPatterns, ALineWithoutDashesLeavesOutAFifthValueOfZero)
{
    WT_User_Hatch_Pattern pattern(3, 8, 9);
    pattern.add_line(1, 2, 3, 4, 0, 0, nullptr);
    pattern.add_line(1, 2, 3, 4, 6.5, 0, nullptr);
    const double dashes[2] = {1.5, 2};
    pattern.add_line(0.5, 0, 0, 0, 7, 2, dashes);
    // The short form needs both a zero fifth value and no dashes. With 6.5 as the fifth value the
    // dash count has to follow, even as 0, and a line with dashes gives all of its fields.
    EXPECT_EQ(y2dWrittenBy(pattern, 601, false),
              "\r\n(UserHatchPattern 3 8,9 3 (1 2 3 4) (1 2 3 4 6.5 0) (0.5 0 0 0 7 2 1.5 2))");
    WT_User_Hatch_Pattern read;
    // The first line has four values and blanks inside its parentheses; its missing fifth value
    // reads as 0. The second has one dash, counted by the 1 before the 9.
    ASSERT_EQ(y2dReadFrom("(UserHatchPattern 3 8,9 2 ( 1 2 3 4 ) (1 2 3 4 5 1 9))", read), OK);
    ASSERT_EQ(read.line_count(), 2u);
    EXPECT_EQ(read.line(0).value(4), 0.0);
    EXPECT_EQ(read.line(1).dash_count(), 1u);
}

TEST(UserHatchPatterns, CountsAreCheckedAgainstTheOpcode)
{
    std::string head = y2dBytes("\x80\x01\x03\0\x08\0\x09\0", 8);
    // These are a line's five values, 20 bytes. Each binary case that uses them appends its own
    // dash count, which completes the 24 bytes the stated size allows for.
    std::string line = int32Bytes(0) + int32Bytes(0) + int32Bytes(0) + int32Bytes(0) + int32Bytes(0);
    struct Case {
        std::string text;
        const char* what;
    } cases[] = {
        {"{" + int32Bytes(11 + 24) + head + y2dBytes("\x01\0", 2) + line + int32Bytes(-1) + "}", "negative dashes"},
        {"{" + int32Bytes(11 + 24) + head + y2dBytes("\x01\0", 2) + line + int32Bytes(1) + "}", "dashes beyond the size"},
        {"{" + int32Bytes(11 + 24) + head + y2dBytes("\x02\0", 2) + line + int32Bytes(0) + "}", "lines beyond the size"},
        {"{" + int32Bytes(11 + 24) + head + y2dBytes("\x01\0", 2) + line + int32Bytes(0) + ")", "no closing brace"},
        {"{" + int32Bytes(2) + y2dBytes("\x80\x01}", 3), "no room for the id"},
        {"(UserHatchPattern 32768)", "id out of range"},
        {"(UserHatchPattern 1 2;3 0)", "no comma"},
        {"(UserHatchPattern 1 2,3 1 1 2 3 4)", "no parenthesis"},
        {"(UserHatchPattern 1 2,3 65536)", "too many lines"},
        {"(UserHatchPattern 1 2,3 1 (1 2 3 4 5 1 2 3))", "more dashes than counted"},
        {"U", "a single byte"},
    };
    for (const Case& test : cases) {
        // A new pattern for each case keeps the materialized flag of one from showing up in the
        // next. Any result but success is accepted, and a failed read must leave the flag unset.
        WT_User_Hatch_Pattern read;
        EXPECT_NE(y2dReadFrom(test.text, read), OK) << test.what;
        EXPECT_FALSE(read.materialized()) << test.what;
    }
}

TEST(UserHatchPatterns, CopiesShareTheLinesAndTheLastOneFreesThem)
{
    destroyed = 0;
    {
        WT_User_Hatch_Pattern pattern(1);
        // The handle takes over the new line, and the pattern keeps it alive after the temporary
        // handle is gone.
        pattern.add_line(WT_User_Hatch_Pattern::Line(new Counted_Line));
        WT_User_Hatch_Pattern copy(pattern);
        EXPECT_EQ(copy.shared_line(0).get(), pattern.shared_line(0).get());
        EXPECT_EQ(pattern.shared_line(0)->references(), 2);
        WT_Attribute_State state;
        state.user_hatch_pattern() = copy;
        EXPECT_EQ(pattern.shared_line(0)->references(), 3);
        // Three owners are left one by one: clearing the pattern and overwriting the copy leave
        // the state as the last, so nothing is destroyed until the block ends.
        pattern.clear_lines();
        copy = WT_User_Hatch_Pattern(2);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(UserHatchPatterns, EqualLinesInOtherObjectsAreNotWrittenAgain)
{
    WT_User_Hatch_Pattern first(4, 1, 1);
    first.add_line(1, 2, 3, 4, 5, 0, nullptr);
    WT_User_Hatch_Pattern second(4, 1, 1);
    second.add_line(1, 2, 3, 4, 5, 0, nullptr);
    EXPECT_NE(first.shared_line(0).get(), second.shared_line(0).get());
    EXPECT_TRUE(first == second);
    // Both patterns go to one writer, since sync compares with that stream's current pattern.
    // Equality goes by the lines' values and not their addresses, so the second sync adds no
    // bytes.
    Y2DWriter out(601, true);
    ASSERT_EQ(first.sync(out.stream), OK);
    size_t written = out.written().size();
    ASSERT_EQ(second.sync(out.stream), OK);
    EXPECT_EQ(out.written().size(), written);
}

TEST(UserFillPatterns, Forms)
{
    EXPECT_EQ(y2dWrittenBy(WT_User_Fill_Pattern(9), 601, true), y2dBytes("{\x05\0\0\0\x7E\x01\x09\0}", 10));
    const uint8_t bitmap[2] = {0xA5, 0x0F};
    WT_User_Fill_Pattern pattern(9, 4, 2, 2, bitmap);
    pattern.set_scale(1.5);
    // The size 0x13 is 19: opcode, id and two sizes take 8 bytes, the scale 4, the byte count 4,
    // the bitmap 2 and the brace 1. The scale 1.5 is stored as 1.5 times 65536, 0x00018000, lowest
    // byte first.
    EXPECT_EQ(y2dWrittenBy(pattern, 601, true),
              y2dBytes("{\x13\0\0\0\x7E\x01\x09\0\x04\0\x02\0\0\x80\x01\0\x02\0\0\0\xA5\x0F}", 24));
    EXPECT_EQ(y2dWrittenBy(pattern, 601, false),
              "\r\n(UserFillPattern 9 4,2 \r\n(FillPatternScale 1.5) (2 \r\n\tA50F))");

    WT_User_Fill_Pattern read;
    ASSERT_EQ(y2dReadFrom(y2dBytes("{\x13\0\0\0\x7E\x01\x09\0\x04\0\x02\0\0\x80\x01\0\x02\0\0\0\xA5\x0F}", 24), read), OK);
    EXPECT_FALSE(read.scale_present()) << "binary leaves the flag alone";
    EXPECT_EQ(read.scale(), 1.5);
    ASSERT_NE(read.data(), nullptr);
    EXPECT_EQ(read.data()->first_size(), 4);
    EXPECT_EQ(read.data()->second_size(), 2);
    EXPECT_EQ(read.data()->bytes()[0], 0xA5);
    // The ASCII reader takes lower-case digits and blanks between the bytes, and it does set the
    // scale flag.
    ASSERT_EQ(y2dReadFrom("(UserFillPattern 9 4,2 (FillPatternScale 3) ( 2 a5 0f ) )", read), OK);
    EXPECT_TRUE(read.scale_present());
    EXPECT_EQ(read.scale(), 3.0);
    EXPECT_TRUE(read == WT_User_Fill_Pattern(read));
}

TEST(UserFillPatterns, AScaleEqualToTheCurrentOneIsLeftOutInASCII)
{
    const uint8_t bitmap[1] = {1};
    WT_User_Fill_Pattern pattern(9, 1, 1, 1, bitmap);
    pattern.set_scale(0.0);
    EXPECT_EQ(y2dWrittenBy(pattern, 601, false), "\r\n(UserFillPattern 9 1,1 (1 \r\n\t01))");
    EXPECT_EQ(y2dWrittenBy(pattern, 601, true),
              y2dBytes("{\x12\0\0\0\x7E\x01\x09\0\x01\0\x01\0\0\0\0\0\x01\0\0\0\x01}", 23))
        << "binary always holds the scale";

    // Syncing compares with the current pattern as it was, so a changed
    // scale is written.
    pattern.set_scale(2);
    Y2DWriter out(601, false);
    ASSERT_EQ(pattern.sync(out.stream), OK);
    EXPECT_NE(out.written().find("(FillPatternScale 2)"), std::string::npos) << out.written();
    // After the sync the stream's rendition holds the pattern that was written, scale flag
    // included.
    EXPECT_TRUE(out.stream.rendition().user_fill_pattern().scale_present());
}

TEST(UserFillPatterns, ByteCountsAreCheckedAgainstTheOpcode)
{
    // Opcode, id 9, sizes 4 and 2, and a scale of 1.0 stored as 0x00010000. With the byte count
    // and the closing brace this makes 17 bytes, to which the cases add the 2 bytes of bitmap.
    std::string head = y2dBytes("\x7E\x01\x09\0\x04\0\x02\0\0\0\x01\0", 12);
    struct Case {
        std::string text;
        const char* what;
    } cases[] = {
        {"{" + int32Bytes(17 + 2) + head + int32Bytes(3) + y2dBytes("\xA5\x0F}", 3), "bytes beyond the size"},
        {"{" + int32Bytes(17 + 2) + head + int32Bytes(-1) + y2dBytes("\xA5\x0F}", 3), "a huge count"},
        {"{" + int32Bytes(17 + 2) + head + int32Bytes(2) + y2dBytes("\xA5\x0F)", 3), "no closing brace"},
        {"{" + int32Bytes(2) + y2dBytes("\x7E\x01}", 3), "no room for the id"},
        {"(UserFillPattern -32768)", "id out of range"},
        {"(UserFillPattern 1 2,3 (FillPatternScales 3) (1 00))", "another option"},
        {"(UserFillPattern 1 2,3 (2 00))", "fewer bytes than counted"},
        {"(UserFillPattern 1 2,3 (1 0G))", "not hexadecimal"},
        {"(UserFillPattern 1 2,3 1 00)", "no parenthesis"},
    };
    for (const Case& test : cases) {
        WT_User_Fill_Pattern read;
        EXPECT_NE(y2dReadFrom(test.text, read), OK) << test.what;
        EXPECT_FALSE(read.materialized()) << test.what;
    }
}

TEST(UserFillPatterns, CopiesShareTheBitmap)
{
    const uint8_t bitmap[3] = {1, 2, 3};
    WT_User_Fill_Pattern pattern(1, 1, 1, 3, bitmap);
    WT_Attribute_State state;
    state.user_fill_pattern() = pattern;
    const WT_Attribute_State& held = state;
    EXPECT_EQ(held.user_fill_pattern().data(), pattern.data());
    EXPECT_EQ(pattern.data()->references(), 2);
    // Clearing drops this pattern's reference alone; the state goes on holding the bitmap as its
    // one owner.
    pattern.clear_data();
    EXPECT_EQ(held.user_fill_pattern().data()->references(), 1);
}

} // namespace

// Binary carries any 16-bit id, but ASCII reads only -32767 to 32767: the
// lowest id is refused in ASCII before a byte is written, so no file holds
// an opcode its reader rejects.
TEST(UserPatterns, TheLowestIdIsKeptInBinaryAndRefusedInASCII)
{
    const uint8_t bitmap[2] = {0xA5, 0x0F};
    WT_User_Fill_Pattern fill(-32768, 4, 2, 2, bitmap);
    WT_User_Hatch_Pattern hatch(-32768, 8, 5);
    EXPECT_TRUE(y2dRoundTrip(fill, 601, true) == fill);
    EXPECT_TRUE(y2dRoundTrip(hatch, 601, true) == hatch);
    // One writer serves both refusals, so the empty output below speaks for the two of them.
    Y2DWriter out(601, false);
    EXPECT_EQ(fill.serialize(out.stream), WT_Result::Internal_Error);
    EXPECT_EQ(hatch.serialize(out.stream), WT_Result::Internal_Error);
    EXPECT_EQ(out.written(), "");
    WT_User_Fill_Pattern read;
    EXPECT_EQ(y2dReadFrom("(UserFillPattern -32768)", read), WT_Result::Corrupt_Data);
    // The next id up is written and read in ASCII as before.
    WT_User_Hatch_Pattern low(-32767);
    EXPECT_EQ(y2dWrittenBy(low, 601, false), "\r\n(UserHatchPattern -32767)");
    EXPECT_TRUE(y2dRoundTrip(low, 601, false) == low);
}
