/*
 * Checks how drawing settings are written, read back, skipped and stored in a stream's rendition.
 * Writers compare the exact text that serialize or sync produces, while readers take opcodes from
 * a string and fill the objects one after another. Reading fills just the object; process then
 * puts it into the current rendition, where named views are also looked up. Objects must therefore
 * be read in the order of the text, and a named view must be in the list before a view refers to
 * it.
 */
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const WT_Result OK = WT_Result::Success;

// A square from the origin, so that the size alone tells which definition a lookup found.
WT_Named_View namedView(const char* name, int32_t size)
{
    return WT_Named_View(WT_Box(WT_Point(0, 0), WT_Point(size, size)), WT_Stream_String(name));
}

TEST(Views, BoxesAreWrittenNormalised)
{
    std::string written;
    // The corners are given crosswise: x falls from 100 to -10 while y rises from 50 to 500.
    // Writing sorts each axis by itself.
    WT_View view(WT_Box(WT_Point(100, 50), WT_Point(-10, 500)));
    WT_View back = y2dRoundTrip(view, 601, true, &written);
    EXPECT_EQ(written, "(View -10,50 100,500)");
    EXPECT_EQ(back.view(), WT_Box(WT_Point(-10, 50), WT_Point(100, 500)));
    Y2DWriter turned(601, false);
    turned.stream.options().apply_transform = true;
    // A quarter turn takes (x, y) to (-y, x), so x runs from -20 to 0. Adding 2147483647 brings it
    // back into the positive range, from 2147483627 to 2147483647, while y runs from 0 to 10.
    turned.stream.options().transform.rotation = 90;
    ASSERT_EQ(WT_View(WT_Box(WT_Point(0, 0), WT_Point(10, 20))).serialize(turned.stream), OK);
    EXPECT_EQ(turned.written(), "\r\n(View 2147483627,0 2147483647,10)");
    // After 60 degrees the sides would no longer be parallel to the axes, so no box can express
    // the result and writing is refused.
    turned.stream.options().transform.rotation = 60;
    EXPECT_EQ(view.serialize(turned.stream), WT_Result::Internal_Error);
}

TEST(Views, ANamedViewIsLookedUpAmongThoseTheStreamRead)
{
    Y2DReader in(601, "(View 'Plan')(View '')(View 'Elevation')(EndOfKVX)");
    // The reader keeps named views in the current rendition; the desired one
    // has none.
    in.stream.rendition().drawing_metadata().named_view_list().add(namedView("Plan", 40));
    WT_View view;
    ASSERT_EQ(in.read(view), OK);
    EXPECT_TRUE(view.is_named());
    EXPECT_EQ(view.view().max, WT_Point(40, 40));
    // An empty name is not looked up: the view keeps the box it already had.
    WT_View empty_name(WT_Box(WT_Point(1, 1), WT_Point(2, 2)));
    ASSERT_EQ(in.read(empty_name), OK);
    EXPECT_EQ(empty_name.view().max, WT_Point(2, 2));
    // "Elevation" was never added to the list, and a name without a definition counts as corrupt
    // data.
    WT_View unknown;
    EXPECT_EQ(in.read(unknown), WT_Result::Corrupt_Data);
    // A new reader starts without named views, so even "Plan" fails here.
    Y2DReader none(601, "(View 'Plan')(EndOfKVX)");
    EXPECT_EQ(none.read(view), WT_Result::Corrupt_Data);
}

TEST(Views, SyncingANamedViewNeedsItsDefinition)
{
    Y2DWriter out(601, true);
    WT_View named(WT_Stream_String("Plan"));
    // Having a box is not enough: a view with a name can be synced only if the stream knows that
    // name, and nothing is written on failure.
    named.set_view(WT_Box(WT_Point(0, 0), WT_Point(5, 5)));
    EXPECT_EQ(named.sync(out.stream), WT_Result::Undefined_Named_View);
    EXPECT_EQ(out.written(), "");
    // An equal box is not written again.
    WT_View same;
    EXPECT_EQ(same.sync(out.stream), OK);
    EXPECT_EQ(out.written(), "");
}

