/*
 * Checks the drawables that hold a list of points: how they are written in binary and ASCII, read
 * back, merged, bounded and skipped. Writing one usually does not put it in the file at once: the
 * stream holds a pending copy, joins later drawables to it where their ends or edges meet, and
 * writes it when something else comes or flush_pending_drawable is called. write_one therefore
 * flushes before it returns the bytes, and read_all turns bytes back into objects for comparison.
 * Tests on merging either call merge directly or look at the stream's pending drawable between two
 * calls to serialize.
 */
#include "DrawableFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;
using Points = std::vector<WT_Point>;

Points points_of(const WT_Point_Set_Drawable& drawable)
{
    return Points(drawable.points(), drawable.points() + drawable.count());
}

// Every object a stream holds, read back as the stream's loop reads them.
std::vector<std::unique_ptr<WT_Object>> read_all(int32_t version, const std::string& data, size_t chunk = 1)
{
    // A trailer is added because the tests pass bare drawables; without it the loop would have no
    // regular end. One byte a call is the default, so the reads are interrupted wherever they can
    // be.
    Y2DReader in(version, data + "(EndOfKVX)", chunk);
    std::vector<std::unique_ptr<WT_Object>> objects;
    for (;;) {
        WT_Result result;
        std::unique_ptr<WT_Object> object = y2dReadObject(in, result);
        EXPECT_TRUE(result == OK || result == WT_Result::End_Of_Stream) << int(result);
        // The trailer comes with End_Of_Stream and is dropped here, so the list holds the objects
        // in front of it. An error also stops the loop, after the expectation above has reported
        // it.
        if (!object || result != OK)
            return objects;
        objects.push_back(std::move(object));
    }
}

template <typename Kind>
std::string write_one(const Kind& drawable, int32_t version, bool binary, bool merging = true)
{
    Y2DWriter out(version, binary);
    out.stream.options().allow_drawable_merging = merging;
    EXPECT_EQ(drawable.serialize(out.stream), OK);
    // A kind that can merge is still pending after serialize, and without the flush the text
    // returned would lack it.
    EXPECT_EQ(out.stream.flush_pending_drawable(), OK);
    return out.written();
}

TEST(PointSetDrawables, EveryKindReadsBackAsWrittenInBothForms)
{
    // The first list has steps too large for 16-bit offsets, the second has small ones, and the
    // third has just two points, which a polyline can write as a segment.
    Points far = {{-70000, 3}, {5, 90000}, {6, 6}, {0, 0}, {1, 2}};
    Points near = {{1, 2}, {3, 4}, {5, 6}};
    Points segment = {{1, 2}, {-300, 40000}};
    for (bool binary : {true, false}) {
        for (const Points* points : {&far, &near, &segment}) {
            int32_t count = int32_t(points->size());
            auto check = [&](const WT_Point_Set_Drawable& drawable, int32_t version, int32_t id) {
                std::string data = write_one(drawable, version, binary);
                std::vector<std::unique_ptr<WT_Object>> objects = read_all(version, data);
                ASSERT_FALSE(objects.empty()) << data;
                // The drawable is the last object, since attributes it depends on may be written
                // in front of it.
                const WT_Object& last = *objects.back();
                ASSERT_EQ(last.object_id(), id) << data;
                EXPECT_EQ(points_of(static_cast<const WT_Point_Set_Drawable&>(last)), *points) << binary << data;
            };
            check(WT_Polyline(count, points->data(), false), 601, WT_Polyline::Object_Id);
            check(WT_Polygon(count, points->data(), false), 601, WT_Polygon::Object_Id);
            // A strip needs three points for its first triangle, so the two-point list is left
            // out.
            if (count >= 3)
                check(WT_Triangle_Strip(count, points->data(), false), 601, WT_Triangle_Strip::Object_Id);
            // Markers are written for version 600, because 601 refuses this kind with
            // Not_Valid_Here.
            check(WT_Polymarker(count, points->data(), false), 600, WT_Polymarker::Object_Id);
            check(WT_Macro_Draw(count, points->data(), false), 601, WT_Macro_Draw::Object_Id);
        }
    }
}

TEST(PointSetDrawables, ASegmentHasFormsWithoutACount)
{
    Points near = {{1, 2}, {-3, 4}};
    // The first point is an offset from the current point, here (0, 0), and the second an offset
    // from the first: -3 - 1 = -4 is FC FF and 4 - 2 = 2. The ASCII form below gives the points as
    // they are.
    EXPECT_EQ(write_one(WT_Polyline(2, near.data(), false), 601, true), y2dBytes({0x0C, 1, 0, 2, 0, 0xFC, 0xFF, 2, 0}));
    EXPECT_EQ(write_one(WT_Polyline(2, near.data(), false), 601, false), "\r\n   L 1,2 -3,4");
    Points far = {{1, 2}, {40000, 2}};
    std::string data = write_one(WT_Polyline(2, far.data(), false), 601, true);
    // 40000 - 1 = 39999 does not fit 16 bits, so all four offsets take 32 bits: one opcode byte
    // and 4 * 4 bytes make 17.
    EXPECT_EQ(data.size(), 17u);
    EXPECT_EQ(data[0], 'l');
}

