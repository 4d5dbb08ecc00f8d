/*
 * Checks how layers and contour sets are written, read back and kept in memory. The layer tests
 * follow a name from its first use, through the stream's layer list, to later switches by number
 * alone. The contour tests cover the choice between binary and ASCII forms, limits on counts,
 * assignment from a set's own arrays, transforms and the attributes written first. Expected output
 * is spelled out byte by byte, and reading starts from those same bytes.
 */
#include "RoundTrip.h"

#include "y2d/drawables/Contour.h"
#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

// The size is passed explicitly because a string built from the pointer alone would stop at the
// first zero byte.
std::string bytes(const char* text, size_t size)
{
    return std::string(text, size);
}

TEST(Layers, NamedOnceThenReferredToByNumber)
{
    Y2DWriter out(601, true);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    // Setting the desired layer writes nothing by itself; sync puts the change on the stream.
    desired.layer() = WT_Layer(3, WT_Stream_String("Walls"));
    ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::Layer_Bit), OK);
    desired.layer() = WT_Layer(300, WT_Stream_String("Roof"));
    ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::Layer_Bit), OK);
    desired.layer() = WT_Layer(3, WT_Stream_String("Walls"));
    ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::Layer_Bit), OK);
    desired.layer() = WT_Layer(300, WT_Stream_String("Roof"));
    ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::Layer_Bit), OK);
    // The first use of a layer writes number and name, later ones a binary number. Layer 3 fits
    // the byte after 0xAC. For 300 that byte is 0 and a 16-bit value follows, low byte first,
    // holding 300 - 256 = 44, or 0x2C.
    std::string expected = "(Layer 3 Walls)(Layer 300 Roof)" + bytes("\xAC\x03\xAC\x00\x2C\x00", 6);
    EXPECT_EQ(out.written(), expected);

    // Read back, a switch by number alone takes the name defined before.
    Y2DReader in(601, expected + "(EndOfKVX)", 1);
    const char* names[] = {"Walls", "Roof", "Walls", "Roof"};
    int32_t numbers[] = {3, 300, 3, 300};
    for (int i = 0; i < 4; ++i) {
        WT_Layer layer;
        ASSERT_EQ(in.read(layer), OK);
        // Processing makes the layer current in the stream's rendition, where the checks look. It
        // has to happen for the two named layers before the switches by number, which carry no
        // name of their own.
        ASSERT_EQ(layer.process(in.stream), OK);
        EXPECT_EQ(in.stream.rendition().layer().layer_num(), numbers[i]);
        EXPECT_TRUE(in.stream.rendition().layer().layer_name() == WT_Stream_String(names[i])) << i;
    }
}

TEST(Layers, NumbersTheCountFormCannotHoldKeepTheASCIIForm)
{
    Y2DWriter out(601, true);
    // A count byte of 0 announces the longer form, whose values start at 256, so layer 0 cannot be
    // expressed in binary. The second write still drops the name, as it has been given once.
    WT_Layer zero(0, WT_Stream_String("Base"));
    ASSERT_EQ(zero.serialize(out.stream), OK);
    ASSERT_EQ(zero.serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "(Layer 0 Base)(Layer 0 )");
    Y2DWriter ascii(601, false);
    // An empty name is written as '' the first time, which tells a definition apart from the bare
    // reference that follows.
    WT_Layer layer(7, WT_Stream_String(""));
    ASSERT_EQ(layer.serialize(ascii.stream), OK);
    ASSERT_EQ(layer.serialize(ascii.stream), OK);
    EXPECT_EQ(ascii.written(), "\r\n(Layer 7 '')\r\n(Layer 7 )");
}

TEST(Layers, EqualityTakesTheIncarnation)
{
    // The same layer number read twice gives two layers that are not equal, because their
    // incarnations differ. A copy takes the incarnation along and does compare equal.
    Y2DReader in(601, bytes("\xAC\x05\xAC\x05", 4) + "(EndOfKVX)");
    WT_Layer first;
    WT_Layer second;
    ASSERT_EQ(in.read(first), OK);
    ASSERT_EQ(in.read(second), OK);
    EXPECT_EQ(first.layer_num(), second.layer_num());
    EXPECT_FALSE(first == second);
    WT_Layer copy(first);
    EXPECT_TRUE(copy == first);
    EXPECT_TRUE(copy.flag());
    Y2DReader wrong(601, "x");
    EXPECT_EQ(wrong.read(first), WT_Result::Wrong_Opcode_Form);
}

TEST(Layers, TheListKeepsOneEntryANumber)
{
    WT_Stream stream;
    // Numbers 0 to 9 are added 100 times over, named "first" in the opening ten rounds and "later"
    // after that. A repeated number must replace the earlier name without adding an entry, so ten
    // remain.
    for (int i = 0; i < 1000; ++i)
        stream.layer_list().add_layer(WT_Layer(i % 10, WT_Stream_String(i < 10 ? "first" : "later")));
    int entries = 0;
    for (WT_Item* item = stream.layer_list().head(); item; item = item->next())
        ++entries;
    EXPECT_EQ(entries, 10);
    EXPECT_TRUE(stream.layer_list().find_layer_from_index(4)->layer_name() == WT_Stream_String("later"));
    stream.layer_list().remove_all();
    EXPECT_EQ(stream.layer_list().find_layer_from_index(4), nullptr);
}

