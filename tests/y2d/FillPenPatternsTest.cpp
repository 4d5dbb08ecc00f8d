/*
 * Checks the text and bytes of four rendition attributes: fill patterns, pen patterns, the
 * overwrite mode of lines and contrast colours. Values are written through y2dWrittenBy or a
 * Y2DWriter and compared literally, and literals are read back through y2dReadFrom. Sync differs
 * from serialize in that it leaves out what the stream already holds, so the order of calls on one
 * writer matters. Malformed operands must return an error and leave the object unmaterialized.
 */
#include "AttributeForms.h"
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

// Builds a map of the given size with identical entries, since the tests care about its size and
// its ownership rather than its colours.
WT_Color_Map mapOf(int32_t count)
{
    WT_Stream stream;
    std::vector<WT_Color_Value> entries(size_t(count), WT_Color_Value(1, 2, 3, 4));
    WT_Color_Map map;
    map.set(count, entries.data(), stream);
    return map;
}

TEST(FillPatterns, NamesWithBlanksAreQuoted)
{
    EXPECT_EQ(y2dWrittenBy(WT_Fill_Pattern(WT_Fill_Pattern::Horizontal_Bars), 601, false),
              "\r\n(FillPattern 'Horizontal Bars')");
    WT_Fill_Pattern read;
    ASSERT_EQ(y2dReadFrom("(FillPattern 'Horizontal Bars')", read), OK);
    EXPECT_EQ(read.pattern_id(), 5);
    ASSERT_EQ(y2dReadFrom("(FillPattern Stripes )", read), OK);
    // An unknown name is not an error: the pattern reads as Solid.
    EXPECT_EQ(read.pattern_id(), WT_Fill_Pattern::Solid);
    ASSERT_EQ(y2dReadFrom("(FillPattern Diamonds (FillPatternScale 2.5))", read), OK);
    EXPECT_EQ(read.pattern_id(), WT_Fill_Pattern::Diamonds);
    EXPECT_EQ(read.scale(), 2.5);
    // The bit records that a scale was given, apart from its value.
    EXPECT_EQ(read.options_set(), WT_Fill_Pattern::Scale_Bit);
    // Only the option of the fill pattern itself is accepted here; the scale of a line pattern
    // makes the read fail.
    EXPECT_EQ(y2dReadFrom("(FillPattern Diamonds (LinePatternScale 2))", read), WT_Result::Internal_Error);
    Y2DWriter out(601, true);
    // An id with no pattern is refused before the first byte goes out, so the stream stays empty.
    EXPECT_EQ(WT_Fill_Pattern(11).serialize(out.stream), WT_Result::Internal_Error);
    EXPECT_EQ(out.written(), "");
}

TEST(FillPatterns, AScaleEqualToTheCurrentOneIsLeftOut)
{
    WT_Fill_Pattern pattern(WT_Fill_Pattern::Checkerboard);
    pattern.set_scale(0.0);
    // On a fresh stream a scale of 0.0 adds no option.
    EXPECT_EQ(y2dWrittenBy(pattern, 601, true), "(FillPattern Checkerboard)");
    pattern.set_scale(2);
    Y2DWriter out(601, true);
    // Writing the pattern also makes its scale the current one of this stream, which the two syncs
    // below depend on.
    ASSERT_EQ(pattern.serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "(FillPattern Checkerboard (FillPatternScale 2))");
    // Now the current scale: the same pattern syncs without writing.
    ASSERT_EQ(pattern.sync(out.stream), OK);
    WT_Fill_Pattern other(WT_Fill_Pattern::Crosshatch);
    other.set_scale(2);
    ASSERT_EQ(other.sync(out.stream), OK);
    // The repeated pattern added nothing, and Crosshatch was written without a scale because 2 was
    // already current.
    EXPECT_EQ(out.written(), "(FillPattern Checkerboard (FillPatternScale 2))(FillPattern Crosshatch)");
}

