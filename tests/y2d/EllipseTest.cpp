/*
 * Checks how ellipses are written to and read from a y2d stream, in binary and in ASCII. The tests
 * send a shape through the written helper, compare the exact bytes, then hand those bytes to
 * read_one, which lets the factory build the object again. Both helpers start from the same
 * current point, which the binary coordinates depend on. Other cases work on a stream directly to
 * look at fill switches, rotation, skipping and bounds. Angles count 65536 units to a full turn,
 * so 16384 is a quarter.
 */
#include "DrawableFactory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const WT_Result OK = WT_Result::Success;

std::string written(const WT_Ellipse& ellipse, bool binary, int32_t version = 601)
{
    Y2DWriter out(version, binary);
    // The point is off the origin so that relative coordinates show in the bytes: a centre at x 0
    // is written as 0 - (-50) = 50.
    out.stream.set_current_point(WT_Point(-50, 0));
    // Outline ellipses go without a fill switch on a fresh stream.
    EXPECT_EQ(ellipse.serialize(out.stream), OK);
    return out.written();
}

// Reads one ellipse, as the factory makes it for the fill given.
std::unique_ptr<WT_Ellipse> read_one(const std::string& data, int32_t version = 601, bool fill = false,
                                     WT_Result* outcome = nullptr)
{
    // The end marker follows the ellipse so that the reader has a next opcode to stop at.
    Y2DReader in(version, data + "(EndOfKVX)", 1);
    // Must match the point used in written, or relative centres resolve elsewhere: -50 + 50 gives
    // back 0.
    in.stream.set_current_point(WT_Point(-50, 0));
    // The opcode doesn't say whether the ellipse is filled. The factory takes that from the
    // rendition, so it has to be set before the object is made.
    in.stream.rendition().fill() = WT_Fill(fill);
    WT_Result result;
    std::unique_ptr<WT_Object> object = y2dReadObject(in, result);
    // Stored ahead of the null check, so a caller expecting a failure still gets its result.
    if (outcome)
        *outcome = result;
    if (!object)
        return nullptr;
    // Ownership moves to the returned pointer. The cast isn't checked at run time, so data must
    // begin with an ellipse opcode.
    return std::unique_ptr<WT_Ellipse>(static_cast<WT_Ellipse*>(object.release()));
}

// Compares the geometry field by field and prints the stream data when one differs. The filled or
// outline kind is not compared.
void expect_same(const WT_Ellipse& a, const WT_Ellipse& b, const std::string& data)
{
    EXPECT_EQ(a.position(), b.position()) << data;
    EXPECT_EQ(a.major(), b.major()) << data;
    EXPECT_EQ(a.minor(), b.minor()) << data;
    EXPECT_EQ(a.start(), b.start()) << data;
    EXPECT_EQ(a.end(), b.end()) << data;
    EXPECT_EQ(a.tilt(), b.tilt()) << data;
}

TEST(Ellipses, CirclesTakeTheSixteenBitFormWhenTheyFit)
{
    WT_Outline_Ellipse small(WT_Point(0, 0), 100, 100, 0, 0, 0);
    // After the opcode come the x offset 50, the y offset 0 and the radius 100, two bytes each
    // with the low byte first.
    EXPECT_EQ(written(small, true), y2dBytes({0x12, 50, 0, 0, 0, 100, 0}));
    WT_Outline_Ellipse large(WT_Point(0, 0), 40000, 40000, 0, 0, 0);
    // 40000 is 0x9C40, written low byte first in four bytes. It would fit sixteen unsigned bits,
    // yet the long form is expected.
    EXPECT_EQ(written(large, true), y2dBytes({'r', 50, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x9C, 0, 0}));
    // The short radius is read unsigned: a negative one keeps the long form.
    WT_Outline_Ellipse negative(WT_Point(0, 0), -5, -5, 0, 0, 0);
    EXPECT_EQ(written(negative, true)[0], 'r');
    EXPECT_EQ(read_one(written(negative, true))->major(), -5);
}

TEST(Ellipses, AFullCircleReadIsAnArcInBinaryAndACircleInASCII)
{
    // This opcode carries no angles, so the reader supplies them: 0 to 0x10000 for version 601.
    std::unique_ptr<WT_Ellipse> circle = read_one(y2dBytes({'r', 50, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}));
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->position(), WT_Point(0, 0));
    EXPECT_EQ(circle->start(), 0);
    EXPECT_EQ(circle->end(), 0x10000u);
    std::string data = written(*circle, true);
    // An end of 0x10000 selects the arc opcode, unlike the end of 0 in the test above. Its
    // sixteen-bit field can only hold 0, which the reader turns back into 0x10000.
    EXPECT_EQ(data, y2dBytes({0x92, 50, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}));
    expect_same(*read_one(data), *circle, data);
    // ASCII coordinates are absolute: the centre stays 0,0 although the current point is at -50.
    EXPECT_EQ(written(*circle, false), "\r\n   R 0,0 9");
}

TEST(Ellipses, ArcAnglesAreCompletedByTheVersionOfTheStream)
{
    std::unique_ptr<WT_Ellipse> arc = read_one("(Circle 0,0 10 16384,0)");
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->start(), 16384);
    // An end angle of 0 after a start of 16384 is taken as one full turn, 65536.
    EXPECT_EQ(arc->end(), 65536u);

    // Version 30 leaves the end of a plain circle at 0, while 601 completes it to a full turn.
    EXPECT_EQ(read_one("R 1,1 5", 30)->end(), 0u);
    EXPECT_EQ(read_one("R 1,1 5", 601)->end(), 0x10000u);
    // The oldest streams hold the last angle of an arc.
    EXPECT_EQ(read_one("(Circle 0,0 10 0,100)", 30)->end(), 101u);

    WT_Result result = OK;
    // Angles below 0 are refused, and so is a tilt of 65536, one more than the 65535 that the
    // round trip test accepts.
    read_one("(Circle 0,0 10 -1,100)", 601, false, &result);
    EXPECT_EQ(result, WT_Result::Corrupt_Data);
    read_one("(Ellipse 0,0 10,5 0,100 65536)", 601, false, &result);
    EXPECT_EQ(result, WT_Result::Corrupt_Data);
}

