/*
 * Checks how attribute changes travel from a stream's desired rendition to its bytes and its
 * current rendition. A changing accessor marks a bit, and sync takes the marked members the caller
 * requires, writes those that differ from the current rendition, updates that rendition and clears
 * their bits. Most tests open a writer at a target version, assign to the desired rendition, call
 * sync with a mask, then compare the bytes, the remaining bits and the current rendition. The
 * others examine a state with no stream: its defaults, its marking and its assignment.
 */
#include "AttributeIO.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const WT_Result OK = WT_Result::Success;

std::string bytes(const char* text, size_t size)
{
    // The size is passed because the expected data holds zero bytes, at which a string built from
    // the pointer alone would end.
    return std::string(text, size);
}

TEST(AttributeState, FreshStateHoldsTheDefaults)
{
    WT_Attribute_State fresh;
    // The const reference selects the read-only accessors. Calls on the non-const object would
    // mark bits, and the last check expects none.
    const WT_Attribute_State& state = fresh;
    EXPECT_EQ(state.changed_mask(), 0u);
    EXPECT_EQ(state.color().rgba().argb(), 0xFFFFFFFFu);
    EXPECT_EQ(state.color().index(), -1);
    EXPECT_FALSE(state.fill().fill());
    EXPECT_TRUE(state.visibility().visible());
    EXPECT_FALSE(state.delineate().delineate());
    EXPECT_EQ(state.line_weight().weight(), 0);
    EXPECT_EQ(state.line_pattern().pattern_id(), 1);
    EXPECT_EQ(state.dash_pattern().dash_id(), -1);
    // The pattern's own description holds: Solid, scale 0.
    EXPECT_EQ(state.fill_pattern().pattern_id(), 1);
    EXPECT_EQ(state.fill_pattern().scale(), 0.0);
    EXPECT_EQ(state.pen_pattern().pen_pattern_id(), 1);
    EXPECT_EQ(state.lines_overwrite().mode(), 309);
    EXPECT_EQ(state.code_page().number(), 1252);
    EXPECT_EQ(state.contrast_color().rgba().argb(), 0u);
    EXPECT_EQ(state.text_valign().v_align(), 1);
    EXPECT_EQ(state.node().node_num(), -1);
    EXPECT_EQ(state.attribute_url().attribute_id(), -1);
    EXPECT_EQ(state.font().height().value(), 1000);
    EXPECT_EQ(state.layer().layer_num(), 0);
    EXPECT_EQ(state.color_map().size(), 256);
    EXPECT_EQ(state.color_map().map(1), WT_Color_Value(128, 0, 0));
    EXPECT_EQ(state.drawing_settings().background().color().rgba(), WT_Color_Value(0, 0, 0, 255));
    EXPECT_TRUE(state.drawing_settings().penpat_options().option(2));
    EXPECT_FALSE(state.drawing_settings().penpat_options().option(3));
    EXPECT_EQ(state.plot_info().paper_width, 11.0);
    EXPECT_EQ(state.plot_info().printable_max_y, 10.75);
    EXPECT_EQ(state.changed_mask(), 0u) << "read-only accessors mark nothing";
}

TEST(AttributeState, ChangingAccessorsMarkTheirBits)
{
    WT_Attribute_State state;
    state.color();
    state.projection();
    state.macro_scale();
    state.marker_size();
    state.attribute_url();
    // Five accessors give four bits, because marker size and macro scale share one.
    EXPECT_EQ(state.changed_mask(), 0x1u | 0x800 | 0x40 | 0x20000000);
}

TEST(AttributeState, UnchangedOrEqualAttributesWriteNothing)
{
    Y2DWriter out(601, true);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::All_Bits), OK);
    desired.color() = WT_Color(255, 0, 0);
    // The second assignment restores the default. The bit stays set, since marking goes by access
    // and not by value, but sync finds the colour equal to the current one, writes nothing and
    // clears the bit.
    desired.color() = WT_Color();
    EXPECT_EQ(desired.changed_mask(), WT_Attribute_State::Color_Bit);
    ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::All_Bits), OK);
    EXPECT_EQ(out.written(), "");
    EXPECT_EQ(desired.changed_mask(), 0u);
}

TEST(AttributeState, WritesOnlyTheRequiredChangedMembersLowestBitFirst)
{
    Y2DWriter out(601, true);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    // The members are assigned in another order than they are written, so the expected bytes prove
    // that sync follows the bits and not the calls.
    desired.line_weight() = WT_Line_Weight(7);
    desired.visibility() = WT_Visibility(false);
    desired.color() = WT_Color(1, 2, 3, 4);
    desired.fill() = WT_Fill(true);
    // The fill is not asked for: it stays due.
    ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::Color_Bit | WT_Attribute_State::Visibility_Bit |
                                           WT_Attribute_State::Line_Weight_Bit),
              OK);
    // Colour is 03 and its four components, visibility off is "v", and line weight is 17 and a
    // 32-bit 7 with the low byte first: 5 + 1 + 5 = 11 bytes.
    EXPECT_EQ(out.written(), bytes("\x03\x01\x02\x03\x04v\x17\x07\0\0\0", 11));
    EXPECT_EQ(desired.changed_mask(), WT_Attribute_State::Fill_Bit);
    ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::All_Bits), OK);
    EXPECT_EQ(out.written().substr(11), "F");
    EXPECT_TRUE(out.stream.rendition().fill().fill());
}

