/*
 * Checks the written and read forms of line patterns, dash patterns and line styles, and their
 * effect on the stream's renditions. Text to be read mostly goes through readBoth, while written
 * text comes from y2dWrittenBy or from a Y2DWriter, whose output grows with the objects serialized
 * to it. Reading alone fills the object; a test that looks at a reader's current rendition calls
 * process after read. Serializing also consults the desired rendition, so some tests change that
 * first to see what goes out ahead of the object.
 */
#include "AttributeForms.h"
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

// Reads one object of the kind from the operand text, whole and one byte a
// call; both must end alike.
template <typename Kind>
WT_Result readBoth(const std::string& text, Kind& object, int32_t version = 601)
{
    // The closing (EndOfKVX) puts more input after the object, so its last byte is not also the
    // end of the data.
    Y2DReader pieces(version, text + "(EndOfKVX)", 1);
    Kind other;
    WT_Result piecewise = pieces.read(other);
    Y2DReader whole(version, text + "(EndOfKVX)");
    WT_Result result = whole.read(object);
    EXPECT_EQ(result, piecewise) << text;
    // Objects are compared only after a success; a refused read may leave the two different. The
    // piecewise read starts from a fresh Kind but the caller's object may be reused, so equality
    // also demands that a read replaces old contents.
    EXPECT_TRUE(result != OK || other == object) << text;
    return result;
}

TEST(LinePatterns, FormsAndNames)
{
    // Binary output is 0xCC and a count byte holding the id: 2 for Dashed, and 35 as hex 23.
    EXPECT_EQ(y2dWrittenBy(WT_Line_Pattern(WT_Line_Pattern::Dashed), 601, true), "\xCC\x02");
    EXPECT_EQ(y2dWrittenBy(WT_Line_Pattern(WT_Line_Pattern::Dashed), 601, false), "\r\n(LinePattern Dashed)");
    EXPECT_EQ(y2dWrittenBy(WT_Line_Pattern(35), 601, true), "\xCC\x23");
    // The count coding has no 0: the empty name serves in binary output too.
    EXPECT_EQ(y2dWrittenBy(WT_Line_Pattern(0), 601, true), "(LinePattern '')");

    // An unknown name is no error: Bogus reads as 1, the same id as Solid. The lower-case solid
    // row therefore cannot tell a matched name from that fallback, but center giving 16 can.
    struct Case {
        const char* text;
        int32_t id;
    } cases[] = {
        {"(LinePattern Solid)", 1},     {"(LinePattern ----)", 1},
        {"(LinePattern Bogus)", 1},     {"(LinePattern '- -')", 2},
        {"(LinePattern center)", 16},   {"(LinePattern 'ISO_Dot')", 23},
        {"(LinePattern '')", 0},        {"(LinePattern Decorated_Square_Fence )", 35},
        {"(LinePattern solid)", 1},     {"\xCC\x05", 5},
    };
    for (const Case& test : cases) {
        // The pattern starts at 9, an id that no case expects, so a read that left it untouched
        // would fail.
        WT_Line_Pattern pattern(9);
        ASSERT_EQ(readBoth(test.text, pattern), OK) << test.text;
        EXPECT_EQ(pattern.pattern_id(), test.id) << test.text;
    }
}

TEST(LinePatterns, IdsBeyondTheTableAreRefused)
{
    WT_Line_Pattern pattern;
    // A count of 36, and the long form 0, 0, 0 (256).
    EXPECT_EQ(readBoth(y2dBytes("\xCC\x24", 2), pattern), WT_Result::Corrupt_Data);
    // The length is given because the literal holds zero bytes, and a string built from it without
    // one would stop at the first.
    EXPECT_EQ(readBoth(y2dBytes("\xCC\x00\x00\x00", 4), pattern), WT_Result::Corrupt_Data);
    EXPECT_EQ(readBoth("F", pattern), WT_Result::Corrupt_Data);
    // The ids -1 and 36 lie just outside 0 to 35. The refusal must come before any output, or the
    // stream would hold part of an opcode.
    for (int32_t id : {-1, 36, 300}) {
        Y2DWriter out(601, false);
        EXPECT_EQ(WT_Line_Pattern(id).serialize(out.stream), WT_Result::Internal_Error) << id;
        EXPECT_EQ(out.written(), "");
    }
}