// Without counts the points form a single contour. The set is told to copy, since the vectors
// passed in end with this call.
WT_Contour contourOf(std::vector<WT_Point> points, std::vector<int32_t> counts = {})
{
    if (counts.empty())
        counts.push_back(int32_t(points.size()));
    return WT_Contour(int32_t(counts.size()), counts.data(), int32_t(points.size()), points.data(), true);
}

TEST(Contours, BinaryFormsFollowTheDifferences)
{
    // Differences start from the current point, (0,0) on a new stream, so (1,2), (-3,4) is stored
    // as 1, 2, -4, 2. An origin costs 9 bytes and saves 4 a point: for two far points that would
    // be 20 bytes against 19 in the 32-bit form, for three it is 24 against 27.
    struct Case {
        std::vector<WT_Point> points;
        std::string bytes;
    } cases[] = {
        // Near points: 16-bit differences.
        {{WT_Point(1, 2), WT_Point(-3, 4)}, bytes("\x0B\x01\x02\x01\x00\x02\x00\xFC\xFF\x02\x00", 11)},
        // A far first point with two points: the 32-bit form.
        {{WT_Point(100000, 0), WT_Point(100001, 1)},
         bytes("k\x01\x02\xA0\x86\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00", 19)},
        // With three or more, an origin brings the start near.
        {{WT_Point(100000, 0), WT_Point(100001, 1), WT_Point(100002, 2)},
         bytes("O\xA0\x86\x01\x00\x00\x00\x00\x00\x0B\x01\x03\0\0\0\0\x01\0\x01\0\x01\0\x01\0", 24)},
    };
    for (const Case& c : cases) {
        WT_Contour contour = contourOf(c.points);
        Y2DWriter out(601, true);
        ASSERT_EQ(contour.serialize(out.stream), OK);
        EXPECT_EQ(out.written(), c.bytes);
        EXPECT_EQ(out.stream.current_point(), c.points.back());
        // Writing again writes the same: the set itself is unchanged.
        out.stream.set_current_point(WT_Point(0, 0));
        // The current point has just been put back to (0,0). Left at the last point, it would
        // change the first difference and with it the bytes.
        size_t before = out.file.data.size();
        ASSERT_EQ(contour.serialize(out.stream), OK);
        EXPECT_EQ(out.file.data.substr(before), c.bytes);

        Y2DReader in(601, c.bytes + "(EndOfKVX)", 1);
        if (c.bytes[0] == 'O') {
            // The origin is an opcode of its own, ahead of the contour's, so it is read by hand.
            // Its point must become the current one, or the differences that follow would add up
            // from (0,0).
            ASSERT_EQ(in.opcode.get_opcode(in.stream), OK);
            WT_Point origin;
            ASSERT_EQ(y2dUntilDone([&] { return in.stream.read_points(1, &origin); }), OK);
            in.stream.set_current_point(origin);
        }
        WT_Contour back;
        ASSERT_EQ(in.read(back), OK);
        // Equality of contour sets goes by their contents, unlike that of layers: the incarnations
        // differ and the sets still compare equal.
        EXPECT_TRUE(back == contour);
        EXPECT_NE(back.incarnation(), contour.incarnation());
    }
}

TEST(Contours, ASCIIFormAndRoundTrips)
{
    // In the text the number of contours comes first, then the points in each one, then the points
    // themselves.
    WT_Contour two = contourOf({WT_Point(1, 2), WT_Point(3, 4), WT_Point(5, 6)}, {2, 1});
    std::string written;
    WT_Contour back = y2dRoundTrip(two, 601, false, &written);
    EXPECT_EQ(written, "\r\n   (Contour 2 2 1 1,2 3,4 5,6)");
    EXPECT_TRUE(back == two);
    EXPECT_TRUE(y2dRoundTrip(two, 601, true) == two);
    // An empty contour has no binary count: the ASCII form serves.
    WT_Contour hollow = contourOf({WT_Point(7, 8)}, {0, 1});
    back = y2dRoundTrip(hollow, 601, true, &written);
    EXPECT_EQ(written, "(Contour 2 0 1 7,8)");
    EXPECT_TRUE(back == hollow);
}

