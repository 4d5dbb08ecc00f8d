/*
 * Checks how viewports are written, read back, compared and assigned. The tests build viewports
 * with the two helpers below and compare the text a Y2DWriter collects, or feed opcode text to a
 * Y2DReader and inspect the object it fills. The version given to a writer picks the form: 41
 * writes one bare point set, 42 and 601 a Contour option. Where sync is used, the stream's current
 * rendition carries over from one call to the next, so the order of calls matters.
 */
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

// Point x runs on over all contours while y restarts at 0 in each, so {2, 1} gives 0,0 1,2 and
// then 2,0.
WT_Contour contours(std::vector<int32_t> counts)
{
    std::vector<WT_Point> points;
    for (int32_t count : counts)
        for (int32_t i = 0; i < count; ++i)
            points.push_back(WT_Point(int32_t(points.size()), 2 * i));
    return WT_Contour(int32_t(counts.size()), counts.data(), int32_t(points.size()), points.data(), true);
}

WT_Units units(const char* name)
{
    return WT_Units(WT_Stream_String(name), WT_Transform_4x4());
}

TEST(Viewports, AnEmptyViewportSwitchesClippingOff)
{
    // Name and units are both set, yet without a contour neither reaches the output.
    WT_Viewport named(WT_Stream_String("Plan"), WT_Contour());
    named.set_units(units("ft"));
    Y2DWriter out(601, false);
    ASSERT_EQ(named.serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "\r\n(Viewport)");

    Y2DReader in(601, "(Viewport)(Viewport Plan)(EndOfKVX)", 1);
    // Starts with a name and a contour, so the checks below prove that reading a bare opcode
    // replaces both.
    WT_Viewport read(WT_Stream_String("old"), contours({3}));
    ASSERT_EQ(in.read(read), OK);
    EXPECT_EQ(read.contour(), nullptr);
    EXPECT_TRUE(read.name() == WT_Stream_String(""));
    ASSERT_EQ(in.read(read), OK);
    EXPECT_TRUE(read.name() == WT_Stream_String("Plan"));
    EXPECT_EQ(read.contour(), nullptr);
}

TEST(Viewports, OldTargetsKeepTheFirstContourAsAPointSet)
{
    WT_Viewport viewport(WT_Stream_String("v"), contours({5, 3, 4}));
    std::string written;
    WT_Viewport back = y2dRoundTrip(viewport, 41, false, &written);
    EXPECT_EQ(written, "\r\n(Viewport v\r\n     5 0,0 1,2 2,4 3,6\r\n       4,8)");
    ASSERT_NE(back.contour(), nullptr);
    // The first contour's points do not depend on later counts, so contours({5}) rebuilds what was
    // kept of {5, 3, 4}: 0,0 to 4,8.
    EXPECT_TRUE(*back.contour() == contours({5}));
    back = y2dRoundTrip(viewport, 42, false, &written);
    // These 36 characters end just before the first point: 3 contours, then their counts 5, 3 and
    // 4.
    EXPECT_EQ(written.substr(0, 36), "\r\n(Viewport v \r\n   (Contour 3 5 3 4 ");
    EXPECT_TRUE(*back.contour() == *viewport.contour());

    // The old form holds no empty polygon, nor more points than a set.
    Y2DWriter out(41, false);
    EXPECT_EQ(WT_Viewport(WT_Stream_String("v"), contours({0, 3})).serialize(out.stream), WT_Result::Not_Valid_Here);
    EXPECT_EQ(out.written(), "");
    Y2DReader in(41, "(Viewport v 0)(Viewport v 65792 0,0)(Viewport v 2 1,1 2,2)(EndOfKVX)");
    WT_Viewport read;
    EXPECT_EQ(in.read(read), WT_Result::Corrupt_Data);
    // A reader of its own keeps this result independent of where the failed read above left its
    // stream.
    Y2DReader large(41, "(Viewport v 65792 0,0)(EndOfKVX)");
    EXPECT_EQ(large.read(read), WT_Result::Corrupt_Data);
}