TEST(PenPatterns, BinarySizesFollowTheParameterAndTheMap)
{
    // The length 12 is two code bytes, four for the id, four for the parameter, the map flag and
    // the brace; the opening brace and the length field bring it to 17. The code 0x0164 is 356.
    // The literal is split before the digit 0, which would otherwise merge with the \0 in front of
    // it into one octal escape.
    EXPECT_EQ(y2dWrittenBy(WT_Pen_Pattern(3, 7), 601, true),
              y2dBytes("{\x0C\0\0\0\x64\x01\x03\0\0\0\x07\0\0\0" "0}", 17));
    // Pattern 6 has no parameter, so the 7 is dropped and the length falls from 12 to 8.
    EXPECT_EQ(y2dWrittenBy(WT_Pen_Pattern(6, 7), 601, true), y2dBytes("{\x08\0\0\0\x64\x01\x06\0\0\0" "0}", 13));
    WT_Pen_Pattern mapped(3);
    mapped.set_color_map(mapOf(256));
    std::string written = y2dWrittenBy(mapped, 601, true);
    // The map adds one count byte and 256 entries of four bytes, 1025 in all. The length becomes
    // 1037, or 0x040D.
    ASSERT_EQ(written.size(), 17u + 1025u);
    EXPECT_EQ(written.substr(0, 5), y2dBytes("{\x0D\x04\0\0", 5)) << "12 + 1025";
    EXPECT_EQ(written.substr(15, 2), y2dBytes("1\0", 2)) << "the flag, then the count byte 0 for 256";

    // The parameter is unsigned: 4000000000 is beyond the signed 32-bit range and must not turn
    // negative. The 0 after it is the map flag.
    EXPECT_EQ(y2dWrittenBy(WT_Pen_Pattern(2, 4000000000u), 601, false), "\r\n(PenPattern 2 4000000000 0 )");
    // Pattern 40 has no parameter, so the 0 is the map flag alone.
    EXPECT_EQ(y2dWrittenBy(WT_Pen_Pattern(40), 601, false), "\r\n(PenPattern 40 0  )");
    WT_Pen_Pattern small(40);
    small.set_color_map(mapOf(1));
    EXPECT_EQ(y2dWrittenBy(small, 601, false), "\r\n(PenPattern 40 1  \r\n(ColorMap 1\r\n\t1,2,3,4) )");
    // A map the count byte cannot hold goes in the ASCII form, whole.
    WT_Pen_Pattern large(5);
    large.set_color_map(mapOf(300));
    std::string ascii = y2dWrittenBy(large, 601, true);
    // The operands are pattern 5, parameter 0 and flag 1 for the map that follows, even though the
    // stream was asked for binary.
    EXPECT_EQ(ascii.substr(0, 27), "(PenPattern 5 0 1 (ColorMap");
    WT_Pen_Pattern back;
    ASSERT_EQ(y2dReadFrom(ascii, back), OK);
    ASSERT_NE(back.color_map(), nullptr);
    EXPECT_EQ(back.color_map()->size(), 300);
    EXPECT_TRUE(back == large);
}

TEST(PenPatterns, HostileOperandsAreRefused)
{
    // The text rows cover ids outside the accepted range at both ends, a map flag other than 0 or
    // 1, and a flag of 1 followed by something that isn't a colour map. The lone s is a
    // single-byte opcode, a form this attribute doesn't have.
    struct Case {
        std::string text;
        WT_Result result;
    } cases[] = {
        {"(PenPattern 0 0)", WT_Result::Internal_Error},
        {"(PenPattern 113 0)", WT_Result::Internal_Error},
        {"(PenPattern 7 2)", WT_Result::Internal_Error},
        {"(PenPattern 7 1 (Color 1,2,3,4))", WT_Result::Corrupt_Data},
        {y2dBytes("{\x08\0\0\0\x64\x01\x07\0\0\0" "0)", 12), WT_Result::Corrupt_Data},
        {y2dBytes("{\x08\0\0\0\x64\x01\x07\0\0\0" "x}", 12), WT_Result::Internal_Error},
        {"s", WT_Result::Wrong_Opcode_Form},
    };
    for (const Case& test : cases) {
        WT_Pen_Pattern pattern;
        EXPECT_EQ(y2dReadFrom(test.text, pattern), test.result) << test.text;
        EXPECT_FALSE(pattern.materialized());
    }
}