TEST(AttributeState, DrawingSettingsAreWrittenWhateverIsRequired)
{
    Y2DWriter out(601, true);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    desired.color() = WT_Color(9, 9, 9);
    desired.drawing_settings().view() = WT_View(WT_Box(WT_Point(10, 20), WT_Point(0, 5)));
    // A mask of 0 requires nothing, so the colour stays pending, yet the view goes out. Its
    // corners (10,20) and (0,5) are written as minimum and maximum.
    ASSERT_EQ(desired.sync(out.stream, 0), OK);
    EXPECT_EQ(out.written(), "(View 0,5 10,20)");
    EXPECT_EQ(desired.changed_mask(), WT_Attribute_State::Color_Bit);
    EXPECT_EQ(desired.drawing_settings().changed_mask(), 0u);
}

TEST(AttributeState, SharedBitsFollowTheTargetVersion)
{
    for (int32_t version : {600, 601}) {
        Y2DWriter out(version, true);
        WT_Attribute_State& desired = out.stream.desired_rendition();
        desired.marker_size() = WT_Marker_Size(7);
        desired.macro_scale() = WT_Macro_Scale(5);
        desired.marker_glyph() = WT_Marker_Glyph(3);
        desired.macro_index() = WT_Macro_Index(2);
        // One bit stands for two members, and the target version picks which is written: at 600
        // the marker size 7 reaches the current rendition and the macro scale stays 0, at 601 the
        // scale 5 does and the size stays 0.
        desired.sync(out.stream, WT_Attribute_State::Marker_Size_Bit);
        desired.sync(out.stream, WT_Attribute_State::Marker_Glyph_Bit);
        const WT_Attribute_State& current = out.stream.rendition();
        SCOPED_TRACE(version);
        EXPECT_EQ(current.marker_size().size(), version == 600 ? 7 : 0);
        EXPECT_EQ(current.macro_scale().scale(), version == 600 ? 0 : 5);
        EXPECT_EQ(current.marker_glyph().glyph(), version == 600 ? 3 : 0);
        EXPECT_EQ(current.macro_index().index(), version == 600 ? 0 : 2);
    }
}

TEST(AttributeState, AChangedProjectionIsSynced)
{
    Y2DWriter out(601, true);
    out.stream.desired_rendition().projection() = WT_Projection(2);
    out.stream.desired_rendition().sync(out.stream, WT_Attribute_State::Projection_Bit);
    EXPECT_EQ(out.stream.rendition().projection().projection(), 2);
}

TEST(AttributeState, AMemberAnotherNeedsIsWrittenBeforeIt)
{
    Y2DWriter out(601, true);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    WT_Color_Value entries[2] = {WT_Color_Value(1, 1, 1), WT_Color_Value(2, 2, 2)};
    desired.color_map().set(2, entries, out.stream);
    // Index 1 means something to a reader only once the two-entry map has been read, so the map
    // has to go out first, although the colour otherwise leads the bit order.
    desired.color() = WT_Color(1, desired.color_map());
    ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::All_Bits), OK);
    // The map the index refers to comes first, then "c" and index 1.
    EXPECT_EQ(out.written(), bytes("{\x0C\0\0\0\x01\0\x02\x01\x01\x01\xFF\x02\x02\x02\xFF}c\x01", 19));
}

TEST(AttributeState, AssignmentCarriesThePendingChanges)
{
    WT_Attribute_State source;
    source.line_weight() = WT_Line_Weight(40);
    source.font().height().set(20);
    // This narrows the source font to its height, so that assigning it must leave the name in the
    // copy alone.
    source.font().set_fields_defined(WT_Font::Height_Bit);
    WT_Attribute_State copy;
    copy.font().font_name().set(WT_Stream_String("Keep"));
    copy = source;
    EXPECT_EQ(copy.changed_mask(), source.changed_mask());
    EXPECT_EQ(copy.line_weight().weight(), 40);
    EXPECT_EQ(copy.font().height().value(), 20);
    // The font merges only what the source carries.
    EXPECT_TRUE(copy.font().font_name().value() == WT_Stream_String("Keep"));
    WT_Attribute_State constructed(source);
    EXPECT_EQ(constructed.font().height().value(), 20);
}

TEST(AttributeState, AFailedWriteIsNotRetried)
{
    Y2DWriter out(601, true);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    desired.delineate() = WT_Delineate(true);
    desired.color() = WT_Color(5, 5, 5);
    // The version is lowered only after the delineate was accepted as a change, so the refusal
    // comes from sync.
    out.stream.options().target_version = 600;
    // The delineate refuses version 6.00; the colour, visited first, is written.
    EXPECT_EQ(desired.sync(out.stream, WT_Attribute_State::All_Bits), WT_Result::Not_Valid_Here);
    EXPECT_EQ(out.written(), bytes("\x03\x05\x05\x05\xFF", 5));
    // The bit of the refused member is cleared too. A later sync passes it over unless it is
    // marked again.
    EXPECT_EQ(desired.changed_mask(), 0u);
}

TEST(AttributeState, OldTargetsStartFromCourier)
{
    // At 41 the desired font starts as courier with its bit set while the current font is still
    // undefined, so the two differ and the first sync that requires the font has something to
    // write. From 42 the desired name starts empty.
    Y2DWriter out(41, true);
    EXPECT_TRUE(out.stream.rendition().font().font_name().value() == WT_Stream_String("undefined_font"));
    EXPECT_TRUE(out.stream.desired_rendition().font().font_name().value() == WT_Stream_String("courier"));
    EXPECT_EQ(out.stream.desired_rendition().font().height().value(), 1024);
    EXPECT_NE(out.stream.desired_rendition().changed_mask() & WT_Attribute_State::Font_Bit, 0u);
    Y2DWriter modern(42, true);
    EXPECT_EQ(modern.stream.desired_rendition().font().font_name().value().length(), 0);
}

} // namespace