TEST(Viewports, InBinaryOutputTheViewportIsASCIIAndBinaryResumes)
{
    Y2DWriter out(601, true);
    WT_Viewport viewport(WT_Stream_String("a b"), contours({2}));
    ASSERT_EQ(viewport.serialize(out.stream), OK);
    EXPECT_TRUE(out.stream.options().allow_binary_data);
    // The pattern's two bytes, CC 02, follow the ASCII viewport directly, which shows that binary
    // output is on again.
    ASSERT_EQ(WT_Line_Pattern(2).serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "(Viewport 'a b' \r\n   (Contour 1 2 0,0 1,2) )\xCC\x02");
    // A failing write restores it too.
    WT_Viewport bad(WT_Stream_String("x"), contours({2}));
    // The contour has the same shape as the one written above, so the rotation alone makes this
    // write fail.
    out.stream.options().apply_transform = true;
    out.stream.options().transform.rotation = 45;
    EXPECT_NE(bad.serialize(out.stream), OK);
    EXPECT_TRUE(out.stream.options().allow_binary_data);
}

TEST(Viewports, UnitsEqualToTheCurrentOnesAreNotWrittenAgain)
{
    Y2DWriter out(601, false);
    WT_Viewport viewport(WT_Stream_String("v"), contours({1}));
    viewport.set_units(units("mm"));
    ASSERT_EQ(viewport.sync(out.stream), OK);
    std::string first = out.written();
    EXPECT_NE(first.find("(Units mm"), std::string::npos);
    WT_Viewport other(WT_Stream_String("w"), contours({1}));
    other.set_units(units("mm"));
    ASSERT_EQ(other.sync(out.stream), OK);
    // The writer's text accumulates; cutting off the first viewport leaves what the second sync
    // added.
    std::string second = out.written().substr(first.size());
    EXPECT_EQ(second, "\r\n(Viewport w \r\n   (Contour 1 1 0,0) )");
}

TEST(Viewports, OptionsAndEmbeddedOpcodes)
{
    // The unknown option Later, with its nested parentheses, is passed over and Units behind it is
    // still read; a Color opcode inside a viewport fails the read.
    Y2DReader in(601,
                 "(Viewport v (Contour 1 1 5,5) (Later (x)) (Units in ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1))))"
                 "(Viewport v (Color 1,2,3,4))(EndOfKVX)",
                 1);
    WT_Viewport read;
    ASSERT_EQ(in.read(read), OK);
    EXPECT_EQ(read.options_set(), WT_Viewport::Units_Bit);
    EXPECT_TRUE(read.units_option().units().units_name() == WT_Stream_String("in"));
    ASSERT_NE(read.contour(), nullptr);
    EXPECT_EQ(read.contour()->points()[0], WT_Point(5, 5));
    EXPECT_EQ(in.read(read), WT_Result::Corrupt_Data);
}

TEST(Viewports, IdentitiesTellReadViewportsApart)
{
    Y2DReader in(601, "(Viewport v (Contour 1 1 5,5))(Viewport v (Contour 1 1 6,6))(EndOfKVX)");
    WT_Viewport first;
    WT_Viewport second;
    ASSERT_EQ(in.read(first), OK);
    ASSERT_EQ(in.read(second), OK);
    EXPECT_NE(first.identity(), second.identity());
    EXPECT_FALSE(first == second);
    WT_Viewport copy(first);
    EXPECT_TRUE(copy == first);

    // Viewports made by a program have no identity: they compare by value,
    // so that a new one is written.
    WT_Viewport a(WT_Stream_String("a"), contours({3}));
    WT_Viewport b(WT_Stream_String("b"), contours({3}));
    EXPECT_FALSE(a == b);
    Y2DWriter out(601, true);
    ASSERT_EQ(a.sync(out.stream), OK);
    EXPECT_FALSE(out.written().empty());
}

TEST(Viewports, AssignmentTakesUnitsOnlyWhenTheyAreSet)
{
    WT_Viewport target;
    target.set_units(units("mm"));
    // The temporary has no units, so the target takes its name and contour but keeps mm.
    target = WT_Viewport(WT_Stream_String("n"), contours({2}));
    EXPECT_TRUE(target.units_option().units().units_name() == WT_Stream_String("mm"));
    EXPECT_TRUE(target.name() == WT_Stream_String("n"));
    WT_Viewport with_units;
    with_units.set_units(units("ft"));
    target = with_units;
    EXPECT_TRUE(target.units_option().units().units_name() == WT_Stream_String("ft"));
    // Unlike missing units, a missing contour is assigned: it replaces the two points taken
    // before.
    EXPECT_EQ(target.contour(), nullptr);
}

} // namespace