TEST(LinePatterns, PatternsButSolidWriteTheLineStyleFirst)
{
    for (int32_t id : {1, 2}) {
        Y2DWriter out(601, true);
        // The join is set only in the desired rendition, so any LineStyle in the output was pulled
        // out by the pattern. Id 1 leaves it pending; id 2 sends it first.
        out.stream.desired_rendition().line_style().set<WT_Line_Join_Kind>(WT_Line_Style::Bevel_Join);
        ASSERT_EQ(WT_Line_Pattern(id).serialize(out.stream), OK);
        EXPECT_EQ(out.written(), id == 1 ? std::string("\xCC\x01") : "(LineStyle (LineJoin bevel))\xCC\x02") << id;
    }
}

TEST(LinePatterns, ReadingOneEndsTheDashPattern)
{
    WT_Dash_Pattern dash;
    Y2DReader again(601, "(DashPattern 4 10,5)(LinePattern Dotted)(EndOfKVX)");
    ASSERT_EQ(again.read(dash), OK);
    ASSERT_EQ(dash.process(again.stream), OK);
    EXPECT_EQ(again.stream.rendition().dash_pattern().dash_id(), 4);
    WT_Line_Pattern pattern;
    ASSERT_EQ(again.read(pattern), OK);
    ASSERT_EQ(pattern.process(again.stream), OK);
    // Processing the line pattern takes the current dash pattern from id 4 back to No_Pattern and
    // drops its values 10 and 5, so the two do not stay in force together.
    EXPECT_EQ(again.stream.rendition().dash_pattern().dash_id(), WT_Dash_Pattern::No_Pattern);
    EXPECT_TRUE(again.stream.rendition().dash_pattern().values().empty());
    EXPECT_EQ(again.stream.rendition().line_pattern().pattern_id(), 3);
}

TEST(DashPatterns, FormsSixValuesToALine)
{
    // With no values, the id is followed directly by the closing parenthesis, with no space or
    // empty list.
    EXPECT_EQ(y2dWrittenBy(WT_Dash_Pattern(7, 0, nullptr), 601, true), "(DashPattern 7)");
    std::vector<int16_t> values(14);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t(i + 1);
    // Fourteen values break as 6, 6 and 2, and a full line keeps its comma at the end. Text output
    // puts a line break before each tab; binary output below keeps only the tabs.
    EXPECT_EQ(y2dWrittenBy(WT_Dash_Pattern(7, 14, values.data()), 601, false),
              "\r\n(DashPattern 7 \r\n\t1,2,3,4,5,6,\r\n\t7,8,9,10,11,12,\r\n\t13,14)");
    EXPECT_EQ(y2dWrittenBy(WT_Dash_Pattern(7, 14, values.data()), 601, true),
              "(DashPattern 7 \t1,2,3,4,5,6,\t7,8,9,10,11,12,\t13,14)");

    WT_Dash_Pattern read;
    ASSERT_EQ(readBoth("(DashPattern 7)", read), OK);
    EXPECT_EQ(read.dash_id(), 7);
    EXPECT_TRUE(read.values().empty());
    // A negative id and a space before the closing parenthesis are both accepted.
    ASSERT_EQ(readBoth("(DashPattern -2 5,6,7 )", read), OK);
    EXPECT_EQ(read.dash_id(), -2);
    // An odd count is read as it stands.
    EXPECT_EQ(read.values(), (std::vector<int16_t>{5, 6, 7}));
}