TEST(PenPatterns, OwnedMapsAreCopiedAndSharedOnesShared)
{
    WT_Pen_Pattern owner(9);
    owner.set_color_map(mapOf(4));
    WT_Pen_Pattern copy(owner);
    ASSERT_NE(copy.color_map(), nullptr);
    // Copying an owner duplicates its map, so the two patterns can be destroyed independently.
    EXPECT_NE(copy.color_map(), owner.color_map());
    EXPECT_TRUE(copy.owns_color_map());

    auto map = std::make_shared<const WT_Color_Map>(mapOf(2));
    WT_Pen_Pattern sharer(9);
    sharer.share_color_map(map);
    WT_Pen_Pattern second;
    second = sharer;
    // Assignment keeps a shared map shared: both patterns point at the same object, and neither
    // owns it alone.
    EXPECT_EQ(second.color_map(), map.get());
    EXPECT_FALSE(second.owns_color_map());

    // A pattern without a map leaves the member without one.
    WT_Attribute_State state;
    state.pen_pattern() = owner;
    // This assignment has to drop the map that the line before put into the state.
    state.pen_pattern() = WT_Pen_Pattern(9);
    EXPECT_EQ(static_cast<const WT_Attribute_State&>(state).pen_pattern().color_map(), nullptr);
    // Patterns above 5 carry no parameter.
    EXPECT_EQ(WT_Pen_Pattern(6, 3).pattern_parameter(), 0u);
}

TEST(LinesOverwrite, WordsAndUnknownModes)
{
    EXPECT_EQ(y2dWrittenBy(WT_Lines_Overwrite(WT_Lines_Overwrite::Merge), 601, true), "(LinesOverwrite 'merge')");
    // A mode without a word is written with an empty operand rather than refused.
    EXPECT_EQ(y2dWrittenBy(WT_Lines_Overwrite(400), 601, false), "\r\n(LinesOverwrite )");
    WT_Lines_Overwrite mode;
    ASSERT_EQ(y2dReadFrom("(LinesOverwrite transparent)", mode), OK);
    EXPECT_EQ(mode.mode(), 311);
    WT_Lines_Overwrite kept(310);
    ASSERT_EQ(y2dReadFrom("(LinesOverwrite 'sideways')", kept), OK);
    // An unknown word reads successfully but leaves the earlier mode in place.
    EXPECT_EQ(kept.mode(), 310);
    WT_Lines_Overwrite fresh;
    ASSERT_EQ(y2dReadFrom("(LinesOverwrite )", fresh), OK);
    EXPECT_EQ(fresh.mode(), 309);
    // A word of 41 characters is too long and fails, unlike a short unknown word.
    EXPECT_EQ(y2dReadFrom("(LinesOverwrite " + std::string(41, 'x') + ")", fresh), WT_Result::Corrupt_Data);
}

TEST(ContrastColors, Forms)
{
    WT_Contrast_Color color(WT_Color_Value(1, 2, 3, 4));
    // The length 7 is two code bytes, four colour bytes and the brace. The code 0x0182 is 386.
    EXPECT_EQ(y2dWrittenBy(color, 601, true), y2dBytes("{\x07\0\0\0\x82\x01\x01\x02\x03\x04}", 12));
    EXPECT_EQ(y2dWrittenBy(color, 601, false), "\r\n(ContrastColor 1,2,3,4)");
    WT_Contrast_Color read;
    // Streams up to 0.32 hold blue first.
    ASSERT_EQ(y2dReadFrom(y2dBytes("{\x07\0\0\0\x82\x01\x01\x02\x03\x04}", 12), read, 32), OK);
    // The bytes 1, 2, 3 are blue, green and red at version 32, so red comes out as 3. The last
    // byte stays in its place.
    EXPECT_EQ(read.rgba(), WT_Color_Value(3, 2, 1, 4));
    ASSERT_EQ(y2dReadFrom("(ContrastColor 9, 8,7,6 )", read), OK);
    EXPECT_EQ(read.rgba(), WT_Color_Value(9, 8, 7, 6));
    WT_Contrast_Color bad;
    // The binary form must end with a brace; a parenthesis there is corrupt data.
    EXPECT_EQ(y2dReadFrom(y2dBytes("{\x07\0\0\0\x82\x01\x01\x02\x03\x04)", 12), bad), WT_Result::Corrupt_Data);
    // A colour component must fit a byte, so 256 is one too many.
    EXPECT_EQ(y2dReadFrom("(ContrastColor 256,0,0,0)", bad), WT_Result::Corrupt_Data);
    EXPECT_EQ(y2dReadFrom("C", bad), WT_Result::Wrong_Opcode_Form);
    EXPECT_FALSE(bad.materialized());
}

} // namespace