TEST(PointSetDrawables, PolylinesThatContinueEachOtherAreMergedByTheTable)
{
    Points a = {{0, 0}, {10, 0}};
    // The cases are the four ways two lines can share an end, then none. A next line that starts
    // at the pending line's start is turned and put in front; one that starts at its end is
    // appended; one that ends at its end is turned and appended; one that ends at its start goes
    // in front as it is. The shared point is kept once.
    struct Case {
        Points next;
        Points merged; // empty: no merge
    } cases[] = {
        {{{0, 0}, {0, 10}}, {{0, 10}, {0, 0}, {10, 0}}},
        {{{10, 0}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
        {{{20, 0}, {10, 0}}, {{0, 0}, {10, 0}, {20, 0}}},
        {{{5, 5}, {0, 0}}, {{5, 5}, {0, 0}, {10, 0}}},
        {{{1, 1}, {2, 2}}, {}},
    };
    for (const Case& c : cases) {
        WT_Polyline pending(2, a.data(), true);
        WT_Polyline next(int32_t(c.next.size()), c.next.data(), false);
        // A refused merge must leave the pending points untouched, because they still have to be
        // written.
        EXPECT_EQ(pending.merge(next), !c.merged.empty());
        EXPECT_EQ(points_of(pending), c.merged.empty() ? a : c.merged);
    }

    // Through the stream, the same table: the pending polyline takes the
    // points, or is written and the next one is held in its place.
    for (const Case& c : cases) {
        Y2DWriter out(601, false);
        ASSERT_EQ(WT_Polyline(2, a.data(), false).serialize(out.stream), OK);
        ASSERT_EQ(WT_Polyline(int32_t(c.next.size()), c.next.data(), false).serialize(out.stream), OK);
        const auto* pending = dynamic_cast<const WT_Polyline*>(out.stream.pending_drawable());
        ASSERT_NE(pending, nullptr);
        EXPECT_EQ(points_of(*pending), c.merged.empty() ? c.next : c.merged);
        // Nothing reaches the file while lines join. In the last case the first line is forced
        // out, which shows as its L opcode.
        EXPECT_EQ(out.written(), c.merged.empty() ? "\r\n   L 0,0 10,0" : "");
    }

    // One opcode for two polylines, written when something else is.
    Y2DWriter out(601, false);
    ASSERT_EQ(WT_Polyline(2, a.data(), false).serialize(out.stream), OK);
    // The third case is used: the second line ends where the first ends, so its points are turned
    // and just (20, 0) is added. The two lines come out as one P with a count of 3.
    ASSERT_EQ(WT_Polyline(2, cases[2].next.data(), false).serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "");
    ASSERT_EQ(out.stream.flush_pending_drawable(), OK);
    EXPECT_EQ(out.written(), "\r\n   P 3 0,0 10,0 20,0");
}

// Segments after a line of several points, through the stream: the end
// tests keep their order (first to first before last to first) however
// the line's points are held, and a segment that shares no end writes the
// line and is held in its place.
TEST(PointSetDrawables, SegmentsAfterALongerLineJoinInTheTablesOrder)
{
    // Each expected list follows from the first test that succeeds. A segment from (0, 0) to (0,
    // 7) shares the line's first point, so (0, 7) goes in front. In the closed line (0, 0) is both
    // first and last; since first to first is tried before last to first, (5, 5) goes in front and
    // is not appended.
    struct Case {
        Points line;     // sent one segment at a time
        Points next;     // the segment after them
        Points pending;  // what is held afterwards
        bool written;    // the line went out before it
    } cases[] = {
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {{4, 0}, {5, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, false},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0}, {0, 7}}, {{0, 7}, {0, 0}, {1, 0}, {2, 0}, {3, 0}}, false},
        // A closed line: its first point is its last, so the first test wins.
        {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {{0, 0}, {5, 5}}, {{5, 5}, {0, 0}, {1, 0}, {1, 1}, {0, 0}}, false},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{9, 9}, {3, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {9, 9}}, false},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{9, 9}, {0, 0}}, {{9, 9}, {0, 0}, {1, 0}, {2, 0}, {3, 0}}, false},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{9, 9}, {8, 8}}, {{9, 9}, {8, 8}}, true},
    };
    for (const Case& c : cases) {
        Y2DWriter out(601, false);
        // Neighbouring segments overlap in one point, so a line of five points goes out as four
        // segments, each starting where the last one ended.
        for (size_t i = 0; i + 1 < c.line.size(); ++i)
            ASSERT_EQ(WT_Polyline(2, c.line.data() + i, false).serialize(out.stream), OK);
        ASSERT_EQ(WT_Polyline(2, c.next.data(), false).serialize(out.stream), OK);
        const auto* pending = dynamic_cast<const WT_Polyline*>(out.stream.pending_drawable());
        ASSERT_NE(pending, nullptr);
        EXPECT_EQ(points_of(*pending), c.pending) << c.next[0].x << "," << c.next[0].y;
        EXPECT_EQ(out.written().empty(), !c.written) << out.written();
        if (c.written) {
            // The four points sent as three segments were held as one line, so they leave as a
            // single P opcode.
            EXPECT_EQ(out.written(), "\r\n   P 4 0,0 1,0 2,0 3,0");
        }
    }
}

TEST(PointSetDrawables, MergingInFrontStaysCheapAndKeepsTheOrder)
{
    // Each polyline ends where the pending one starts: points go in front.
    WT_Point first[2] = {{1, 0}, {0, 0}};
    WT_Polyline pending(2, first, true);
    for (int32_t i = 1; i < 5000; ++i) {
        // The segment runs from i + 1 to i and the pending line starts at i, so i + 1 becomes the
        // new first point. After 4999 rounds there are 2 + 4999 points, counting down from 5000 to
        // 0.
        WT_Point next[2] = {{i + 1, 0}, {i, 0}};
        ASSERT_TRUE(pending.merge(WT_Polyline(2, next, false)));
    }
    ASSERT_EQ(pending.count(), 5001);
    for (int32_t i = 0; i <= 5000; ++i)
        ASSERT_EQ(pending.points()[i], WT_Point(5000 - i, 0));
}