TEST(DashPatterns, CountsAndValuesStayWithinSixteenBits)
{
    std::string text = "(DashPattern 1 1";
    // Counting starts at 1 because the text already holds one value, so the list ends with exactly
    // Max_Values entries. The later read with one more must fail.
    for (int32_t i = 1; i < WT_Dash_Pattern::Max_Values; ++i)
        text += ",1";
    WT_Dash_Pattern read;
    ASSERT_EQ(readBoth(text + ")", read), OK);
    EXPECT_EQ(read.value_count(), WT_Dash_Pattern::Max_Values);
    EXPECT_EQ(readBoth(text + ",1)", read), WT_Result::Corrupt_Data);
    // Values must fit a signed sixteen-bit integer, -32768 to 32767. 40000 would fit only an
    // unsigned one, and -32769 is one step too low.
    EXPECT_EQ(readBoth("(DashPattern 1 5,40000)", read), WT_Result::Corrupt_Data);
    EXPECT_EQ(readBoth("(DashPattern 1 5,-32769)", read), WT_Result::Corrupt_Data);

    // Two above the limit, not one, gives the count the same parity as Max_Values, which is
    // accepted below, so only its size can cause the throw.
    std::vector<int16_t> values(size_t(WT_Dash_Pattern::Max_Values) + 2, 1);
    WT_Dash_Pattern pattern;
    // Unlike the reader, set refuses an odd count, and it reports this by throwing a WT_Result
    // instead of returning one.
    EXPECT_THROW(pattern.set(1, 3, values.data()), WT_Result);
    EXPECT_THROW(pattern.set(1, -2, values.data()), WT_Result);
    EXPECT_THROW(pattern.set(1, int32_t(values.size()), values.data()), WT_Result);
    pattern.set(1, WT_Dash_Pattern::Max_Values, values.data());
    // A pattern read with an odd count still goes into a rendition.
    ASSERT_EQ(readBoth("(DashPattern 1 5,6,7)", read), OK);
    pattern = read;
    EXPECT_EQ(pattern.value_count(), 3);
    pattern.set(9);
    EXPECT_EQ(pattern.dash_id(), 9);
    EXPECT_TRUE(pattern.values().empty());
}

TEST(LineStyles, OnlyOptionsThatDifferAreWritten)
{
    WT_Line_Style style;
    style.set<WT_Line_Join_Kind>(WT_Line_Style::Miter_Join);
    style.set<WT_Miter_Length_Kind>(6);
    // Both equal the defaults of the current style.
    EXPECT_EQ(y2dWrittenBy(style, 601, false), "");
    style.set<WT_Dash_End_Cap_Kind>(WT_Line_Style::Round_Cap);
    style.set<WT_Pattern_Scale_Kind>(0.5);
    // Options go out in a fixed order, not the order of the set calls: the cap was set before the
    // scale but is written after it.
    EXPECT_EQ(y2dWrittenBy(style, 601, false),
              "\r\n(LineStyle \r\n(LinePatternScale 0.5) \r\n(DashEndCap round))");

    Y2DWriter out(601, true);
    ASSERT_EQ(style.serialize(out.stream), OK);
    const WT_Line_Style& current = out.stream.rendition().line_style();
    // The current style takes over all four options, including the join and miter length that were
    // left out of the text because they matched. The sync that follows then finds no difference
    // and adds nothing.
    EXPECT_EQ(current.options_set(), style.options_set());
    EXPECT_EQ(current.value<WT_Dash_End_Cap_Kind>(), WT_Line_Style::Round_Cap);
    ASSERT_EQ(style.sync(out.stream), OK);
    EXPECT_EQ(out.written(), "(LineStyle (LinePatternScale 0.5) (DashEndCap round))");

    WT_Line_Style bad;
    bad.set<WT_Line_End_Cap_Kind>(4);
    Y2DWriter refused(601, true);
    // The value is checked before the opening of the style is written, so a refusal leaves no
    // unclosed parenthesis behind.
    EXPECT_EQ(bad.serialize(refused.stream), WT_Result::Internal_Error);
    EXPECT_EQ(refused.written(), "");
}

