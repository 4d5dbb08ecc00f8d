#include "y2d/drawables/Contour.h"
#include "y2d/stream/Stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<WT_Point> pointsOf(const WT_Contour& set)
{
    return std::vector<WT_Point>(set.points(), set.points() + set.total_points());
}

// Relativizing turns each point into its difference from the one before it,
// the first from the stream's current point, which ends at the last point;
// derelativizing from the same start gives the positions back. Each is done
// once, and a set that refers to the caller's points never changes them.
TEST(ContourRelativePoints, DifferencesFromTheCurrentPointAndBack)
{
    struct Case {
        WT_Point start;
        std::vector<int32_t> counts;
        std::vector<WT_Point> positions;
        std::vector<WT_Point> differences;
    } cases[] = {
        {{0, 0}, {3}, {{10, 20}, {15, 25}, {5, 30}}, {{10, 20}, {5, 5}, {-10, 5}}},
        {{100, -50}, {2, 1}, {{90, -40}, {90, -30}, {-10, 0}}, {{-10, 10}, {0, 10}, {-100, 30}}},
        {{7, 7}, {1}, {{7, 7}}, {{0, 0}}},
        {{-70000, 40000}, {2}, {{70000, -40000}, {70001, -40000}}, {{140000, -80000}, {1, 0}}},
    };
    for (const Case& c : cases) {
        for (bool copy : {true, false}) {
            SCOPED_TRACE(copy ? "copied points" : "the caller's points");
            const std::vector<WT_Point> caller = c.positions;
            WT_Contour set(int32_t(c.counts.size()), c.counts.data(), int32_t(caller.size()), caller.data(), copy);
            WT_Stream stream;

            // Nothing to turn back before it was turned.
            stream.set_current_point(WT_Point(1, 1));
            set.derelativize(stream);
            EXPECT_EQ(pointsOf(set), c.positions);
            EXPECT_EQ(stream.current_point(), WT_Point(1, 1));

            stream.set_current_point(c.start);
            set.relativize(stream);
            EXPECT_EQ(pointsOf(set), c.differences);
            EXPECT_EQ(stream.current_point(), c.positions.back());
            EXPECT_EQ(caller, c.positions);
            EXPECT_EQ(std::vector<int32_t>(set.counts(), set.counts() + set.contours()), c.counts);
            set.relativize(stream);
            EXPECT_EQ(pointsOf(set), c.differences) << "once only";

            stream.set_current_point(c.start);
            set.derelativize(stream);
            EXPECT_EQ(pointsOf(set), c.positions);
            EXPECT_EQ(stream.current_point(), c.positions.back());
            set.derelativize(stream);
            EXPECT_EQ(pointsOf(set), c.positions) << "once only";
            EXPECT_EQ(caller, c.positions);
        }
    }
}

} // namespace
