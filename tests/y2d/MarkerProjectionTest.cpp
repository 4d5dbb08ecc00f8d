/*
 * Checks markers, macros, projections and code pages: the form each is written in, the stream
 * versions that accept it, and what reaches the current rendition. A Y2DWriter collects what
 * serialize and sync put out, so later expectations on one writer include earlier text. Reading
 * uses y2dReadFrom, or a Y2DReader where the stream's rendition is examined afterwards.
 */
#include "AttributeForms.h"
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const WT_Result OK = WT_Result::Success;

TEST(Markers, TheSameChangeWritesTheKindOfTheTarget)
{
    for (int32_t version : {600, 601}) {
        Y2DWriter out(version, true);
        WT_Attribute_State& desired = out.stream.desired_rendition();
        // All four members are pending and both families share the opcodes s and G, so the values
        // tell which pair was chosen: 5 and 7 at version 600, 6 and 8 at 601.
        desired.marker_size() = WT_Marker_Size(5);
        desired.macro_scale() = WT_Macro_Scale(6);
        desired.marker_glyph() = WT_Marker_Glyph(7);
        desired.macro_index() = WT_Macro_Index(8);
        ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::All_Bits), OK);
        // The eight bytes are s, a four-byte size with its low byte first, and the three
        // characters of the glyph or index. The length is needed because of the zeros.
        EXPECT_EQ(out.written(), version == 600 ? y2dBytes("s\x05\0\0\0G 7", 8) : y2dBytes("s\x06\0\0\0G 8", 8));
        const WT_Attribute_State& current = out.stream.rendition();
        // The other family's member is neither written nor made current.
        EXPECT_EQ(current.marker_size().size(), version == 600 ? 5 : 0);
        EXPECT_EQ(current.macro_scale().scale(), version == 600 ? 0 : 6);
    }
}

TEST(Markers, FormsAndVersionFamilies)
{
    Y2DWriter ascii(600, false);
    ASSERT_EQ(WT_Marker_Size(-3).serialize(ascii.stream), OK);
    ASSERT_EQ(WT_Marker_Glyph(12).serialize(ascii.stream), OK);
    EXPECT_EQ(ascii.written(), "\r\nS -3\r\n   G 12");

    Y2DWriter refused(600, true);
    // An object of the wrong family is refused, not turned into its counterpart, though the opcode
    // letters are the same.
    EXPECT_EQ(WT_Macro_Scale(1).serialize(refused.stream), WT_Result::Not_Valid_Here);
    EXPECT_EQ(WT_Macro_Index(1).serialize(refused.stream), WT_Result::Not_Valid_Here);
    EXPECT_EQ(WT_Marker_Size(1).sync(refused.stream), OK);
    Y2DWriter later(601, true);
    EXPECT_EQ(WT_Marker_Glyph(1).serialize(later.stream), WT_Result::Not_Valid_Here);
    EXPECT_EQ(WT_Marker_Size(1).sync(later.stream), WT_Result::Not_Valid_Here);
    EXPECT_EQ(WT_Marker_Glyph(1).sync(later.stream), WT_Result::Not_Valid_Here);
    EXPECT_EQ(later.written(), "");
    // Nothing written, nothing made current.
    const WT_Attribute_State& current = later.stream.rendition();
    EXPECT_EQ(current.marker_size().size(), 0);
    EXPECT_EQ(current.marker_glyph().glyph(), 0);

    WT_Macro_Scale scale;
    // The four bytes form a signed 32-bit number, so all ones read as -1.
    ASSERT_EQ(y2dReadFrom(y2dBytes("s\xFF\xFF\xFF\xFF", 5), scale), OK);
    EXPECT_EQ(scale.scale(), -1);
    ASSERT_EQ(y2dReadFrom("S  42 ", scale), OK);
    EXPECT_EQ(scale.scale(), 42);
    WT_Macro_Index index;
    ASSERT_EQ(y2dReadFrom("G 9", index), OK);
    EXPECT_EQ(index.index(), 9);
    EXPECT_EQ(y2dReadFrom("(Glyph 9)", index), WT_Result::Wrong_Opcode_Form);
    EXPECT_EQ(y2dReadFrom("g", index), WT_Result::Wrong_Opcode_Form);
}

TEST(Projections, WordsAndValues)
{
    Y2DWriter out(601, false);
    ASSERT_EQ(WT_Projection(WT_Projection::Stretch).serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "(Projection stretch)");
    EXPECT_EQ(WT_Projection(3).serialize(out.stream), WT_Result::Internal_Error);
    EXPECT_EQ(out.written(), "(Projection stretch)");

    Y2DReader in(601, "(Projection chop)(Projection Chop)(EndOfKVX)");
    WT_Projection projection;
    ASSERT_EQ(in.read(projection), OK);
    EXPECT_EQ(projection.projection(), WT_Projection::Chop);
    ASSERT_EQ(projection.process(in.stream), OK);
    // process succeeds, yet the current rendition still holds its starting value.
    EXPECT_EQ(in.stream.rendition().projection().projection(), 0) << "not kept";
    // The words are case-sensitive: chop was taken, Chop is corrupt.
    EXPECT_EQ(in.read(projection), WT_Result::Corrupt_Data);
    // The binary form is a signed sixteen-bit value with its low byte first, FE FF being -2. It is
    // not held to the named values, whereas the writer refused 3.
    ASSERT_EQ(y2dReadFrom(y2dBytes("P\xFE\xFF", 3), projection), OK);
    EXPECT_EQ(projection.projection(), -2);
    EXPECT_EQ(y2dReadFrom(y2dBytes("{\x02\0\0\0\x01\x01}", 8), projection), WT_Result::Wrong_Opcode_Form);
}

TEST(CodePages, TheDefaultIsNotWritten)
{
    Y2DWriter out(601, true);
    // sync compares with the current rendition, where 1252 already stands; 932 differs and is
    // written.
    ASSERT_EQ(WT_Code_Page(1252).sync(out.stream), OK);
    EXPECT_EQ(out.written(), "");
    ASSERT_EQ(WT_Code_Page(932).sync(out.stream), OK);
    EXPECT_EQ(out.written(), "(CodePage 932)");
    WT_Code_Page page;
    ASSERT_EQ(y2dReadFrom("(CodePage  -437 )", page), OK);
    EXPECT_EQ(page.number(), -437);
    EXPECT_EQ(y2dReadFrom("(CodePage x)", page), WT_Result::Corrupt_Data);
    EXPECT_EQ(y2dReadFrom("c", page), WT_Result::Wrong_Opcode_Form);
}

} // namespace