TEST(LineStyles, ReadingOptions)
{
    WT_Line_Style style;
    ASSERT_EQ(readBoth("(LineStyle)", style), OK);
    EXPECT_EQ(style.options_set(), 0);
    // An unknown option is skipped whole and sets no bit. The skip has to honour both nesting and
    // quotes: the parenthesis inside 'q)' must not count as a closing one.
    ASSERT_EQ(readBoth("(LineStyle (MiterAngle 70) (Later (x y) 'q)') (LineJoin diamond)  )", style), OK);
    EXPECT_EQ(style.options_set(), WT_Miter_Angle_Kind::Option_Bit | WT_Line_Join_Kind::Option_Bit);
    EXPECT_EQ(style.value<WT_Miter_Angle_Kind>(), 70);
    EXPECT_EQ(style.value<WT_Line_Join_Kind>(), WT_Line_Style::Diamond_Join);
    // When an option is repeated the last one wins, here 0 over TRUE.
    ASSERT_EQ(readBoth("(LineStyle (AdaptPatterns TRUE) (DashStartCap butt) (AdaptPatterns 0))", style), OK);
    EXPECT_FALSE(style.value<WT_Adapt_Patterns_Kind>());
    // A bare word is passed over by itself, not with the rest of the style.
    ASSERT_EQ(readBoth("(LineStyle bare (LineEndCap square))", style), OK);
    EXPECT_EQ(style.value<WT_Line_End_Cap_Kind>(), WT_Line_Style::Square_Cap);

    // 70000 does not fit sixteen bits, maybe is no truth value, and a cap is given by a word such
    // as round, not by a number.
    for (const char* bad : {"(LineStyle (MiterAngle 70000))", "(LineStyle (AdaptPatterns maybe))",
                            "(LineStyle (LineJoin Round))", "(LineStyle (DashEndCap 2))"}) {
        WT_Line_Style refused;
        EXPECT_EQ(readBoth(bad, refused), WT_Result::Corrupt_Data) << bad;
    }
}

TEST(LineStyles, ReadStylesMergeIntoTheCurrentOne)
{
    Y2DReader in(601, "(LineStyle (LineJoin bevel))(LineStyle (MiterLength 9))(EndOfKVX)");
    // Each style carries one option. If process assigned the whole style, the second pass would
    // lose the bevel join; instead the option bits are joined.
    for (int i = 0; i < 2; ++i) {
        WT_Line_Style style;
        ASSERT_EQ(in.read(style), OK);
        ASSERT_EQ(style.process(in.stream), OK);
    }
    const WT_Line_Style& current = in.stream.rendition().line_style();
    EXPECT_EQ(current.options_set(), WT_Line_Join_Kind::Option_Bit | WT_Miter_Length_Kind::Option_Bit);
    EXPECT_EQ(current.value<WT_Line_Join_Kind>(), WT_Line_Style::Bevel_Join);
    EXPECT_EQ(current.value<WT_Miter_Length_Kind>(), 9);
}

TEST(LineStyles, AChangedViewGoesBeforeTheStyleNotInsideIt)
{
    Y2DWriter out(601, true);
    // The view is still pending when the style is written. It has to go out before the style's
    // opening parenthesis, or a reader would meet it where options are expected.
    out.stream.desired_rendition().drawing_settings().view() = WT_View(WT_Box(WT_Point(0, 0), WT_Point(9, 9)));
    WT_Line_Style style;
    style.set<WT_Adapt_Patterns_Kind>(true);
    ASSERT_EQ(style.serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "(View 0,0 9,9)(LineStyle (AdaptPatterns true))");
}

} // namespace

