// Every attribute of the line, fill, marker, text and pattern families:
// written and read back equal in ASCII and binary at targets on both sides
// of each version split, and written by a sync only when it changed.
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const WT_Result OK = WT_Result::Success;

// Both sides of the splits: colours 0.32/0.33, viewports 0.41/0.42,
// markers and macros 6.00/6.01.
const int32_t kVersions[] = {32, 33, 41, 42, 600, 601};

// Runs one object through the listed versions in ASCII and binary, 12 trips with the default
// limits. `first` and `last` narrow this for kinds that exist on one side of a split: a last of
// 600 leaves out just 601, and a first of 601 leaves nothing else. Kind needs an operator== that
// covers whatever should survive the trip.
template <typename Kind>
void expectRoundTrips(const Kind& object, const char* what, int32_t first = 0, int32_t last = 9999)
{
    for (int32_t version : kVersions) {
        if (version < first || version > last)
            continue;
        for (bool binary : {false, true}) {
            std::string written;
            Kind back = y2dRoundTrip(object, version, binary, &written);
            // The bytes written go into the message, so a failure shows whether the writer or the
            // reader lost the value.
            EXPECT_TRUE(back == object) << what << " at " << version << (binary ? " binary: " : " ASCII: ")
                                        << written;
        }
    }
}

// One closed shape given as four corners, from the origin through (side, 0) and (side, side) to
// (0, side); the first corner is not repeated at the end.
WT_Contour square(int32_t side)
{
    static const int32_t count = 4;
    WT_Point points[4] = {WT_Point(0, 0), WT_Point(side, 0), WT_Point(side, side), WT_Point(0, side)};
    return WT_Contour(1, &count, 4, points, true);
}

// Changes just the first element of a default transform, which is enough to make it differ from
// the default in a comparison.
WT_Units units(const char* name, double scale)
{
    WT_Transform_4x4 transform;
    transform.elements()[0] = scale;
    return WT_Units(WT_Stream_String(name), transform);
}

// Gives nine options a value of their own. The start and end caps differ within the dash pair and
// within the line pair, so a reader or writer that swapped the two ends would be noticed. The
// miter length is the largest that 16 unsigned bits hold.
WT_Line_Style styled()
{
    WT_Line_Style style;
    style.set<WT_Adapt_Patterns_Kind>(true);
    style.set<WT_Pattern_Scale_Kind>(2.5);
    style.set<WT_Line_Join_Kind>(WT_Line_Style::Round_Join);
    style.set<WT_Dash_Start_Cap_Kind>(WT_Line_Style::Square_Cap);
    style.set<WT_Dash_End_Cap_Kind>(WT_Line_Style::Diamond_Cap);
    style.set<WT_Line_Start_Cap_Kind>(WT_Line_Style::Round_Cap);
    style.set<WT_Line_End_Cap_Kind>(WT_Line_Style::Square_Cap);
    style.set<WT_Miter_Angle_Kind>(45);
    style.set<WT_Miter_Length_Kind>(65535);
    return style;
}

WT_Pen_Pattern penWithMap()
{
    // The parameter is above 2147483647, so it would come back negative or cut off if any step
    // treated it as a signed 32-bit number.
    WT_Pen_Pattern pen(4, 4000000000u);
    pen.set_color_map(WT_Color_Map(601));
    return pen;
}

// Builds three lines: one with dashes, one without, and one with a fifth value but no dashes. The
// numbers are exact binary fractions, such as 0.125 and -2.25, so the exact comparison after a
// trip through decimal text is not upset by rounding.
WT_User_Hatch_Pattern hatch()
{
    WT_User_Hatch_Pattern pattern(-12, 8, 16);
    const double dashes[3] = {0.5, -0.25, 3.0};
    pattern.add_line(1.5, -2.25, 0.125, 100.0, 7.0, 3, dashes);
    pattern.add_line(1, 2, 3, 4, 0, 0, nullptr);
    // A fifth value without dashes is kept too.
    pattern.add_line(0, 0, 0, 0, -9.5, 0, nullptr);
    return pattern;
}

WT_User_Fill_Pattern fillWithData()
{
    // Six bytes are given and the language sets the other 34 to zero, so the data has both mixed
    // values and a long run of equal ones. The count of 40 is 8 times 5, in step with the two
    // sizes passed below.
    const uint8_t bytes[40] = {0x00, 0xFF, 0x12, 0xAB, 0x7F, 0x80};
    WT_User_Fill_Pattern pattern(32767, 8, 5, 40, bytes);
    pattern.set_scale(2.5);
    return pattern;
}