TEST(NamedViewLists, CopiesKeepTheOrder)
{
    WT_Named_View_List list;
    list.add(namedView("a", 1));
    list.add(namedView("b", 2));
    list.add(namedView("c", 3));
    WT_Named_View_List copy;
    // Present before the assignment to show that it replaces the old contents and does not append
    // to them.
    copy.add(namedView("old", 9));
    copy = list;
    const char* names[] = {"a", "b", "c"};
    int i = 0;
    for (WT_Item* item = copy.head(); item; item = item->next(), ++i) {
        const WT_Named_View* view = static_cast<const WT_Named_View*>(item);
        // Stops before names is read past its end, should the copy be too long.
        ASSERT_LT(i, 3);
        EXPECT_TRUE(view->name() == WT_Stream_String(names[i]));
        EXPECT_TRUE(*view == *list.find(WT_Stream_String(names[i])));
    }
    EXPECT_EQ(i, 3);
    EXPECT_EQ(copy.find(WT_Stream_String("old")), nullptr);
    // Names are compared with regard to case.
    EXPECT_EQ(copy.find(WT_Stream_String("A")), nullptr);
    Y2DWriter out(601, true);
    EXPECT_EQ(WT_Named_View_List().serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "");
}

TEST(PlotOptimized, FormsAndRoundTrips)
{
    std::string written;
    EXPECT_TRUE(y2dRoundTrip(WT_Plot_Optimized(true), 601, true, &written).plot_optimized());
    EXPECT_EQ(written, "(PlotOptimized 1)");
    EXPECT_FALSE(y2dRoundTrip(WT_Plot_Optimized(false), 601, false, &written).plot_optimized());
    EXPECT_EQ(written, "\r\n(PlotOptimized 0)");
    // A number other than 0 or 1 is accepted, and 7 reads as true.
    Y2DReader in(601, "(PlotOptimized 7)(EndOfKVX)");
    WT_Plot_Optimized read;
    ASSERT_EQ(in.read(read), OK);
    EXPECT_TRUE(read == WT_Plot_Optimized(true));
}

TEST(InkedAreas, CornersOrNothing)
{
    // At 599 an area without corners succeeds and writes nothing. At 601 the version decides
    // first, so even the empty area is refused.
    Y2DWriter empty(600 - 1, true);
    EXPECT_EQ(WT_Inked_Area().serialize(empty.stream), OK);
    EXPECT_EQ(empty.written(), "");
    Y2DWriter late(601, true);
    EXPECT_EQ(WT_Inked_Area().serialize(late.stream), WT_Result::Not_Valid_Here);
    EXPECT_TRUE(WT_Inked_Area() == WT_Inked_Area());

    WT_Point corners[4] = {WT_Point(0, 0), WT_Point(10, 0), WT_Point(10, 5), WT_Point(0, 5)};
    WT_Inked_Area area(corners);
    EXPECT_FALSE(area == WT_Inked_Area());
    std::string written;
    WT_Inked_Area back = y2dRoundTrip(area, 55, false, &written);
    EXPECT_EQ(written, "\r\n(InkedArea 0,0 10,0 10,5 0,5)");
    EXPECT_TRUE(back == area);
    Y2DReader done(55, written + "(EndOfKVX)");
    ASSERT_EQ(done.opcode.get_opcode(done.stream), OK);
    // The object already holds its corners, and materializing it a second time is an error.
    EXPECT_EQ(back.materialize(done.opcode, done.stream), WT_Result::Internal_Error);
}