namespace {

// A scale beyond the double range has no decimal form a reader takes: it
// is not written.
TEST(LineStyles, ScalesWithoutADecimalFormAreNotWritten)
{
    WT_Line_Style style;
    // The read accepts 1e400 although no finite double can hold it; the refusal comes only when
    // the value is written.
    ASSERT_EQ(readBoth("(LineStyle (LinePatternScale 1e400))", style), OK);
    // The largest doubles round up to an eleven-digit form past the range.
    const double largest = std::numeric_limits<double>::max();
    for (double scale : {style.value<WT_Pattern_Scale_Kind>(), -HUGE_VAL, double(NAN), largest, -largest}) {
        WT_Line_Style infinite;
        infinite.set<WT_Pattern_Scale_Kind>(scale);
        WT_Fill_Pattern fill;
        fill.set_scale(scale);
        const uint8_t bitmap[1] = {1};
        WT_User_Fill_Pattern user(1, 1, 1, 1, bitmap);
        user.set_scale(scale);
        WT_User_Hatch_Pattern hatch(1);
        hatch.add_line(1, 2, 3, 4, 0, 1, &scale);
        Y2DWriter out(601, false);
        EXPECT_EQ(infinite.serialize(out.stream), WT_Result::Internal_Error);
        EXPECT_EQ(fill.serialize(out.stream), WT_Result::Internal_Error);
        EXPECT_EQ(user.serialize(out.stream), WT_Result::Internal_Error);
        EXPECT_EQ(hatch.serialize(out.stream), WT_Result::Internal_Error);
        EXPECT_EQ(out.written(), "");
    }
    // Nor by the other writers of decimals.
    Y2DReader in(601, "(PlotInfo show 0 in 8e2525 1 1 1 1 1 ((1 0 0)(0 1 0)(0 0 1)))(EndOfKVX)");
    WT_Plot_Info plot;
    ASSERT_EQ(in.read(plot), OK);
    Y2DWriter out(601, false);
    EXPECT_EQ(plot.serialize(out.stream), WT_Result::Internal_Error);
}

// A scale keeps only its written digits; read back, it must write the
// same text again, however many digits it was first read from.
TEST(LineStyles, ScalesReadBackToTheTextTheyWereWrittenAs)
{
    // Reads a scale and writes it again in binary output, whose lack of line breaks lets the
    // prefix below match. An empty result means the writer refused it.
    auto rewritten = [](const std::string& scale) {
        WT_Line_Style style;
        EXPECT_EQ(readBoth("(LineStyle (LinePatternScale " + scale + "))", style), OK) << scale;
        Y2DWriter out(601, true);
        WT_Result result = style.serialize(out.stream);
        EXPECT_TRUE(result == OK || out.written().empty()) << scale;
        return out.written();
    };
    const std::string prefix = "(LineStyle (LinePatternScale ";
    // Eleven significant digits are kept and trailing zeros dropped: 1234567.89898... rounds to
    // 1234567.8990 and is written as 1234567.899.
    const struct {
        std::string read;
        const char* written; // null: only that it reads back alike
    } cases[] = {
        {"2." + std::string(60, '4'), "2.4444444444"},
        {"0." + std::string(60, '3'), "0.33333333333"},
        {"-1234567.898989898989898989898989898989898989898989", "-1234567.899"},
        {"1.7976931348" + std::string(40, '4') + "e308", "1.7976931348e+308"},
        // Below the smallest normal double.
        {"0.00000001e-305", nullptr},
        {"0.0000000049406564584e-315", nullptr},
        {"0.0000000" + std::string(30, '7') + "e-310", nullptr},
    };
    for (const auto& c : cases) {
        std::string first = rewritten(c.read);
        // This has to stop the test on an empty result, because the substr below throws when the
        // string is shorter than the prefix.
        ASSERT_EQ(first.rfind(prefix, 0), 0u) << c.read << ": " << first;
        // The 2 takes off the closing parentheses of the option and the style, leaving the bare
        // number.
        std::string form = first.substr(prefix.size(), first.size() - prefix.size() - 2);
        if (c.written) {
            EXPECT_EQ(form, c.written) << c.read;
        }
        EXPECT_EQ(rewritten(form), first) << c.read;
    }
    // Read as the largest double, which is not written at all.
    EXPECT_EQ(rewritten("1.797693134862315" + std::string(40, '7') + "e308"), "");
}

} // namespace
