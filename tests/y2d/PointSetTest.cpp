#include "DrawableFactory.h"

#include "y2d/values/PointSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

std::vector<WT_Point> line_of(size_t count, int32_t step = 1)
{
    std::vector<WT_Point> points;
    for (size_t i = 0; i < count; ++i)
        points.emplace_back(int32_t(i) * step, -int32_t(i) * step);
    return points;
}

// Writes the set with the polyline's opcodes.
std::string written(const WT_Point_Set_Data& set, bool binary, WT_Point start = WT_Point())
{
    Y2DWriter out(601, binary);
    out.stream.set_current_point(start);
    EXPECT_EQ(set.serialize(out.stream, 'P', 'p', 0x10), OK);
    return out.written();
}

// Reads a point set of the form its opcode names from the bytes.
std::vector<WT_Point> read_back(const std::string& data, WT_Point start = WT_Point(), WT_Result* outcome = nullptr,
                                size_t chunk = 1)
{
    Y2DReader in(601, data, chunk);
    in.stream.set_current_point(start);
    WT_Point_Set_Data set;
    WT_Result result = y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); });
    if (result == OK && in.opcode.byte() == 'O') {
        WT_Origin origin;
        result = y2dUntilDone([&] { return origin.materialize(in.opcode, in.stream); });
        origin.process(in.stream);
        if (result == OK)
            result = y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); });
    }
    if (result == OK) {
        result = y2dUntilDone([&] {
            switch (in.opcode.byte()) {
            case 'P':
                return set.materialize_ascii(in.stream);
            case 'p':
                return set.materialize_32(in.stream);
            default:
                return set.materialize_16(in.stream);
            }
        });
    }
    if (outcome)
        *outcome = result;
    return std::vector<WT_Point>(set.points(), set.points() + set.count());
}