TEST(Ellipses, TheFillIsSwitchedToTheKind)
{
    WT_Filled_Ellipse filled(WT_Point(0, 0), 10, 10);
    Y2DWriter out(601, true);
    ASSERT_EQ(filled.serialize(out.stream), OK);
    EXPECT_EQ(out.written()[0], 'F');
    WT_Outline_Ellipse outline(WT_Point(0, 0), 10, 10);
    ASSERT_EQ(outline.serialize(out.stream), OK);
    // Index 18 follows one byte for F and seventeen for the filled ellipse.
    EXPECT_EQ(out.written()[18], 'f');
    // The substring leaves out both fill switches, so the fill has to come from the argument.
    // Without it the factory would make an outline ellipse.
    std::unique_ptr<WT_Ellipse> back = read_one(out.written().substr(1, 17), 601, true);
    EXPECT_EQ(back->object_id(), WT_Filled_Ellipse::Object_Id);
}

TEST(Ellipses, TheTiltTurnsWithTheStreamRotation)
{
    WT_Outline_Ellipse ellipse(WT_Point(0, 0), 20, 10, 0, 0x10000, 16384);
    Y2DWriter out(601, true);
    out.stream.options().apply_transform = true;
    out.stream.options().transform.rotation = 90;
    ASSERT_EQ(ellipse.serialize(out.stream), OK);
    std::string data = out.written();
    ASSERT_EQ(data.size(), 23u);
    // The tilt is the last two bytes: 16384 plus a quarter turn of 16384 is 32768, or 0x8000. The
    // ellipse itself keeps its old tilt.
    EXPECT_EQ(data.substr(21), y2dBytes({0x00, 0x80}));
    EXPECT_EQ(ellipse.tilt(), 16384);
    out.stream.options().transform.rotation = 30;
    // A rotation of 30 degrees is refused before anything is written, so the size stays at 23.
    EXPECT_EQ(ellipse.serialize(out.stream), WT_Result::Internal_Error);
    EXPECT_EQ(out.written().size(), 23u);
}

TEST(Ellipses, EveryShapeReadsBackInBothForms)
{
    // The shapes cover a plain circle, a centre beyond sixteen bits, an untilted ellipse, a tilted
    // arc, and an arc running past a full turn. In the last one 70000 leaves 4464 in a sixteen-bit
    // field, and the reader has to add the turn back.
    WT_Outline_Ellipse shapes[] = {
        {WT_Point(7, -8), 100, 100, 0, 0x10000, 0},
        {WT_Point(70000, 8), 100, 100, 100, 30000, 0},
        {WT_Point(7, 8), 100, 60, 0, 0x10000, 0},
        {WT_Point(7, 8), 100, 60, 200, 1000, 300},
        {WT_Point(-7, 8), 100, 60, 60000, 70000, 65535},
    };
    for (const WT_Outline_Ellipse& shape : shapes) {
        for (bool binary : {true, false}) {
            std::string data = written(shape, binary);
            std::unique_ptr<WT_Ellipse> back = read_one(data);
            ASSERT_TRUE(back) << data;
            expect_same(*back, shape, data);
        }
    }
}

TEST(Ellipses, SkippingLeavesTheStreamAtTheNextOpcode)
{
    for (const std::string& data :
         {y2dBytes({0x12, 1, 0, 1, 0, 1, 0}), "r" + std::string(12, '\1'), std::string("\x92") + std::string(16, '\1'),
          "e" + std::string(22, '\1'), std::string("R 1,1 5"), std::string("E 1,1 5,5"),
          std::string("(Circle 0,0 10 16384,0)"), std::string("(Ellipse 0,0 10,5 0,100 7)")}) {
        Y2DReader in(601, data + "(EndOfKVX)", 1);
        ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
        WT_Outline_Ellipse ellipse;
        // Skipping relies on the opcode just read to know which form follows. One byte too few or
        // too many would spoil the next token.
        ASSERT_EQ(y2dUntilDone([&] { return ellipse.skip_operand(in.opcode, in.stream); }), OK) << data;
        ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
        EXPECT_TRUE(in.opcode.token_is("(EndOfKVX")) << data;
    }
}

TEST(Ellipses, BoundsHoldTheArcOnly)
{
    WT_Outline_Ellipse quarter(WT_Point(0, 0), 10, 10, 0, 16384, 0);
    // The upper corner lies one past the radius, so 10 gives 11, and the lower corner stays at the
    // centre because the quarter doesn't reach beyond it.
    EXPECT_EQ(quarter.bounds(nullptr), WT_Box(WT_Point(0, 0), WT_Point(11, 11)));
    WT_Outline_Ellipse whole(WT_Point(100, 100), 20, 10, 0, 0x10000, 0);
    EXPECT_EQ(whole.bounds(nullptr), WT_Box(WT_Point(80, 90), WT_Point(121, 111)));
    // The lower half of a circle.
    WT_Outline_Ellipse lower(WT_Point(0, 0), 10, 10, 32768, 65536, 0);
    EXPECT_EQ(lower.bounds(nullptr), WT_Box(WT_Point(-9, -10), WT_Point(11, 1)));
}

} // namespace
