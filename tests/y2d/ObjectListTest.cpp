/*
 * Reads and writes macros and overposts, the two groups that hold other drawables, and compares
 * the bytes and the objects inside. Nested objects are processed while their group is being read,
 * so a fill in the group decides the kind of the shapes after it. A macro gives the outside fill
 * back whenever its materialize returns, whereas an overpost leaves its own in force. Writing a
 * group first puts out drawables still held for merging and keeps those inside apart. A last test
 * covers lookups in a dash pattern list.
 */
#include "DrawableFactory.h"

#include "y2d/patterns/DashPattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

using Test_Macro = Y2DFactoryGroup<WT_Macro>;
using Test_Overpost = Y2DFactoryGroup<WT_Overpost>;

// Reads a group opcode from the bytes, one byte a call.
struct Group_Reader {
    Y2DReader in;

    explicit Group_Reader(const std::string& data) : in(601, data + "(EndOfKVX)", 1) {}

    WT_Result read(WT_Object& group)
    {
        // With one byte a call, either step may return before it is finished. It is then repeated
        // with the same opcode and group, which hold the progress made so far.
        WT_Result result = y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); });
        if (result != OK)
            return result;
        return y2dUntilDone([&] { return group.materialize(in.opcode, in.stream); });
    }
};

// The reader and its stream are gone when this returns. Tests that look at the stream afterwards
// keep a Group_Reader themselves.
WT_Result read_group(WT_Object& group, const std::string& data)
{
    Group_Reader reader(data);
    return reader.read(group);
}

TEST(Overposts, TheModeAndOptionsReadBack)
{
    // The two options differ, so a mix-up of their order would show when they are read back.
    WT_Overpost overpost(WT_Overpost::AllFit, false, true);
    WT_Point line[2] = {{0, 0}, {5, 5}};
    overpost.add(new WT_Polyline(2, line, true));
    for (bool binary : {true, false}) {
        Y2DWriter out(601, binary);
        ASSERT_EQ(overpost.serialize(out.stream), OK);
        EXPECT_NE(out.written().find("(Overpost AllFit False True ("), std::string::npos);
        Test_Overpost back;
        // Set to another mode beforehand, so that AllFit can come from the bytes alone.
        back.set_mode(WT_Overpost::FirstFit);
        ASSERT_EQ(read_group(back, out.written()), OK) << out.written();
        EXPECT_EQ(back.mode(), WT_Overpost::AllFit);
        EXPECT_FALSE(back.first_option());
        EXPECT_TRUE(back.second_option());
        ASSERT_EQ(back.count(), 1);
        EXPECT_EQ(back.object(0)->object_id(), WT_Polyline::Object_Id);
    }
    // A group is refused with an error below version 601, before anything is written.
    Y2DWriter old(600, false);
    EXPECT_EQ(overpost.serialize(old.stream), WT_Result::Not_Valid_Here);
    EXPECT_EQ(old.written(), "");
}

TEST(Overposts, AnUnknownModeWordKeepsTheModeAndTheGroupIsStillRead)
{
    Test_Overpost overpost;
    overpost.set_mode(WT_Overpost::FirstFit);
    // Neither Sometimes nor Maybe is a word the format knows in its place, yet the read succeeds
    // and the mode set beforehand stays.
    ASSERT_EQ(read_group(overpost, "(Overpost Sometimes True Maybe (L 0,0 1,1 f))"), OK);
    EXPECT_EQ(overpost.mode(), WT_Overpost::FirstFit);
    // The line and the f after it: an attribute inside a group counts as an object of the group.
    EXPECT_EQ(overpost.count(), 2);
    EXPECT_TRUE(overpost.first_option());
}

TEST(Overposts, NestedObjectsAreProcessedAsTheyAreRead)
{
    Test_Overpost overpost;
    Group_Reader reader("(Overpost All True True (F P 3 0,0 9,0 0,9))");
    ASSERT_EQ(reader.read(overpost), OK);
    WT_Stream* stream = &reader.in.stream;
    ASSERT_EQ(overpost.count(), 2);
    // P gives a polygon because the F before it was already processed. Had the objects been
    // processed after the whole group was read, the fill would still have been off at this point.
    EXPECT_EQ(overpost.object(1)->object_id(), WT_Polygon::Object_Id);
    // The fill set inside an overpost stays on in the stream after the group, unlike one set
    // inside a macro.
    EXPECT_TRUE(stream->rendition().fill().fill());
}