TEST(PointSetDrawables, TriangleStripsMergeAtASharedEdge)
{
    // Strips join where an edge of one is an edge at an end of the other, in either direction; the
    // two shared points are kept once. In the fifth case the second strip ends in (3, 0), (2, 0),
    // the first one's last edge turned round, so it is appended backwards and adds (4, 0) and (5,
    // 0). In the sixth the shared edge is at both starts, so the second strip goes in front
    // backwards.
    struct Case {
        Points a;
        Points b;
        Points merged; // empty: no merge
    } cases[] = {
        // Two single triangles; the first is turned so that the shared edge is its last.
        {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {{{0, 1}, {0, 0}, {1, 0}}, {{1, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        // The four edge cases with strips of four.
        {{{2, 0}, {3, 0}, {4, 0}, {5, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{2, 0}, {3, 0}, {4, 0}, {5, 0}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{5, 0}, {4, 0}, {3, 0}, {2, 0}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {{{2, 0}, {3, 0}, {4, 0}, {5, 0}}, {{3, 0}, {2, 0}, {8, 0}, {9, 0}},
         {{9, 0}, {8, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        // A single triangle turned to continue the end, then the start.
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{3, 0}, {7, 7}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {7, 7}}},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{7, 7}, {1, 0}, {0, 0}}, {{7, 7}, {0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{7, 7}, {8, 8}, {9, 9}}, {}},
    };
    for (const Case& c : cases) {
        WT_Triangle_Strip pending(int32_t(c.a.size()), c.a.data(), true);
        // The next strip is built over this copy, so that the case's own list remains for
        // comparison after the merge.
        Points b = c.b;
        WT_Triangle_Strip next(int32_t(b.size()), b.data(), false);
        bool merged = pending.merge(next);
        EXPECT_EQ(merged, !c.merged.empty()) << c.b[0].x;
        if (merged) {
            EXPECT_EQ(points_of(pending), c.merged) << c.b[0].x;
        }
        // A single triangle may be turned to make its edge fit. That must not be done in the list
        // the caller passed, so the points have to stand as they were.
        EXPECT_EQ(b, c.b);
    }
}

TEST(PointSetDrawables, MarkersAreAppended)
{
    Points a = {{1, 1}, {2, 2}};
    Points b = {{9, 9}};
    WT_Polymarker pending(2, a.data(), true);
    // Markers are separate marks, not a connected line, so no shared point is needed: (9, 9) is
    // simply added at the end.
    EXPECT_TRUE(pending.merge(WT_Polymarker(1, b.data(), false)));
    EXPECT_EQ(points_of(pending), (Points{{1, 1}, {2, 2}, {9, 9}}));
}

TEST(PointSetDrawables, TheFillIsSwitchedForWhatIsDrawn)
{
    Points triangle = {{0, 0}, {10, 0}, {0, 10}};
    Y2DWriter out(601, true);
    // With merging off, each drawable is in the file as soon as serialize returns, so the text can
    // be looked at between the two.
    out.stream.options().allow_drawable_merging = false;
    // The fill is on to start with. The polyline must turn it off before it is written, and the
    // polygon must turn it on again.
    out.stream.rendition().fill() = WT_Fill(true);
    ASSERT_EQ(WT_Polyline(3, triangle.data(), false).serialize(out.stream), OK);
    EXPECT_EQ(out.written()[0], 'f');
    ASSERT_EQ(WT_Polygon(3, triangle.data(), false).serialize(out.stream), OK);
    // Each drawable takes one byte for the fill, one for the opcode, one for the count and three
    // points of four bytes: 15 in all. The second fill opcode is therefore at index 15.
    ASSERT_EQ(out.written().size(), 2 * (1 + 1 + 1 + 12));
    EXPECT_EQ(out.written()[15], 'F');
    // Read with the fill as it stands, the same opcode is each kind.
    std::vector<std::unique_ptr<WT_Object>> objects = read_all(601, out.written());
    // Each fill change is an object too, so the drawables stand at 1 and 3.
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[1]->object_id(), WT_Polyline::Object_Id);
    EXPECT_EQ(objects[3]->object_id(), WT_Polygon::Object_Id);
}

TEST(PointSetDrawables, APendingPolylineIsWrittenBeforeAPolymarkerIsHeldBack)
{
    Points line = {{0, 0}, {10, 0}, {10, 10}};
    Points markers = {{5, 5}};
    Y2DWriter out(600, true);
    ASSERT_EQ(WT_Polyline(3, line.data(), false).serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "");
    ASSERT_EQ(WT_Polymarker(1, markers.data(), false).serialize(out.stream), OK);
    // After the opcode and the count 3 come 16-bit offsets, each from the point before: (0, 0),
    // (10, 0), (0, 10). The marker itself is not in the file yet; it has taken the polyline's
    // place as pending.
    EXPECT_EQ(out.written(), y2dBytes({0x10, 3, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 10, 0}));
    ASSERT_NE(out.stream.pending_drawable(), nullptr);
    EXPECT_EQ(out.stream.pending_drawable()->object_id(), WT_Polymarker::Object_Id);
}

TEST(PointSetDrawables, EveryHeldBackCopyStartsAfresh)
{
    // Kinds in turn, merges, lists of a few points and of more than a set
    // holds in itself: each pending copy has this drawable's kind and
    // points, is not materialized and has its own box, whichever drawable
    // was held back and written before it.
    enum Kind { Line, Marker, Strip };
    struct Step {
        Kind kind;
        Points points;
        Points pending; // empty: these points alone
    } steps[] = {
        {Line, {{0, 0}, {10, 0}}, {}},
        {Line, {{10, 0}, {20, 5}}, {{0, 0}, {10, 0}, {20, 5}}},
        {Line, {{100, 100}, {200, 300}}, {}},
        {Line, {{-5, -5}, {-6, -7}, {-8, -9}, {-1, -1}, {-2, -2}, {-3, -3}}, {}},
        {Line, {{9, 9}, {8, 8}}, {}},
        {Marker, {{5, 5}}, {}},
        {Strip, {{0, 0}, {1, 0}, {0, 1}}, {}},
        {Line, {{7, 7}, {8, 9}}, {}},
        {Strip, {{50, 50}, {60, 50}, {50, 60}}, {}},
        {Strip, {{500, 500}, {600, 500}, {500, 600}}, {}},
        {Line, {{1, 1}, {2, 2}}, {}},
    };
    // Indexed by Kind, so the order here must follow the order of the enum.
    const int32_t ids[] = {WT_Polyline::Object_Id, WT_Polymarker::Object_Id, WT_Triangle_Strip::Object_Id};
    for (bool binary : {true, false}) {
        Y2DWriter out(600, binary);
        // What the file should hold in the end: one entry for each drawable that was not joined to
        // the one before it.
        std::vector<std::pair<int32_t, Points>> written;
        for (const Step& step : steps) {
            int32_t count = int32_t(step.points.size());
            // The drawable is a temporary that is gone after this statement, so what the checks
            // below look at is the stream's own pending object.
            WT_Result result = step.kind == Line     ? WT_Polyline(count, step.points.data(), false).serialize(out.stream)
                               : step.kind == Marker ? WT_Polymarker(count, step.points.data(), false).serialize(out.stream)
                                                     : WT_Triangle_Strip(count, step.points.data(), false).serialize(out.stream);
            ASSERT_EQ(result, OK);
            const Points& expected = step.pending.empty() ? step.points : step.pending;
            // A merged step continues the entry already listed. That entry is taken out, and the
            // joined points are added in its place.
            if (!step.pending.empty())
                written.pop_back();
            written.emplace_back(ids[step.kind], expected);
            auto* pending = dynamic_cast<WT_Point_Set_Drawable*>(out.stream.pending_drawable());
            ASSERT_NE(pending, nullptr);
            EXPECT_EQ(pending->object_id(), ids[step.kind]);
            EXPECT_EQ(points_of(*pending), expected);
            // The pending object may have been reused from an earlier drawable. Its state must be
            // as fresh as its points, or a flag left set by a predecessor would show here.
            EXPECT_FALSE(pending->materialized());
            // The box is worked out independently from the points. It starts as the first point
            // alone, so a list of one point gives a box whose corners are equal.
            WT_Box box(expected[0], expected[0]);
            for (const WT_Point& point : expected) {
                box.min = WT_Point(std::min(box.min.x, point.x), std::min(box.min.y, point.y));
                box.max = WT_Point(std::max(box.max.x, point.x), std::max(box.max.y, point.y));
            }
            // Computed now, so that a copy that kept it would show it later.
            EXPECT_EQ(pending->bounds(nullptr), box) << points_of(*pending).size();
        }
        ASSERT_EQ(out.stream.flush_pending_drawable(), OK);
        // The list is read back after the last flush, which checks that reusing copies did not
        // alter anything already written.
        std::vector<std::unique_ptr<WT_Object>> objects = read_all(600, out.written());
        ASSERT_EQ(objects.size(), written.size()) << binary;
        for (size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(objects[i]->object_id(), written[i].first) << i;
            EXPECT_EQ(points_of(static_cast<const WT_Point_Set_Drawable&>(*objects[i])), written[i].second) << i;
        }
    }
}

TEST(PointSetDrawables, ALongLineIsNotKeptOnceWritten)
{
    // A thousand points need far more room than a set holds in itself. Keeping such a copy as a
    // spare would hold that memory for the rest of the stream.
    Points line(1000);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = WT_Point(int32_t(i), 1);
    Y2DWriter out(601, true);
    ASSERT_EQ(WT_Polyline(int32_t(line.size()), line.data(), false).serialize(out.stream), OK);
    ASSERT_EQ(out.stream.flush_pending_drawable(), OK);
    EXPECT_EQ(out.stream.spare_drawable(), nullptr);

    // Written because a segment does not continue it: the segment is held
    // in a copy of its own size, not in the line's room.
    Points segment = {{5, 5}, {6, 6}};
    // The line is pending when the segment arrives, and the two share no end, so the segment's
    // serialize is what writes the line.
    ASSERT_EQ(WT_Polyline(int32_t(line.size()), line.data(), false).serialize(out.stream), OK);
    ASSERT_EQ(WT_Polyline(2, segment.data(), false).serialize(out.stream), OK);
    const auto* pending = dynamic_cast<const WT_Polyline*>(out.stream.pending_drawable());
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(points_of(*pending), segment);
    // Two points fit in the set itself. Room held here would mean that the segment had been put
    // into the long line's copy.
    EXPECT_EQ(pending->point_set().room_held(), 0u);
    EXPECT_EQ(out.stream.spare_drawable(), nullptr);
}

// A drawable set pending by hand is not the last delay's kind: once
// written it goes, and is never kept as that kind's spare.
TEST(PointSetDrawables, ADrawableSetPendingByHandIsNotKeptOnceWritten)
{
    Points segment = {{0, 0}, {1, 1}};
    Y2DWriter out(601, true);
    ASSERT_EQ(WT_Polyline(2, segment.data(), false).serialize(out.stream), OK);
    // The stream last held back a polyline, so what it remembers about the kind does not match
    // this polymarker. Kept as a spare, it would be taken for a polyline at the next delay.
    out.stream.set_pending_drawable(std::make_unique<WT_Polymarker>(2, segment.data(), true));
    ASSERT_EQ(out.stream.flush_pending_drawable(), OK);
    EXPECT_EQ(out.stream.spare_drawable(), nullptr);
    // The next segment is a polyline of its own.
    ASSERT_EQ(WT_Polyline(2, segment.data(), false).serialize(out.stream), OK);
    const auto* polyline = out.stream.pending_drawable();
    ASSERT_NE(polyline, nullptr);
    // The exact class is compared because a reused object of another kind is the very mistake
    // looked for.
    EXPECT_EQ(typeid(*polyline), typeid(WT_Polyline));

    // A polyline set by hand goes the same way once a segment that does
    // not continue it is written: the segment is held in a delay's copy.
    Points apart = {{5, 5}, {6, 6}};
    ASSERT_EQ(out.stream.flush_pending_drawable(), OK);
    out.stream.set_pending_drawable(std::make_unique<WT_Polyline>(2, segment.data(), true));
    ASSERT_EQ(WT_Polyline(2, apart.data(), false).serialize(out.stream), OK);
    // Holding the segment went through the usual delay, so the stream knows again which kind its
    // copy is, even though the line written before it was set by hand.
    EXPECT_NE(out.stream.spare_keeper(), nullptr);
    const auto* pending = dynamic_cast<const WT_Polyline*>(out.stream.pending_drawable());
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(points_of(*pending), apart);
}

TEST(PointSetDrawables, TheHeldBackDrawableWrittenAgainGoesOutTwice)
{
    Points points = {{0, 0}, {4, 4}, {9, 0}};
    // make is a plain function pointer, so the lambdas have no captures and name the base pointer
    // as their return type; without that, make_unique would give each its own type and the
    // conversion would fail.
    struct Kind {
        const char* name;
        int32_t version;
        std::unique_ptr<WT_Geometry> (*make)(const Points&);
    } kinds[] = {
        {"polyline", 601, [](const Points& p) -> std::unique_ptr<WT_Geometry> {
             return std::make_unique<WT_Polyline>(2, p.data(), true);
         }},
        {"two-point polyline", 601, [](const Points& p) -> std::unique_ptr<WT_Geometry> {
             return std::make_unique<WT_Polyline>(2, p.data() + 1, true);
         }},
        {"polymarker", 600, [](const Points& p) -> std::unique_ptr<WT_Geometry> {
             return std::make_unique<WT_Polymarker>(3, p.data(), true);
         }},
        {"strip", 601, [](const Points& p) -> std::unique_ptr<WT_Geometry> {
             return std::make_unique<WT_Triangle_Strip>(3, p.data(), true);
         }},
    };
    for (const Kind& kind : kinds) {
        for (bool binary : {true, false}) {
            Y2DWriter out(kind.version, binary);
            std::unique_ptr<WT_Geometry> made = kind.make(points);
            // The id and the points are taken before the object is moved into the stream; after
            // that the test no longer owns it.
            const int32_t id = made->object_id();
            const Points expected = points_of(static_cast<const WT_Point_Set_Drawable&>(*made));
            out.stream.set_pending_drawable(std::move(made));
            // The pending object is asked to write itself to the stream that holds it. By its ends
            // a line would join itself, as its first point equals its first point, but a second
            // drawing is wanted, so both must come out separately and unchanged.
            ASSERT_EQ(out.stream.pending_drawable()->serialize(out.stream), OK) << kind.name;
            ASSERT_EQ(out.stream.flush_pending_drawable(), OK) << kind.name;
            std::vector<std::unique_ptr<WT_Object>> objects = read_all(kind.version, out.written());
            // Attribute opcodes may stand among the drawables, so the objects are picked by id.
            // These pointers refer into objects, which keeps ownership.
            std::vector<const WT_Object*> drawn;
            for (const auto& object : objects)
                if (object->object_id() == id)
                    drawn.push_back(object.get());
            ASSERT_EQ(drawn.size(), 2u) << kind.name << " " << binary << " " << out.written();
            for (const WT_Object* object : drawn)
                EXPECT_EQ(points_of(static_cast<const WT_Point_Set_Drawable&>(*object)), expected) << kind.name;
        }
    }
}

TEST(PointSetDrawables, ASegmentOverThePendingLinesOwnPointsJoinsIt)
{
    // The segment's points stand in the room the join grows or shifts.
    for (int32_t n : {2, 3, 4, 5, 8, 100, 1000}) {
        for (bool at_end : {true, false}) {
            Points line;
            for (int32_t i = 0; i < n; ++i)
                line.push_back({i, i % 3});
            Y2DWriter out(601, true);
            ASSERT_EQ(WT_Polyline(n, line.data(), true).serialize(out.stream), OK);
            const auto* pending = dynamic_cast<const WT_Polyline*>(out.stream.pending_drawable());
            ASSERT_NE(pending, nullptr);
            // Its last two points (shared last to last) or its first two
            // (shared first to first, which is tried first: a line of two
            // is both).
            const WT_Point* own = pending->points() + (at_end ? n - 2 : 0);
            Points expected = line;
            if (at_end && n > 2)
                expected.push_back(line[size_t(n) - 2]);
            else
                expected.insert(expected.begin(), line[1]);
            // The segment has no points of its own: they lie inside the pending line. The join
            // must take what it needs before it moves that memory, or it would add wrong points.
            // Unlike a drawable that writes itself, this is a different object, so it does join.
            ASSERT_EQ(WT_Polyline(2, own, false).serialize(out.stream), OK);
            ASSERT_EQ(out.stream.flush_pending_drawable(), OK);
            std::vector<std::unique_ptr<WT_Object>> objects = read_all(601, out.written());
            ASSERT_FALSE(objects.empty());
            const auto* read = dynamic_cast<const WT_Polyline*>(objects.back().get());
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(points_of(*read), expected) << n << " " << at_end;
        }
    }
}

TEST(PointSetDrawables, WhatChangedGoesOutBeforeADrawable)
{
    Points points = {{0, 0}, {1, 1}, {2, 0}};
    struct Kind {
        const char* name;
        WT_Result (*write)(const Points&, WT_Stream&);
        // The attributes the kind depends on, as a mask. Changes to these must be in the file
        // before the drawable; a change to another attribute may wait.
        uint32_t required;
    } kinds[] = {
        {"polyline", [](const Points& p, WT_Stream& s) { return WT_Polyline(2, p.data(), false).serialize(s); },
         WT_Polyline::Required_Attributes},
        {"strip", [](const Points& p, WT_Stream& s) { return WT_Triangle_Strip(3, p.data(), false).serialize(s); },
         WT_Triangle_Strip::Required_Attributes},
        {"polygon", [](const Points& p, WT_Stream& s) { return WT_Polygon(3, p.data(), false).serialize(s); },
         WT_Polygon::Required_Attributes | WT_Attribute_State::Fill_Bit},
    };
    struct Case {
        const char* name;
        void (*change)(WT_Attribute_State&);
        uint32_t bit; // the attribute changed; 0 for none or a drawing setting
        const char* before; // what the change writes first
    } cases[] = {
        {"nothing", [](WT_Attribute_State&) {}, 0, ""},
        {"colour", [](WT_Attribute_State& state) { state.color() = WT_Color(1, 2, 3); }, WT_Attribute_State::Color_Bit,
         "(Color"},
        {"setting", [](WT_Attribute_State& state) { state.drawing_settings().plot_optimized().set(true); }, 0,
         "(PlotOptimized 1)"},
        {"line weight", [](WT_Attribute_State& state) { state.line_weight() = WT_Line_Weight(7); },
         WT_Attribute_State::Line_Weight_Bit, "(LineWeight 7)"},
    };
    for (const Kind& kind : kinds) {
        std::string plain;
        for (const Case& c : cases) {
            // The ASCII form is used so that the opcodes of the changes can be searched for by
            // name.
            Y2DWriter out(601, false);
            c.change(out.stream.desired_rendition());
            ASSERT_EQ(kind.write(points, out.stream), OK);
            ASSERT_EQ(out.stream.flush_pending_drawable(), OK);
            std::string written = out.written();
            const WT_Attribute_State& desired = out.stream.desired_rendition();
            // Once the drawable is out, nothing it depends on may still be marked as changed, or
            // the next drawable would write the same attribute again.
            EXPECT_EQ(desired.changed_mask() & kind.required, 0u) << kind.name << c.name;
            EXPECT_EQ(desired.drawing_settings().changed_mask(), 0u) << kind.name << c.name;
            if (!*c.before) {
                plain = written;
                continue;
            }
            // The unchanged writing ends the text; what changed stands before it
            // when the kind depends on it, and is not written otherwise.
            ASSERT_GE(written.size(), plain.size()) << kind.name << c.name;
            EXPECT_EQ(written.substr(written.size() - plain.size()), plain) << kind.name << c.name << written;
            // Drawing settings go out in front of any of these kinds; an attribute does so when
            // its bit is in the kind's mask.
            bool due = c.bit == 0 || (kind.required & c.bit) != 0;
            // find gives the largest size_t when the text is absent, so the comparison is false
            // both for a change that was not written and for one that stands too late.
            EXPECT_EQ(written.find(c.before) < written.size() - plain.size(), due) << kind.name << c.name << written;
        }
    }
}

TEST(PointSetDrawables, TurningMergingOffWritesWhatIsPendingFirst)
{
    // The second list starts far away: an origin goes in front of it, and
    // the pending polyline must not land between the two.
    Points first = {{0, 0}, {10, 0}, {20, 5}};
    Points far = {{100000, 0}, {100001, 1}, {100002, 2}};
    Y2DWriter out(601, true);
    ASSERT_EQ(WT_Polyline(3, first.data(), false).serialize(out.stream), OK);
    // The first polyline is still pending here. The next serialize no longer merges, but it has to
    // write what is held before anything of its own.
    out.stream.options().allow_drawable_merging = false;
    ASSERT_EQ(WT_Polyline(3, far.data(), false).serialize(out.stream), OK);
    std::vector<std::unique_ptr<WT_Object>> objects = read_all(601, out.written());
    // The order to hold is first line, origin, far line. With the first line between origin and
    // far line, reading would place its points from the wrong start, since binary points are
    // offsets.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(points_of(static_cast<const WT_Polyline&>(*objects[0])), first);
    EXPECT_EQ(objects[1]->object_id(), WT_Origin::Object_Id);
    EXPECT_EQ(points_of(static_cast<const WT_Polyline&>(*objects[2])), far);
}

TEST(PointSetDrawables, ReadingAppliesTheStreamTransform)
{
    Points points = {{1, 2}, {3, 4}, {5, 6}};
    for (bool binary : {true, false}) {
        std::string data = write_one(WT_Polymarker(3, points.data(), false), 600, binary);
        Y2DReader in(600, data + "(EndOfKVX)", 1);
        in.stream.options().apply_transform = true;
        // The translation is applied before the half turn, which takes a coordinate from
        // 0x7FFFFFFF. For (1, 2) x becomes 1 + 100 = 101 and then 0x7FFFFFFF - 101, and y becomes
        // 0x7FFFFFFF - 2.
        in.stream.options().transform.translate = WT_Point(100, 0);
        in.stream.options().transform.rotation = 180;
        WT_Result result;
        std::unique_ptr<WT_Object> object = y2dReadObject(in, result);
        ASSERT_EQ(result, OK);
        EXPECT_EQ(points_of(static_cast<const WT_Polymarker&>(*object)),
                  (Points{{0x7FFFFFFF - 101, 0x7FFFFFFF - 2}, {0x7FFFFFFF - 103, 0x7FFFFFFF - 4},
                          {0x7FFFFFFF - 105, 0x7FFFFFFF - 6}}));
    }
    // A binary segment, also when it stands whole in the buffer.
    std::string segment = write_one(WT_Polyline(2, points.data(), false), 600, true);
    // The whole-buffer read and the byte-by-byte read must both apply the transform, and with
    // equal results.
    for (size_t chunk : {size_t(1), std::string::npos}) {
        Y2DReader in(600, segment + "(EndOfKVX)", chunk);
        in.stream.options().apply_transform = true;
        in.stream.options().transform.translate = WT_Point(100, 0);
        in.stream.options().transform.rotation = 180;
        WT_Result result;
        std::unique_ptr<WT_Object> object = y2dReadObject(in, result);
        ASSERT_EQ(result, OK) << chunk;
        EXPECT_EQ(points_of(static_cast<const WT_Polyline&>(*object)),
                  (Points{{0x7FFFFFFF - 101, 0x7FFFFFFF - 2}, {0x7FFFFFFF - 103, 0x7FFFFFFF - 4}}))
            << chunk;
    }
}

TEST(PointSetDrawables, WhatCannotBeWrittenWritesNothing)
{
    Points two = {{0, 0}, {1, 1}};
    Y2DWriter out(601, true);
    // Two points make no triangle. This counts as success with nothing to draw, so nothing is
    // written or left pending.
    EXPECT_EQ(WT_Triangle_Strip(2, two.data(), false).serialize(out.stream), OK);
    // Here the version is what forbids the kind: markers are refused at 601, and the macro below
    // is refused at 600. An error must not leave the refused drawable pending.
    EXPECT_EQ(WT_Polymarker(2, two.data(), false).serialize(out.stream), WT_Result::Not_Valid_Here);
    EXPECT_EQ(out.stream.pending_drawable(), nullptr);
    Y2DWriter old(600, true);
    EXPECT_EQ(WT_Macro_Draw(2, two.data(), false).serialize(old.stream), WT_Result::Not_Valid_Here);
    EXPECT_EQ(out.written() + old.written(), "");
}

TEST(PointSetDrawables, LongMergedPolylinesAreHeldWhole)
{
    // The pending copy and the merge keep every point of a list the
    // count coding cannot hold; it is written in the ASCII form.
    Points line(70000);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = WT_Point(int32_t(i), 0);
    // The tail starts at the line's last point, so it is appended and the pending list grows from
    // 70000 to 70001 points.
    Points tail = {line.back(), {0, 5}};
    Y2DWriter out(601, true);
    ASSERT_EQ(WT_Polyline(int32_t(line.size()), line.data(), false).serialize(out.stream), OK);
    ASSERT_EQ(WT_Polyline(2, tail.data(), false).serialize(out.stream), OK);
    ASSERT_EQ(out.stream.flush_pending_drawable(), OK);
    std::vector<std::unique_ptr<WT_Object>> objects = read_all(601, out.written());
    // A single object shows that the long list was neither split into several opcodes nor cut
    // short.
    ASSERT_EQ(objects.size(), 1u);
    line.push_back(tail[1]);
    EXPECT_EQ(points_of(static_cast<const WT_Polyline&>(*objects[0])), line);
}

// Lists long enough to leave the shared blocks grow at either end, in
// turn, and keep every point: held, written and read back.
TEST(PointSetDrawables, LongListsGrowingAtEitherEndKeepEveryPoint)
{
    struct Run {
        bool in_front;
        int32_t segments;
    };
    // The first two cases grow at one end alone. The third changes ends three times, so room made
    // at one end must survive growth at the other; it finishes with 2 + 410010 points.
    const std::vector<std::vector<Run>> cases = {
        {{false, 300000}},
        {{true, 300000}},
        {{false, 140000}, {true, 70000}, {false, 200000}, {true, 10}},
    };
    for (const std::vector<Run>& runs : cases) {
        // The line runs along x; a segment in front ends where it starts.
        int32_t low = 0;
        // The pending line covers each x from low to high throughout, and both ends are moved
        // along with the merge that extends them.
        int32_t high = 1;
        WT_Point first[2] = {{0, 0}, {1, 1}};
        WT_Polyline pending(2, first, true);
        for (const Run& run : runs)
            for (int32_t i = 0; i < run.segments; ++i) {
                WT_Point segment[2];
                if (run.in_front) {
                    // The y value alternates between 0 and 1 with x, for negative x as well, so a
                    // point lost or put in the wrong place changes the list visibly.
                    segment[0] = WT_Point(low - 1, (low - 1) & 1);
                    segment[1] = WT_Point(low, low & 1);
                    --low;
                } else {
                    segment[0] = WT_Point(high, high & 1);
                    segment[1] = WT_Point(high + 1, (high + 1) & 1);
                    ++high;
                }
                ASSERT_TRUE(pending.merge(WT_Polyline(2, segment, false)));
            }
        Points line;
        // The expected line is built again from the two ends alone, independent of the order in
        // which the segments were joined.
        for (int32_t x = low; x <= high; ++x)
            line.push_back(WT_Point(x, x & 1));
        ASSERT_EQ(points_of(pending), line);
        Y2DReader in(601, write_one(pending, 601, true) + "(EndOfKVX)");
        WT_Result result;
        std::unique_ptr<WT_Object> back = y2dReadObject(in, result);
        ASSERT_EQ(result, OK);
        // The polyline has to be the very first object read, so nothing may have been written in
        // front of it.
        ASSERT_TRUE(back && back->object_id() == WT_Polyline::Object_Id);
        EXPECT_EQ(points_of(static_cast<const WT_Polyline&>(*back)), line);
    }
}

// A segment takes the 16-bit form only when all four offsets fit it.
TEST(PointSetDrawables, ASegmentIsShortOnlyWhenEveryOffsetFits)
{
    // One offset at a time takes a value at or just past the 16-bit limits, or at the 32-bit ones,
    // while the other three stay 0. A check that left out one of the four would pass a segment
    // that does not fit.
    for (int coordinate = 0; coordinate < 4; ++coordinate) {
        for (int32_t offset : {-32768, 32767, -32769, 32768, INT32_MIN, INT32_MAX}) {
            int32_t d[4] = {0, 0, 0, 0};
            d[coordinate] = offset;
            // The addition goes through unsigned numbers, where passing the limit wraps; with
            // signed ones it would be undefined.
            auto sum = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); };
            // The second point is the first plus its own offset. A large first coordinate is
            // therefore repeated in the second point, and the offset between them stays 0.
            Points segment = {WT_Point(d[0], d[1]), WT_Point(sum(d[0], d[2]), sum(d[1], d[3]))};
            std::string data = write_one(WT_Polyline(2, segment.data(), false), 601, true);
            bool fits = offset >= INT16_MIN && offset <= INT16_MAX;
            // The short form is one opcode byte and four 16-bit offsets, 9 bytes; the long form
            // has four 32-bit ones, 17 bytes. Thus 32767 gives 9 and 32768 gives 17.
            ASSERT_EQ(data.size(), fits ? 9u : 17u) << coordinate << " " << offset;
            EXPECT_EQ(uint8_t(data[0]), fits ? 0x0C : 'l') << coordinate << " " << offset;
            std::vector<std::unique_ptr<WT_Object>> objects = read_all(601, data);
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(points_of(static_cast<const WT_Polyline&>(*objects[0])), segment) << coordinate << " " << offset;
        }
    }
}

// Binary segments are offsets, the second from the first; the current
// point moves to the end of each and wraps at the 32-bit edge. The ASCII
// form is absolute and leaves the current point where it is.
TEST(PointSetDrawables, SegmentsReadFromTheCurrentPointOn)
{
    // Spells a number as four bytes, lowest first, as the long segment form stores its offsets.
    auto le32 = [](int32_t value) {
        uint32_t v = uint32_t(value);
        return y2dBytes({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    std::string data = y2dBytes({0x0C, 1, 0, 2, 0, 0xFD, 0xFF, 4, 0}) + "l" + le32(INT32_MAX) + le32(0) + le32(10) +
                       le32(-6) + "L 5,5 -6,6 " + y2dBytes({0x0C, 1, 0, 1, 0, 0xFF, 0x7F, 0x00, 0x80});
    // The first segment ends at (-2, 6). The second adds INT32_MAX to that, giving INT32_MAX - 2,
    // and 10 more wraps to INT32_MIN + 7. The third is absolute and moves nothing, so the fourth
    // goes on from (INT32_MIN + 7, 0) and starts at (INT32_MIN + 8, 1).
    Points expected[] = {
        {{1, 2}, {-2, 6}},
        {{INT32_MAX - 2, 6}, {INT32_MIN + 7, 0}},
        {{5, 5}, {-6, 6}},
        {{INT32_MIN + 8, 1}, {INT32_MIN + 8 + INT16_MAX, 1 + INT16_MIN}},
    };
    // Whole in the buffer and a byte per call, segments read alike.
    for (size_t chunk : {size_t(1), std::string::npos}) {
        std::vector<std::unique_ptr<WT_Object>> objects = read_all(601, data, chunk);
        ASSERT_EQ(objects.size(), 4u) << chunk;
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(objects[i]->object_id(), WT_Polyline::Object_Id) << i;
            EXPECT_EQ(points_of(static_cast<const WT_Polyline&>(*objects[i])), expected[i]) << i << " " << chunk;
        }
    }
}

// The ids decide what merges: a class made from a kind keeps the kind's id
// and joins a pending line of the kind.
TEST(PointSetDrawables, AClassMadeFromAKindMergesAsTheKind)
{
    // Adds nothing but a different C++ type. A merge that compared types and not ids would refuse
    // it and leave three objects in the file where one is expected.
    struct Marked_Polyline : WT_Polyline {
        using WT_Polyline::WT_Polyline;
    };
    Points a = {{0, 0}, {1, 0}};
    Points b = {{1, 0}, {2, 0}};
    Points c = {{2, 0}, {3, 0}};
    Y2DWriter out(601, false);
    ASSERT_EQ(WT_Polyline(2, a.data(), false).serialize(out.stream), OK);
    ASSERT_EQ(Marked_Polyline(2, b.data(), false).serialize(out.stream), OK);
    ASSERT_EQ(WT_Polyline(2, c.data(), false).serialize(out.stream), OK);
    ASSERT_EQ(out.stream.flush_pending_drawable(), OK);
    std::vector<std::unique_ptr<WT_Object>> objects = read_all(601, out.written());
    ASSERT_EQ(objects.size(), 1u) << out.written();
    EXPECT_EQ(points_of(static_cast<const WT_Polyline&>(*objects[0])), Points({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
}

TEST(PointSetDrawables, SkippingLeavesTheStreamAtTheNextOpcode)
{
    // Operands of fixed length, with a count, and in text form. The trailer follows each directly,
    // so a skip that takes one byte too many or too few spoils its name; after text, the
    // parenthesis that ends the last number must remain unread.
    struct Case {
        std::string data;
        bool fill;
    } cases[] = {
        {y2dBytes({0x0C, 1, 0, 1, 0, 1, 0, 1, 0}), false},
        {"l" + std::string(16, '\1'), false},
        {"L 1,2 3,4", false},
        {y2dBytes({0x10, 1, 1, 0, 1, 0}), false},
        {"p" + y2dBytes({1}) + std::string(8, '\1'), false},
        {"P 2 1,1 2,2", false},
        {"P 2 1,1 2,2", true},
        {y2dBytes({0x10, 1, 1, 0, 1, 0}), true},
        {"T 3 1,1 2,2 3,3", false},
        {y2dBytes({0x8D, 1, 1, 0, 1, 0}), false},
    };
    for (const Case& c : cases) {
        Y2DReader in(601, c.data + "(EndOfKVX)", 1);
        // The fill in force decides which kind of object an opcode becomes, so some operands are
        // listed with it on and off and each kind's skip is tried.
        in.stream.rendition().fill() = WT_Fill(c.fill);
        ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
        WT_Result result;
        std::unique_ptr<WT_Object> object(y2dDrawableObject(in.opcode, in.stream, result));
        ASSERT_TRUE(object);
        // The operand is passed without having been read first, and with one byte a call the skip
        // is interrupted and must go on where it stopped.
        ASSERT_EQ(y2dUntilDone([&] { return object->skip_operand(in.opcode, in.stream); }), OK) << c.data;
        ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
        EXPECT_TRUE(in.opcode.token_is("(EndOfKVX")) << c.data;
    }
}

TEST(PointSetDrawables, BoundsWidenByHalfTheLineWeight)
{
    Points points = {{0, 0}, {10, -4}};
    Y2DWriter out(601, true);
    out.stream.rendition().line_weight() = WT_Line_Weight(9);
    WT_Polyline line(2, points.data(), false);
    // Half of 9 is taken as 4 in whole numbers. The points span (0, -4) to (10, 0), so the box
    // becomes (-4, -8) to (14, 4).
    EXPECT_EQ(line.bounds(&out.stream), WT_Box(WT_Point(-4, -8), WT_Point(14, 4)));
    WT_Polyline empty;
    // A line without points gives a box turned inside out, with the largest values as its minimum,
    // so widening it by a first point yields just that point. With no stream there is no line
    // weight to add.
    EXPECT_EQ(empty.bounds(nullptr), WT_Box(WT_Point(INT32_MAX, INT32_MAX), WT_Point(INT32_MIN, INT32_MIN)));
    WT_Point edge(INT32_MAX, 0);
    WT_Polymarker marker(1, &edge, false);
    // Half the weight would push the right edge to INT32_MAX + 2. The box has to stop at the
    // limit; a wrapped value would put its maximum far to the left of its minimum.
    out.stream.rendition().line_weight() = WT_Line_Weight(4);
    EXPECT_EQ(marker.bounds(&out.stream).max.x, INT32_MAX);
}

} // namespace