TEST(PointSets, CountsAreCodedInOneOrThreeBytes)
{
    struct Case {
        size_t count;
        std::string coded;
    } cases[] = {
        {1, y2dBytes({0x01})},
        {255, y2dBytes({0xFF})},
        {256, y2dBytes({0x00, 0x00, 0x00})},
        {65791, y2dBytes({0x00, 0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        // Points at the current point: every difference fits 16 bits.
        std::vector<WT_Point> points(c.count);
        WT_Point_Set_Data set(int32_t(c.count), points.data(), false);
        std::string data = written(set, true);
        EXPECT_EQ(data.substr(0, 1 + c.coded.size()), char(0x10) + c.coded) << c.count;
        EXPECT_EQ(data.size(), 1 + c.coded.size() + 4 * c.count);
        EXPECT_EQ(read_back(data + "(EndOfKVX)").size(), c.count);
    }
}

TEST(PointSets, MoreThanTheCountCodingHoldsKeepTheASCIIFormWithoutLineBreaks)
{
    std::vector<WT_Point> points(65792, WT_Point(1, 2));
    WT_Point_Set_Data set(65792, points.data(), true);
    ASSERT_EQ(set.count(), 65792);
    std::string data = written(set, true);
    EXPECT_EQ(data.substr(0, 38), "P 65792 1,2 1,2 1,2 1,2    1,2 1,2 1,2");
    EXPECT_EQ(data.find('\r'), std::string::npos);
    EXPECT_EQ(read_back(data + "(EndOfKVX)"), points);
}

// Every number of such a list as printf gives it, four points to a group
// and the groups four blanks apart, for lists that end anywhere in a group.
TEST(PointSets, LongASCIIListsInBinaryOutputReadAsPrintfWritesThem)
{
    const int32_t values[] = {0, 7, -7, 10, -99, 100, 65535, -65536, 999999, 1000000, INT32_MAX, INT32_MIN};
    for (int32_t count : {65792, 65793, 65794, 65795, 66049}) {
        std::vector<WT_Point> points(static_cast<size_t>(count));
        std::string expected = "P " + std::to_string(count) + " ";
        for (int32_t i = 0; i < count; ++i) {
            points[size_t(i)] = WT_Point(values[i % 12], values[(i / 12 + i) % 12]);
            char text[40];
            std::snprintf(text, sizeof text, "%s%d,%d", i == 0 ? "" : i % 4 == 0 ? "    " : " ", points[size_t(i)].x,
                          points[size_t(i)].y);
            expected += text;
        }
        EXPECT_EQ(written(WT_Point_Set_Data(count, points.data(), false), true), expected) << count;
    }
}

TEST(PointSets, AFarStartIsReachedByAnOriginOnlyWhenTheShortFormPaysForIt)
{
    std::vector<WT_Point> three = {{100000, 0}, {100001, 1}, {100002, 2}};
    WT_Point_Set_Data set(3, three.data(), false);
    std::string data = written(set, true);
    EXPECT_EQ(data, "O" + y2dInt32s({100000, 0}) + y2dBytes({0x10, 3, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(read_back(data + "(EndOfKVX)"), three);

    WT_Point_Set_Data two(2, three.data(), false);
    data = written(two, true);
    EXPECT_EQ(data, "p" + y2dBytes({2}) + y2dInt32s({100000, 0, 1, 1}));
    EXPECT_EQ(read_back(data + "(EndOfKVX)"), std::vector<WT_Point>(three.begin(), three.begin() + 2));
}

TEST(PointSets, ASinglePointNearTheCurrentPointTakesTheShortForm)
{
    WT_Point point(5, -7);
    WT_Point_Set_Data set(1, &point, false);
    EXPECT_EQ(written(set, true, WT_Point(3, 3)), y2dBytes({0x10, 1, 2, 0, 0xF6, 0xFF}));
}

TEST(PointSets, RelativeReadsMoveTheCurrentPointAndASCIIReadsDoNot)
{
    Y2DReader in(601, y2dBytes({1, 0xFF, 0xFF, 5, 0}) + " 1 7,8 (EndOfKVX)");
    in.stream.set_current_point(WT_Point(100, 100));
    WT_Point_Set_Data set;
    ASSERT_EQ(set.materialize_16(in.stream), OK);
    EXPECT_EQ(set.points()[0], WT_Point(99, 105));
    EXPECT_EQ(in.stream.current_point(), WT_Point(99, 105));
    EXPECT_FALSE(set.relative());
    ASSERT_EQ(set.materialize_ascii(in.stream), OK);
    EXPECT_EQ(set.points()[0], WT_Point(7, 8));
    EXPECT_EQ(in.stream.current_point(), WT_Point(99, 105));
}

TEST(PointSets, ACallersArrayIsNeverChanged)
{
    std::vector<WT_Point> points = {{1, 1}, {2, 2}, {3, 3}};
    std::vector<WT_Point> original = points;
    WT_Point_Set_Data set(3, points.data(), false);
    Y2DWriter out(601, true);
    out.stream.options().apply_transform = true;
    out.stream.options().transform.translate = WT_Point(1000, 0);
    ASSERT_EQ(set.serialize(out.stream, 'P', 'p', 0x10), OK);
    EXPECT_EQ(points, original);
    EXPECT_EQ(set.capacity(), 0);
    set.transform(out.stream.options().transform);
    set.relativize(out.stream);
    EXPECT_EQ(points, original);
    EXPECT_NE(set.capacity(), 0);
    // Made relative to where the write left the current point.
    EXPECT_EQ(set.points()[0], WT_Point(1001 - 1003, 1 - 3));
}

TEST(PointSets, TheTransformScalesTranslatesAndTurnsByQuarters)
{
    WT_Transform transform;
    transform.translate = WT_Point(10, 20);
    transform.x_scale = 2;
    transform.y_scale = 3;
    struct Case {
        int32_t rotation;
        WT_Point expected;
    } cases[] = {
        {0, {12, 23}},
        {90, {0x7FFFFFFF - 23, 12}},
        {180, {0x7FFFFFFF - 12, 0x7FFFFFFF - 23}},
        {270, {23, 0x7FFFFFFF - 12}},
    };
    for (const Case& c : cases) {
        transform.rotation = c.rotation;
        EXPECT_EQ(WT_Point::transform(WT_Point(1, 1), transform), c.expected) << c.rotation;
    }
    transform.rotation = 45;
    EXPECT_THROW(WT_Point::transform(WT_Point(1, 1), transform), WT_Result);

    // Writing refuses the angle without writing anything.
    Y2DWriter out(601, true);
    out.stream.options().apply_transform = true;
    out.stream.options().transform = transform;
    WT_Point point(1, 1);
    WT_Point_Set_Data set(1, &point, false);
    EXPECT_EQ(set.serialize(out.stream, 'P', 'p', 0x10), WT_Result::Internal_Error);
    EXPECT_EQ(out.written(), "");
}

TEST(PointSets, ASCIIListsBreakTheLineBeforeEveryFourthPoint)
{
    std::vector<WT_Point> points = line_of(9);
    WT_Point_Set_Data set(9, points.data(), false);
    std::string data = written(set, false);
    EXPECT_EQ(data, "\r\n   P 9 0,0 1,-1 2,-2 3,-3\r\n       4,-4 5,-5 6,-6 7,-7\r\n       8,-8");
    EXPECT_EQ(read_back(data + "(EndOfKVX)"), points);
}

TEST(PointSets, ReadsResumeInEveryFormAndWritesEachFormBack)
{
    // Far points take the 32-bit form, near ones the 16-bit form.
    for (int32_t step : {1, 100000}) {
        for (bool binary : {true, false}) {
            std::vector<WT_Point> points = line_of(300, step);
            WT_Point_Set_Data set(300, points.data(), false);
            std::string data = written(set, binary, WT_Point(-5, 5));
            EXPECT_EQ(read_back(data + "(EndOfKVX)", WT_Point(-5, 5)), points) << step << binary;
        }
    }
}

TEST(PointSets, HostileCountsAreRefusedBeforeAnythingIsAllocated)
{
    struct Case {
        std::string data;
        WT_Result expected;
    } cases[] = {
        {"P 0 1,1", WT_Result::Corrupt_Data},
        {"P -3 1,1", WT_Result::Corrupt_Data},
        {"P 4294967296 1,1", WT_Result::Corrupt_Data},
        // A count the points never follow: the read runs out of bytes
        // without reserving room for two thousand million points.
        {"P 2000000000 1,1 2,2", WT_Result::End_Of_File},
        {"p" + y2dBytes({0, 0xFF, 0xFF, 1, 2}), WT_Result::End_Of_File},
    };
    for (const Case& c : cases) {
        WT_Result result = OK;
        read_back(c.data, WT_Point(), &result);
        EXPECT_EQ(result, c.expected) << c.data;
    }
}

// Lists of every length up to nine and around each width the points are
// added in at a time, in both binary forms, with sums that
// wrap around the 32-bit range, read the same whole and a byte at a time.
TEST(PointSets, BinaryDifferencesAddUpAlikeWhateverTheListsLength)
{
    const WT_Point start(INT32_MAX - 3, INT32_MIN + 2);
    for (bool short_form : {true, false}) {
        // Lengths around the widths the points are added in at a time, and
        // several rounds of them.
        for (int count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 40, 47, 255}) {
            std::string data = y2dBytes({short_form ? 0x10 : 'p', count});
            std::vector<WT_Point> expected;
            uint32_t x = uint32_t(start.x);
            uint32_t y = uint32_t(start.y);
            for (int i = 0; i < count; ++i) {
                int32_t dx = short_form ? (i % 2 ? -1 : 1) * (i * 4099 % 32768) : INT32_MAX - i * 77;
                int32_t dy = short_form ? (i % 3 ? 1 : -1) * (32767 - i) : INT32_MIN + i * 1234567;
                if (short_form)
                    data += y2dBytes({dx & 0xFF, (dx >> 8) & 0xFF, dy & 0xFF, (dy >> 8) & 0xFF});
                else
                    data += y2dInt32s({dx, dy});
                x += uint32_t(dx);
                y += uint32_t(dy);
                expected.emplace_back(int32_t(x), int32_t(y));
            }
            for (size_t chunk : {size_t(1), std::string::npos})
                EXPECT_EQ(read_back(data + "(EndOfKVX)", start, nullptr, chunk), expected)
                    << short_form << " " << count << " " << chunk;
        }
    }
}

// Lists read and dropped one after another, and copies held meanwhile,
// each keep their own points: storage that one set gives up serves another
// only once it is free, whatever the lengths.
TEST(PointSets, SetFromItsOwnPointsOrAPartOfThemKeepsThosePoints)
{
    struct Case {
        size_t held;
        int32_t from;
        int32_t count;
        bool copy;
    };
    const Case cases[] = {
        {2, 0, 2, true},   {2, 0, 2, false},  {3, 1, 2, false},    {10, 0, 10, true},
        {10, 0, 10, false}, {10, 3, 6, false}, {10, 7, 3, false},   {600, 100, 400, false},
    };
    for (const Case& c : cases) {
        std::vector<WT_Point> points = line_of(c.held, 3);
        WT_Point_Set_Data set(int32_t(c.held), points.data(), true);
        // Room in front as a merge leaves it, so that the points do not start the block.
        *set.make_room(1, true) = WT_Point(-9, 9);
        points.insert(points.begin(), WT_Point(-9, 9));
        set.set(c.count, set.points() + c.from, c.copy);
        std::vector<WT_Point> expected(points.begin() + c.from, points.begin() + c.from + c.count);
        std::vector<WT_Point> read(set.points(), set.points() + set.count());
        EXPECT_EQ(read, expected) << c.held << " " << c.from << " " << c.copy;
        *set.make_room(1, false) = WT_Point(1, 1);
        EXPECT_EQ(set.points()[set.count() - 1], WT_Point(1, 1));
    }
}

// A segment set over whatever the set held before is the segment alone:
// the caller's array untouched, room in storage kept, and the set written
// and grown as one made with the segment.
TEST(PointSets, ASegmentSetOverAnyEarlierStateIsTheSegmentAlone)
{
    const WT_Point first(70000, -5), second(-3, 40000);
    const WT_Point pair[2] = {first, second};
    const WT_Point_Set_Data fresh(2, pair, true);
    for (size_t held : {size_t(0), size_t(2), size_t(3), size_t(600)}) {
        for (bool copy : {false, true}) {
            std::vector<WT_Point> points = line_of(held, 5);
            const std::vector<WT_Point> before = points;
            WT_Point_Set_Data set(int32_t(held), points.data(), copy);
            if (copy && held > 0) {
                *set.make_room(1, true) = WT_Point(-9, 9);
                WT_Transform shift;
                shift.translate = WT_Point(1, 1);
                set.transform(shift);
            }
            set.set_segment(first, second);
            ASSERT_EQ(set.count(), 2) << held << copy;
            EXPECT_EQ(set.points()[0], first);
            EXPECT_EQ(set.points()[1], second);
            EXPECT_FALSE(set.relative() || set.transformed());
            EXPECT_EQ(points, before);
            EXPECT_EQ(written(set, true, WT_Point(1, 2)), written(fresh, true, WT_Point(1, 2))) << held << copy;
            EXPECT_EQ(written(set, false), written(fresh, false));
            *set.make_room(1, false) = WT_Point(4, 4);
            EXPECT_EQ(set.count(), 3);
            EXPECT_EQ(set.points()[0], first);
            EXPECT_EQ(set.points()[2], WT_Point(4, 4));
        }
    }
}

TEST(PointSets, SetsReadDroppedAndHeldInTurnKeepTheirOwnPoints)
{
    std::vector<std::unique_ptr<WT_Point_Set_Data>> held;
    std::vector<std::vector<WT_Point>> held_points;
    for (int32_t count : {1000, 600, 1100, 2000, 130, 4000, 999, 1000, 65791, 3000, 40000}) {
        std::vector<WT_Point> points = line_of(size_t(count), count % 7 + 1);
        std::string data = written(WT_Point_Set_Data(count, points.data(), false), true);
        EXPECT_EQ(read_back(data + "(EndOfKVX)", WT_Point(), nullptr, std::string::npos), points) << count;
        held.push_back(std::make_unique<WT_Point_Set_Data>(count, points.data(), true));
        held_points.push_back(std::move(points));
    }
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(std::vector<WT_Point>(held[i]->points(), held[i]->points() + held[i]->count()), held_points[i]) << i;
}

// Every form the integer reader takes stands in the list: white space of
// each kind, signs with blanks after them, leading zeros, seven digits and
// more, the limits. Read whole, many times over so that points stand
// across the edges of the stream's blocks, and a byte at a time.
TEST(PointSets, ASCIIListsReadAlikeWholeAcrossBlockEdgesAndByteByByte)
{
    struct Item {
        std::string text;
        WT_Point point;
    } items[] = {
        {" 0,0", {0, 0}},
        {" 1,2", {1, 2}},
        {"\r\n\t 34,-5", {34, -5}},
        {" - 6,7", {-6, 7}},
        {" +8, 9", {8, 9}},
        {std::string(" \0 5,6", 6), {5, 6}},
        {" 0000012,0000034", {12, 34}},
        {" 1234567,7654321", {1234567, 7654321}},
        {" 12345678,87654321", {12345678, 87654321}},
        {" 2147483647,-2147483648", {INT32_MAX, INT32_MIN}},
        {"   -0,+0", {0, 0}},
        {"\r\n       364,784", {364, 784}},
    };
    const size_t items_count = sizeof items / sizeof *items;
    for (size_t repeats : {size_t(1), size_t(9000)}) {
        size_t count = repeats * items_count;
        std::string data = "P " + std::to_string(count);
        std::vector<WT_Point> expected;
        for (size_t r = 0; r < repeats; ++r) {
            for (const Item& item : items) {
                data += item.text;
                expected.push_back(item.point);
            }
            // Shifts the items against the block edges from one repeat to the next.
            if (r % 7 == 3)
                data += " ";
        }
        ASSERT_GT(data.size(), repeats > 1 ? size_t(3 * 65536) : size_t(0));
        for (size_t chunk : {size_t(1), size_t(4093), std::string::npos}) {
            if (repeats > 1 && chunk == 1)
                continue;
            WT_Result result = WT_Result::Internal_Error;
            EXPECT_EQ(read_back(data + " (EndOfKVX)", WT_Point(), &result, chunk), expected) << repeats << " " << chunk;
            EXPECT_EQ(result, OK);
        }
    }
}

// Points of 1 to 10 digits, with and without signs and leading zeros, apart
// by white space runs of 1 to 70 bytes, so that every form stands at every
// offset against the 64 bytes scanned at once and against the block edges.
TEST(PointSets, ASCIIListsOfEveryLengthAndSpacingReadAsWritten)
{
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    auto number = [&](std::string& text) {
        static const char* const signs[] = {"", "", "", "", "", "", "-", "+", "- ", "-\t"};
        const char* sign = signs[next(10)];
        uint32_t digits = 1 + next(10);
        uint64_t magnitude = 0;
        for (uint32_t i = 0; i < digits; ++i)
            magnitude = magnitude * 10 + next(10);
        bool negative = sign[0] == '-';
        magnitude = std::min<uint64_t>(magnitude, negative ? 2147483648u : 2147483647u);
        text += sign;
        if (next(8) == 0)
            text += "00";
        text += std::to_string(magnitude);
        return int32_t(negative ? -int64_t(magnitude) : int64_t(magnitude));
    };
    const char blanks[] = {' ', '\t', '\n', '\r', '\0'};
    const size_t count = 30000;
    std::string data = "P " + std::to_string(count);
    std::vector<WT_Point> expected;
    for (size_t i = 0; i < count; ++i) {
        uint32_t spacing = next(16);
        size_t run = spacing < 10 ? 1 : spacing < 14 ? 9 : 1 + next(70);
        for (size_t b = 0; b < run; ++b)
            data += run == 1 ? ' ' : blanks[next(5)];
        WT_Point point;
        point.x = number(data);
        data += ',';
        point.y = number(data);
        expected.push_back(point);
    }
    data += " (EndOfKVX)";
    ASSERT_GT(data.size(), size_t(4 * 65536));
    for (size_t chunk : {size_t(4093), size_t(65536), std::string::npos}) {
        WT_Result result = WT_Result::Internal_Error;
        EXPECT_EQ(read_back(data, WT_Point(), &result, chunk), expected) << chunk;
        EXPECT_EQ(result, OK) << chunk;
    }
}

// Lists that break the common pattern somewhere read as the stage-by-stage
// reader reads them a byte at a time.
TEST(PointSets, ASCIIListsThatBreakTheCommonPatternReadAlikeWholeAndByteByByte)
{
    struct Case {
        const char* text;
        WT_Result result;
    } cases[] = {
        {"P 3 1,2 3,4-5,6 ", OK},
        {"P 3 1,2 3,4+5,6)", OK},
        {"P 2 1,2 3,4)", OK},
        {"P 3 1,2 3,4,5 6,7 ", WT_Result::Corrupt_Data},
        {"P 3 1,2 3 4,5 6,7 ", WT_Result::Corrupt_Data},
        {"P 3 1,2 3,4 ,5 6,7 ", WT_Result::Corrupt_Data},
        {"P 3 1,2 3,,4 5,6 ", WT_Result::Corrupt_Data},
        {"P 3 1,2 ,3 4,5 6 ", WT_Result::Corrupt_Data},
        {"P 3 1,2 3.5,4 5,6 ", WT_Result::Corrupt_Data},
        {"P 3 1,2 3,4x 5,6 ", WT_Result::Corrupt_Data},
        {"P 3 1,2 123456789,4 5,6 ", OK},
        {"P 3 1,2 3,123456789 5,6 ", OK},
        {"P 3 1,2 1234567890,4 5,6 ", OK},
        {"P 3 1,2 3,4 5", WT_Result::Corrupt_Data},
        {"P 3 1,2 3,4 5,6", OK},
    };
    for (const Case& c : cases) {
        // The pattern put at every offset against the 64 bytes scanned at once.
        for (size_t pad = 0; pad < 70; ++pad) {
            std::string data = std::string(c.text).insert(2, pad, ' ') + "(EndOfKVX)";
            WT_Result whole = WT_Result::Internal_Error;
            WT_Result by_byte = WT_Result::Internal_Error;
            std::vector<WT_Point> points = read_back(data, WT_Point(), &whole, std::string::npos);
            EXPECT_EQ(points, read_back(data, WT_Point(), &by_byte, 1)) << c.text << pad;
            EXPECT_EQ(whole, c.result) << c.text << pad;
            EXPECT_EQ(by_byte, c.result) << c.text << pad;
        }
    }
}

TEST(PointSets, ASCIIPointsOutOfRangeOrApartFromTheirCommaAreRefusedAlike)
{
    for (const char* text : {"P 2 1,1 2147483648,1 ", "P 2 1,1 1,-2147483649 ", "P 2 1,1 7 ,8 ", "P 2 1,1 12345678901,1 "}) {
        for (size_t chunk : {size_t(1), std::string::npos}) {
            WT_Result result = OK;
            read_back(std::string(text) + "(EndOfKVX)", WT_Point(), &result, chunk);
            EXPECT_EQ(result, WT_Result::Corrupt_Data) << text << chunk;
        }
    }
}

} // namespace