TEST(Overposts, PendingDrawablesGoFirstAndNothingMergesAcrossTheGroup)
{
    WT_Point first[2] = {{0, 0}, {10, 0}};
    // Starts where the first line ends, so the two could be joined into one polyline if merging
    // stayed on inside the group.
    WT_Point second[2] = {{10, 0}, {10, 10}};
    WT_Overpost overpost;
    overpost.add(new WT_Polyline(2, first, true));
    overpost.add(new WT_Polyline(2, second, true));
    Y2DWriter out(601, false);
    ASSERT_EQ(WT_Polyline(2, first, false).serialize(out.stream), OK);
    ASSERT_EQ(overpost.serialize(out.stream), OK);
    EXPECT_TRUE(out.stream.options().allow_drawable_merging);
    // The polyline serialized before the group was still held back for merging. It comes out ahead
    // of the opening word, and the two inside stay separate lines.
    EXPECT_EQ(out.written(), "\r\n   L 0,0 10,0\r\n(Overpost All True True (\r\n   L 0,0 10,0\r\n   L 10,0 10,10))");
}

TEST(Overposts, AFailedWriteStillRestoresMerging)
{
    Y2DWriter out(601, false);
    WT_Overpost overpost;
    // An image with nothing set cannot be written, which makes the group fail partway, after
    // merging has been switched off.
    overpost.add(new WT_Image);
    EXPECT_EQ(overpost.serialize(out.stream), WT_Result::Not_Valid_Here);
    EXPECT_TRUE(out.stream.options().allow_drawable_merging);
}

TEST(Macros, AFillInsideDecidesTheKindsInsideOnly)
{
    Test_Macro macro;
    // The same letter P gives two kinds: a polygon after F, a polyline after f. The ellipse comes
    // after f as well and is read as an outline. The two fills count as objects, which makes five.
    Group_Reader reader("(Macro 3 100 (F P 3 0,0 9,0 0,9 f P 2 1,1 2,2 E 0,0 5,3))");
    ASSERT_EQ(reader.read(macro), OK);
    WT_Stream* stream = &reader.in.stream;
    EXPECT_EQ(macro.index(), 3);
    EXPECT_EQ(macro.scale(), 100);
    ASSERT_EQ(macro.count(), 5);
    EXPECT_EQ(macro.object(1)->object_id(), WT_Polygon::Object_Id);
    EXPECT_EQ(macro.object(3)->object_id(), WT_Polyline::Object_Id);
    EXPECT_EQ(macro.object(4)->object_id(), WT_Outline_Ellipse::Object_Id);
    EXPECT_FALSE(stream->rendition().fill().fill());
}

TEST(Macros, TheFillOutsideComesBackOnEveryReturn)
{
    // The ways a read can end: a complete group, a shape with zero points, a byte that starts no
    // opcode, and a stream that stops inside a shape. The f in each turns the fill off inside.
    struct Case {
        std::string data;
        WT_Result expected;
    } cases[] = {
        {"(Macro 1 1 (f L 0,0 1,1))", OK},
        {"(Macro 1 1 (f P 0 ))", WT_Result::Corrupt_Data},
        {"(Macro 1 1 (f \x01))", WT_Result::Corrupt_Data},
        {"(Macro 1 1 (f P 3 1,1", WT_Result::End_Of_File},
    };
    for (const Case& c : cases) {
        Y2DReader in(601, c.data, 1);
        // Both are switched on outside, the opposite of the f inside, so a fill left over from the
        // macro would show at the next return.
        in.stream.rendition().fill() = WT_Fill(true);
        in.stream.rendition().delineate() = WT_Delineate(true);
        ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
        Test_Macro macro;
        // Every call that waits for data returns with the fill outside in
        // force; the next call takes up the fill inside again.
        WT_Result result;
        do {
            result = macro.materialize(in.opcode, in.stream);
            EXPECT_TRUE(in.stream.rendition().fill().fill()) << c.data;
            EXPECT_TRUE(in.stream.rendition().delineate().delineate()) << c.data;
        } while (result == WT_Result::Waiting_For_Data);
        EXPECT_EQ(result, c.expected) << c.data;
        if (result == OK) {
            ASSERT_EQ(macro.count(), 2);
            EXPECT_EQ(macro.object(1)->object_id(), WT_Polyline::Object_Id);
        }
    }
}

TEST(Macros, OriginsInsideMoveTheCurrentPoint)
{
    Test_Macro macro;
    // The length 8 is given because of the zeros. The bytes are two 32-bit numbers, low byte
    // first: hexadecimal 10 and 20, which are 16 and 32.
    std::string origin = std::string("O") + std::string("\x10\0\0\0\x20\0\0\0", 8);
    Group_Reader reader("(Macro 1 1 (" + origin + "))");
    ASSERT_EQ(reader.read(macro), OK);
    // The moved point outlasts the macro, so giving back the outside fill does not extend to the
    // current point.
    EXPECT_EQ(reader.in.stream.current_point(), WT_Point(16, 32));
}