TEST(InkedAreas, WritingTwiceWithATransformWritesTheSame)
{
    WT_Point corners[4] = {WT_Point(1, 1), WT_Point(2, 1), WT_Point(2, 2), WT_Point(1, 2)};
    WT_Inked_Area area(corners);
    Y2DWriter out(55, true);
    out.stream.options().apply_transform = true;
    // Scales x alone: 1 becomes 10 and 2 becomes 20. If writing changed the stored corners, the
    // second copy would show 100 and 200.
    out.stream.options().transform.x_scale = 10;
    ASSERT_EQ(area.serialize(out.stream), OK);
    ASSERT_EQ(area.serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "(InkedArea 10,1 20,1 20,2 10,2)(InkedArea 10,1 20,1 20,2 10,2)");
    EXPECT_EQ(area.bounds()[1], WT_Point(2, 1));
}

TEST(PenPatOptions, DigitsWithABlankAfterEach)
{
    Y2DReader in(601, "(PenPat_Options 1 0 0 1)(EndOfKVX)", 1);
    WT_PenPat_Options options;
    ASSERT_EQ(in.read(options), OK);
    EXPECT_TRUE(options.option(0));
    EXPECT_FALSE(options.option(1));
    EXPECT_FALSE(options.option(2));
    EXPECT_TRUE(options.option(3));
    Y2DWriter out(601, true);
    ASSERT_EQ(options.serialize(out.stream), OK);
    // The last digit gets a blank too, though the input above is read without one.
    EXPECT_EQ(out.written(), "(PenPat_Options 1 0 0 1 )");
    EXPECT_TRUE(y2dRoundTrip(options, 601, false) == options);
}

TEST(DrawingSettings, ReadSettingsGoIntoTheCurrentRendition)
{
    Y2DReader in(55, "(View 1,2 3,4)(PlotOptimized 1)(InkedArea 1,1 2,2 3,3 4,4)(PenPat_Options 0 0 0 0)"
                     "(Background 9,8,7,255)(EndOfKVX)");
    WT_View view;
    WT_Plot_Optimized optimized;
    WT_Inked_Area area;
    WT_PenPat_Options options;
    WT_Background background;
    // The order follows the text above, as each read takes the next opcode.
    WT_Object* objects[] = {&view, &optimized, &area, &options, &background};
    for (WT_Object* object : objects) {
        ASSERT_EQ(in.read(*static_cast<WT_Attribute*>(object)), OK);
        // Without this step the values would stay in the local objects and the rendition would not
        // change.
        ASSERT_EQ(object->process(in.stream), OK);
    }
    const WT_Drawing_Settings& settings = in.stream.rendition().drawing_settings();
    EXPECT_TRUE(settings.view() == view);
    EXPECT_TRUE(settings.plot_optimized().plot_optimized());
    EXPECT_TRUE(settings.inked_area() == area);
    EXPECT_FALSE(settings.penpat_options().option(0));
    EXPECT_EQ(settings.background().color().rgba(), WT_Color_Value(9, 8, 7));
    // Five settings were processed, and each sets one bit: 1 + 2 + 4 + 8 + 16 = 0x1F.
    EXPECT_EQ(in.stream.rendition().drawing_settings().changed_mask(), 0x1Fu);
}

} // namespace

namespace {

TEST(DrawingSettings, SkippingPassesOverTheWholeOperand)
{
    Y2DReader in(55, "(InkedArea 1,1 2,2 3,3 4,4)(PenPat_Options 1 1 1 1)(View 'x')(PlotOptimized 1)(EndOfKVX)");
    WT_Inked_Area area;
    WT_PenPat_Options options;
    WT_View view;
    WT_Plot_Optimized optimized;
    WT_Object* objects[] = {&area, &options, &view, &optimized};
    for (WT_Object* object : objects) {
        ASSERT_EQ(in.opcode.get_opcode(in.stream), OK);
        // Skipping looks nothing up, so the view 'x' passes although no such name is defined.
        ASSERT_EQ(object->skip_operand(in.opcode, in.stream), OK);
    }
    ASSERT_EQ(in.opcode.get_opcode(in.stream), OK);
    EXPECT_TRUE(in.opcode.token_is("(EndOfKVX"));
    // One open parenthesis is left, that of the trailer's opcode just read, so each skip took its
    // own closing one.
    EXPECT_EQ(in.stream.paren_depth(), 1);
}

} // namespace