TEST(StyleRoundTrips, EveryAttributeReadsBackAsWritten)
{
    // The objects are picked at the edges of what a kind can hold: first and last numbers,
    // negative values, empty lists, and optional parts both present and absent.
    expectRoundTrips(WT_Line_Pattern(WT_Line_Pattern::Dashed), "line pattern");
    expectRoundTrips(WT_Line_Pattern(0), "empty line pattern");
    expectRoundTrips(WT_Line_Pattern(35), "last line pattern");
    // Includes both ends of the signed 16-bit range, where a wrong width or a lost sign would
    // change the value.
    const int16_t values[14] = {10, -5, 32767, -32768, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    expectRoundTrips(WT_Dash_Pattern(77, 14, values), "dash pattern");
    expectRoundTrips(WT_Dash_Pattern(3, 0, nullptr), "dash pattern without values");
    expectRoundTrips(styled(), "line style");
    // The same kind is tried with a scale set and, further down, with none, since the scale is an
    // optional part that the reader must cope with either way.
    WT_Fill_Pattern fill(WT_Fill_Pattern::Horizontal_Bars);
    fill.set_scale(1.5);
    expectRoundTrips(fill, "fill pattern");
    expectRoundTrips(WT_Fill_Pattern(WT_Fill_Pattern::User_Defined), "fill pattern without scale");
    expectRoundTrips(WT_Pen_Pattern(3, 99), "pen pattern with parameter");
    expectRoundTrips(WT_Pen_Pattern(112), "last pen pattern");
    expectRoundTrips(penWithMap(), "pen pattern with a map");
    expectRoundTrips(WT_Lines_Overwrite(WT_Lines_Overwrite::Transparent), "lines overwrite");
    expectRoundTrips(WT_Contrast_Color(WT_Color_Value(1, 2, 3, 4)), "contrast colour");
    // Marker size and glyph stop at version 600, and macro scale and index take over at 601, so
    // the limits keep a kind from being tried at a version that uses the other one.
    expectRoundTrips(WT_Marker_Size(-77), "marker size", 0, 600);
    expectRoundTrips(WT_Marker_Glyph(12), "marker glyph", 0, 600);
    expectRoundTrips(WT_Macro_Scale(77), "macro scale", 601);
    expectRoundTrips(WT_Macro_Index(-3), "macro index", 601);
    expectRoundTrips(WT_Projection(WT_Projection::Chop), "projection");
    expectRoundTrips(WT_Code_Page(932), "code page");
    // The name contains a space and so needs quoting, and the units add a nested value after the
    // contour. The default viewport below covers the case with none of these.
    WT_Viewport viewport(WT_Stream_String("Plan view"), square(100));
    viewport.set_units(units("mm", 25.4));
    expectRoundTrips(viewport, "viewport");
    expectRoundTrips(WT_Viewport(), "viewport without contours");
    expectRoundTrips(WT_Text_Background(WT_Text_Background::Ghosted, -12), "text background");
    expectRoundTrips(WT_Text_HAlign(WT_Text_HAlign::Right), "horizontal alignment");
    expectRoundTrips(WT_Text_VAlign(WT_Text_VAlign::Descentline), "vertical alignment");
    expectRoundTrips(WT_Font_Extension(WT_Stream_String("Arial Narrow"), WT_Stream_String("")), "font extension");
    expectRoundTrips(hatch(), "hatch pattern");
    expectRoundTrips(WT_User_Hatch_Pattern(5), "hatch pattern without lines");
    expectRoundTrips(fillWithData(), "user fill pattern");
    expectRoundTrips(WT_User_Fill_Pattern(-32767), "user fill pattern without data");
}

// Puts the object into the desired rendition through its changing
// accessor and syncs: the first sync writes it, a second one nothing.
template <typename Kind, typename Member>
void expectWrittenOnce(const Kind& object, Member member, uint32_t bit, const char* what, int32_t version = 601)
{
    // A fresh writer for each form keeps the desired and the current rendition of one pass from
    // affecting the next.
    for (bool binary : {false, true}) {
        Y2DWriter out(version, binary);
        WT_Attribute_State& desired = out.stream.desired_rendition();
        member(desired) = object;
        ASSERT_EQ(desired.sync(out.stream, bit), OK) << what;
        // written() gives all the output so far, so finding it equal to `first` after the second
        // sync means that nothing was appended.
        std::string first = out.written();
        EXPECT_FALSE(first.empty()) << what;
        // Assigns an equal value through the changing accessor again. Touching an attribute must
        // not be enough to get it written; the sync has to see that it equals the current one.
        member(desired) = object;
        ASSERT_EQ(desired.sync(out.stream, bit), OK) << what;
        EXPECT_EQ(out.written(), first) << what << " written twice";
        // A sync also has to carry the value over to the stream's current rendition, which is what
        // later syncs compare with.
        EXPECT_TRUE(object == member(out.stream.rendition())) << what << " is not the current one";
    }
}

// Turns an accessor name into something callable on both the desired and the current rendition.
// The `auto&` return type matters: plain `auto` would return a copy, and the assignment in
// expectWrittenOnce would never reach the state.
#define MEMBER(name) [](WT_Attribute_State & state) -> auto& { return state.name(); }

TEST(StyleRoundTrips, ASyncWritesOnlyWhatChanged)
{
    using State = WT_Attribute_State;
    expectWrittenOnce(WT_Line_Pattern(7), MEMBER(line_pattern), State::Line_Pattern_Bit, "line pattern");
    const int16_t values[2] = {4, 4};
    expectWrittenOnce(WT_Dash_Pattern(7, 2, values), MEMBER(dash_pattern), State::Dash_Pattern_Bit, "dash");
    expectWrittenOnce(styled(), MEMBER(line_style), State::Line_Style_Bit, "line style");
    WT_Fill_Pattern fill(WT_Fill_Pattern::Crosshatch);
    fill.set_scale(3);
    expectWrittenOnce(fill, MEMBER(fill_pattern), State::Fill_Pattern_Bit, "fill pattern");
    expectWrittenOnce(penWithMap(), MEMBER(pen_pattern), State::Pen_Pattern_Bit, "pen pattern");
    expectWrittenOnce(WT_Lines_Overwrite(310), MEMBER(lines_overwrite), State::Lines_Overwrite_Bit, "overwrite");
    expectWrittenOnce(WT_Contrast_Color(WT_Color_Value(9, 9, 9)), MEMBER(contrast_color), State::Contrast_Color_Bit,
                      "contrast");
    // Marker size and macro scale share one bit, and the target version decides which of them is
    // written. The marker kinds therefore run at 600 and the macro kinds at the default of 601;
    // the same holds for marker glyph and macro index under their bit.
    expectWrittenOnce(WT_Marker_Size(5), MEMBER(marker_size), State::Marker_Size_Bit, "marker size", 600);
    expectWrittenOnce(WT_Macro_Scale(5), MEMBER(macro_scale), State::Marker_Size_Bit, "macro scale");
    expectWrittenOnce(WT_Marker_Glyph(5), MEMBER(marker_glyph), State::Marker_Glyph_Bit, "marker glyph", 600);
    expectWrittenOnce(WT_Macro_Index(5), MEMBER(macro_index), State::Marker_Glyph_Bit, "macro index");
    expectWrittenOnce(WT_Projection(1), MEMBER(projection), State::Projection_Bit, "projection");
    expectWrittenOnce(WT_Code_Page(437), MEMBER(code_page), State::Code_Page_Bit, "code page");
    expectWrittenOnce(WT_Viewport(WT_Stream_String("v"), square(5)), MEMBER(viewport), State::Viewport_Bit,
                      "viewport");
    expectWrittenOnce(WT_Text_Background(2, 3), MEMBER(text_background), State::Text_Background_Bit, "background");
    expectWrittenOnce(WT_Text_HAlign(1), MEMBER(text_halign), State::Text_HAlign_Bit, "h align");
    expectWrittenOnce(WT_Text_VAlign(4), MEMBER(text_valign), State::Text_VAlign_Bit, "v align");
    expectWrittenOnce(WT_Font_Extension(WT_Stream_String("a"), WT_Stream_String("b")), MEMBER(font_extension),
                      State::Font_Extension_Bit, "font extension");
    expectWrittenOnce(hatch(), MEMBER(user_hatch_pattern), State::User_Hatch_Pattern_Bit, "hatch");
    expectWrittenOnce(fillWithData(), MEMBER(user_fill_pattern), State::User_Fill_Pattern_Bit, "user fill");
}

// Touches attributes without giving them a value, then syncs them all. The results of the
// accessors are dropped on purpose, since the call itself is what is being tried.
TEST(StyleRoundTrips, DefaultsWriteNothing)
{
    for (bool binary : {false, true}) {
        Y2DWriter out(601, binary);
        WT_Attribute_State& desired = out.stream.desired_rendition();
        desired.line_pattern();
        desired.dash_pattern();
        desired.line_style();
        desired.fill_pattern();
        desired.pen_pattern();
        desired.lines_overwrite();
        desired.contrast_color();
        // At version 601 the macro kinds stand where the marker kinds were, so marker size and
        // glyph are not touched here.
        desired.macro_scale();
        desired.macro_index();
        desired.projection();
        desired.code_page();
        desired.viewport();
        desired.text_background();
        desired.text_halign();
        desired.text_valign();
        desired.font_extension();
        desired.user_fill_pattern();
        desired.user_hatch_pattern();
        // All_Bits asks for everything at once, so a single attribute whose default differed from
        // the stream's starting rendition would show up as output.
        ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::All_Bits), OK);
        EXPECT_EQ(out.written(), "");
    }
}

} // namespace