TEST(Macros, AMacroIsWrittenWithTheFillOffAndLeavesTheWriterAsItLeavesTheReader)
{
    WT_Point triangle[3] = {{0, 0}, {9, 0}, {0, 9}};
    WT_Macro macro(7, 50);
    macro.add(new WT_Polygon(3, triangle, true));
    Y2DWriter out(601, false);
    out.stream.rendition().fill() = WT_Fill(true);
    ASSERT_EQ(macro.serialize(out.stream), OK);
    // A polygon after the macro finds the fill off, as a reader does, and
    // switches it on again.
    ASSERT_EQ(WT_Polygon(3, triangle, false).serialize(out.stream), OK);
    // The writer starts with the fill on, so f goes out before the macro. The polygon inside needs
    // F. After the macro the reader is back to the fill outside, which is off, so the last polygon
    // needs an F of its own.
    EXPECT_EQ(out.written(), "\r\nf\r\n(Macro 7 50 (\r\nF\r\n   P 3 0,0 9,0 0,9))\r\nF\r\n   P 3 0,0 9,0 0,9");

    Y2DReader in(601, out.written() + "(EndOfKVX)", 1);
    std::vector<int32_t> ids;
    // Reads as a program would: get the opcode, have the factory make the object, fill it, process
    // it. The closing opcode ends the loop when its process returns End_Of_Stream.
    for (;;) {
        WT_Result result = y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); });
        ASSERT_EQ(result, OK);
        std::unique_ptr<WT_Object> object(y2dDrawableObject(in.opcode, in.stream, result));
        ASSERT_TRUE(object);
        ASSERT_EQ(y2dUntilDone([&] { return object->materialize(in.opcode, in.stream); }), OK);
        if (object->process(in.stream) == WT_Result::End_Of_Stream)
            break;
        ids.push_back(object->object_id());
    }
    // Four objects at the top level. The F and the polygon inside belong to the macro and are not
    // met here.
    EXPECT_EQ(ids, (std::vector<int32_t>{WT_Fill::Object_Id, WT_Macro::Object_Id, WT_Fill::Object_Id,
                                         WT_Polygon::Object_Id}));

    Y2DWriter old(600, false);
    EXPECT_EQ(macro.serialize(old.stream), WT_Result::Not_Valid_Here);
}

TEST(Macros, BinaryObjectsInsideAreReadByTheirOwnLayout)
{
    // Binary operands may hold parentheses and quotes.
    WT_Point line[3] = {{40, 41}, {80, 39}, {0, 0}};
    // The coordinates 40, 41 and 39 are the character codes of the two parentheses and the single
    // quote. A reader that searched for the closing parenthesis instead of following the
    // polyline's layout could stop inside its points.
    WT_Macro macro(2, 1);
    macro.add(new WT_Polyline(3, line, true));
    Y2DWriter out(601, true);
    ASSERT_EQ(macro.serialize(out.stream), OK);
    EXPECT_NE(out.written().find('('), out.written().rfind('('));
    Test_Macro back;
    ASSERT_EQ(read_group(back, out.written()), OK);
    ASSERT_EQ(back.count(), 1);
    const WT_Polyline& read = static_cast<const WT_Polyline&>(*back.object(0));
    EXPECT_EQ(std::vector<WT_Point>(read.points(), read.points() + read.count()),
              std::vector<WT_Point>(line, line + 3));
}

TEST(Macros, AnEmptyGroupReadsBack)
{
    WT_Macro empty(4, 2);
    Y2DWriter out(601, false);
    ASSERT_EQ(empty.serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "\r\n(Macro 4 2 )");
    // An empty group is written without the inner parentheses, but a pair with nothing inside must
    // read back the same.
    for (const std::string& data : {out.written(), std::string("(Macro 4 2 ( ))")}) {
        Test_Macro back;
        ASSERT_EQ(read_group(back, data), OK) << data;
        EXPECT_EQ(back.index(), 4);
        EXPECT_EQ(back.count(), 0);
    }
}

TEST(Macros, OnlyTheASCIIFormIsRead)
{
    Test_Macro macro;
    EXPECT_EQ(read_group(macro, std::string("{\x02\0\0\0\x05\x01}", 8)), WT_Result::Wrong_Opcode_Form);
}

TEST(DashPatternLists, FindTakesTheNewestOfANumberOrTheNullPattern)
{
    WT_Dash_Pattern_List list;
    // The addresses are compared: a failed lookup answers the one shared null pattern, so the
    // result can be used without a check for null.
    EXPECT_EQ(&list.find(5), &WT_Dash_Pattern_List::null_pattern());
    EXPECT_EQ(list.find(5).dash_id(), WT_Dash_Pattern::No_Pattern);
    WT_Dash_Pattern pattern;
    const WT_Dash_Pattern* added = list.add(pattern);
    ASSERT_TRUE(added);
    // A pattern with nothing set has the number No_Pattern. Once it is in the list, a search for
    // that number answers this entry and no longer the shared null pattern.
    EXPECT_EQ(&list.find(WT_Dash_Pattern::No_Pattern), added);
    EXPECT_EQ(list.head(), list.tail());
}

} // namespace