TEST(Contours, CountsAreCheckedAndCapped)
{
    // The largest count the binary form can express is 65535 + 256 = 65791, and the 70000 points
    // are cut to that, with the counts reduced to match the total.
    std::vector<WT_Point> many(70000, WT_Point(1, 1));
    int32_t counts[2] = {60000, 10000};
    WT_Contour capped(2, counts, 70000, many.data(), false);
    EXPECT_EQ(capped.total_points(), 65791);
    ASSERT_EQ(capped.contours(), 2);
    EXPECT_EQ(capped.counts()[0] + capped.counts()[1], 65791);
    // Counts that claim more than there are points are cut to them.
    int32_t claim[3] = {2, 5, 9};
    // The first two claims, 2 and 5, already exceed the 4 points, so nothing is left for the third
    // contour and it is dropped.
    WT_Contour cut(3, claim, 4, many.data(), false);
    EXPECT_EQ(cut.contours(), 2);
    EXPECT_EQ(cut.total_points(), 4);
    int32_t negative[1] = {-1};
    WT_Contour set;
    EXPECT_EQ(set.set(-1, 1, negative, 0, nullptr, true), WT_Result::Internal_Error);

    // The third text adds up past the 32-bit range, so the sum has to be checked without wrapping
    // round. The first binary entry claims 60256 + 10256 = 70512 points, and the second 65791 + 1,
    // one more than the limit.
    const std::string corrupt[] = {
        "(Contour -1)",
        "(Contour 1 -5)",
        "(Contour 2 2147483647 2 0,0)",
        "(Contour 2 40000 30000 0,0)",
        "(Contour 65792 1)",
        bytes("k\x02\x00\x60\xEA\x00\x10\x27", 8),
        bytes("\x0B\x02\x00\xFF\xFF\x01", 6),
    };
    for (const std::string& text : corrupt) {
        Y2DReader in(601, text + "(EndOfKVX)");
        WT_Contour contour;
        EXPECT_EQ(in.read(contour), WT_Result::Corrupt_Data) << text;
        // A refused read must leave an empty set, not one with counts but no points behind them.
        EXPECT_EQ(contour.contours(), 0);
        EXPECT_EQ(contour.total_points(), 0);
    }
}

TEST(Contours, SetFromItsOwnArraysKeepsTheirContours)
{
    const std::vector<WT_Point> points = {{0, 0}, {4, 0}, {4, 4}, {9, 9}, {9, 12}, {12, 9}, {20, 20}};
    const std::vector<int32_t> counts = {3, 4};
    for (bool copy : {true, false}) {
        // The sources below lie in the set's own storage, so the old arrays must not be given up
        // before their contents have been taken over. That holds for either value of copy.
        WT_Contour set(2, counts.data(), int32_t(points.size()), points.data(), true);
        // Whole, and the second contour alone.
        ASSERT_EQ(set.set(5, set.contours(), set.counts(), set.total_points(), set.points(), copy), OK);
        EXPECT_EQ(std::vector<WT_Point>(set.points(), set.points() + set.total_points()), points) << copy;
        EXPECT_EQ(std::vector<int32_t>(set.counts(), set.counts() + set.contours()), counts) << copy;
        // The second contour's 4 points start after the 3 of the first, hence the offsets 1 and 3.
        ASSERT_EQ(set.set(6, 1, set.counts() + 1, 4, set.points() + 3, copy), OK);
        EXPECT_EQ(std::vector<WT_Point>(set.points(), set.points() + set.total_points()),
                  std::vector<WT_Point>(points.begin() + 3, points.end()))
            << copy;
        ASSERT_EQ(set.contours(), 1);
        EXPECT_EQ(set.counts()[0], 4) << copy;
    }
}

TEST(Contours, ATransformedStreamTransformsOnce)
{
    WT_Contour contour = contourOf({WT_Point(1, 1), WT_Point(2, 3)});
    Y2DWriter out(601, false);
    // Scaling comes before translation: (1,1) goes to 2 * 1 + 10 = 12 and 1 + 20 = 21. The set
    // keeps its own points, so a later write would not transform them twice.
    out.stream.options().apply_transform = true;
    out.stream.options().transform.translate = WT_Point(10, 20);
    out.stream.options().transform.x_scale = 2;
    ASSERT_EQ(contour.serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "\r\n   (Contour 1 2 12,21 14,23)");
    EXPECT_EQ(contour.points()[0], WT_Point(1, 1));
    // A turn of 33 degrees is not a quarter turn, and the write has to report an error for it.
    out.stream.options().transform.rotation = 33;
    EXPECT_EQ(contour.serialize(out.stream), WT_Result::Internal_Error);
}

TEST(Contours, AContourSetSyncsWhatItDependsOn)
{
    Y2DWriter out(601, true);
    // Contours depend on the line weight, so its 5 bytes come out before the contour's 7. The font
    // has no bearing on them: it stays marked as changed and is not written.
    out.stream.desired_rendition().line_weight() = WT_Line_Weight(9);
    out.stream.desired_rendition().font().height().set(99);
    ASSERT_EQ(contourOf({WT_Point(0, 0)}).serialize(out.stream), OK);
    EXPECT_EQ(out.written(), bytes("\x17\x09\0\0\0\x0B\x01\x01\0\0\0\0", 12));
    EXPECT_NE(out.stream.desired_rendition().changed_mask() & WT_Attribute_State::Font_Bit, 0u);
}

} // namespace
