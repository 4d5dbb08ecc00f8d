/*
 * Checks the plane arithmetic of Vector2d and Point2d and the integer bounds of PixelRegion. Every
 * test builds its own values, so no state passes between them. Exact comparisons mark results that
 * must be snapped or held at a limit, and near comparisons leave room for rounding in the
 * trigonometry.
 */
#include "PixloreTestSupport.h"

#include "pixlore/models/PixelRegion.h"
#include "pixlore/models/Vector2d.h"

#include <cmath>

using namespace Pixlore;

namespace {
const double kPi = 3.14159265358979323846;
}

TEST(Vector2d, AngleLiesInTheFullTurn)
{
    // Angles run from 0 up to, but not including, a full turn. The vector (1, -1e-12) must give 0
    // and not a value just under 2 pi, and the zero vector is given pi / 2.
    struct Case {
        double x, y, angle;
    } cases[] = {
        {0, -1, 4.71238898038469}, {0, 1, 1.5707963267948966}, {-1, 0, kPi}, {1, -1e-12, 0},
        {1, 1, kPi / 4},           {-1, -1, 5 * kPi / 4},        {1, -1, 7 * kPi / 4}, {0, 0, kPi / 2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Vector2d(c.x, c.y).angle(), c.angle, 1e-14) << c.x << "," << c.y;
}

TEST(Vector2d, NormalizeSnapsToTheAxes)
{
    Vector2d v(3, 4);
    v.normalize();
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);
    // Plain division would leave x at 2e-13; the exact comparisons need it snapped to 0 and y to
    // 1.
    Vector2d nearAxis(1e-12, 5);
    nearAxis.normalize();
    EXPECT_EQ(nearAxis.x, 0.0);
    EXPECT_EQ(nearAxis.y, 1.0);
    Vector2d down(-7, 1e-11);
    EXPECT_EQ(down.normalized().x, -1.0);
    EXPECT_EQ(down.normalized().y, 0.0);
    // A zero vector has no direction and stays zero, where dividing by its length would give NaN.
    Vector2d zero;
    zero.normalize();
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
}

TEST(Vector2d, RotateTransformAndAngles)
{
    Vector2d v(1, 0);
    // The cosine of kPi / 2 is about 6e-17 in doubles, so the exact 0.0 below depends on snapping.
    v.rotate(kPi / 2);
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 1.0);
    v.rotate(0);
    EXPECT_EQ(v.y, 1.0);

    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The 9s sit in the translation column, which must not move a vector: (4, -6) / 2 is (2, -3),
    // while adding them would give x = 6.5.
    const double halving[3][3] = {{1, 0, 9}, {0, 1, 9}, {0, 0, 2}};
    const double perspective[3][3] = {{2, 1, 0}, {0, 3, 0}, {1, 0, 1}};
    Vector2d t(4, -6);
    t.transform(identity);
    EXPECT_EQ(t, Vector2d(4, -6));
    t.transform(halving);
    EXPECT_EQ(t, Vector2d(2, -3));
    t.transform(perspective); // (4 - 3, -9) / (2 + 1)
    EXPECT_TRUE(t.equalsWithin(Vector2d(1.0 / 3, -3)));

    EXPECT_DOUBLE_EQ(Vector2d(1, 0).angleTo(Vector2d(-1, 0)), kPi);
    EXPECT_EQ(Vector2d(1, 0).angleTo(Vector2d(2, 0)), 0.0);
    // angleTo is unsigned and gives the smaller angle, while relativeAngle measures the
    // counterclockwise turn from the receiver to the argument, so (0, 1) to (1, 0) is three
    // quarters of a turn.
    EXPECT_NEAR(Vector2d(1, 0).angleTo(Vector2d(0, -3)), kPi / 2, 1e-15);
    EXPECT_NEAR(Vector2d(0, 1).relativeAngle(Vector2d(1, 0)), 3 * kPi / 2, 1e-12);
    EXPECT_NEAR(Vector2d(1, 0).relativeAngle(Vector2d(0, 1)), kPi / 2, 1e-12);
}

TEST(Vector2d, DirectionsAxesAndComparison)
{
    EXPECT_TRUE(Vector2d(2, 2).isCodirectional(Vector2d(5, 5)));
    EXPECT_FALSE(Vector2d(2, 2).isCodirectional(Vector2d(-5, -5)));
    EXPECT_TRUE(Vector2d(2, 2).isParallel(Vector2d(-5, -5)));
    EXPECT_FALSE(Vector2d(2, 2).isParallel(Vector2d(5, -5)));

    // The result keeps the full length and the sign of the larger component, and a tie goes to x:
    // (3, -3) becomes (sqrt(18), 0).
    Vector2d diagonal = Vector2d(3, -3).dominantAxis();
    EXPECT_DOUBLE_EQ(diagonal.x, std::sqrt(18.0));
    EXPECT_EQ(diagonal.y, 0.0);
    Vector2d tall = Vector2d(-1, 2).dominantAxis();
    EXPECT_EQ(tall.x, 0.0);
    EXPECT_DOUBLE_EQ(tall.y, std::sqrt(5.0));
    EXPECT_DOUBLE_EQ(Vector2d(0, -2).dominantAxis().y, -2.0);

    // The operators already treat a difference of 1e-10 as unequal, though 5e-11 still passes;
    // equalsWithin accepts 1e-10 on both components.
    EXPECT_FALSE(Vector2d(0, 0) == Vector2d(1e-10, 0));
    EXPECT_TRUE(Vector2d(0, 0) != Vector2d(0, 1e-10));
    EXPECT_TRUE(Vector2d(0, 0).equalsWithin(Vector2d(1e-10, 1e-10)));
    EXPECT_TRUE(Vector2d(0, 0) == Vector2d(5e-11, 0));
}

TEST(Vector2d, Arithmetic)
{
    Vector2d a(1, 2);
    Vector2d b(3, -4);
    EXPECT_EQ(a + b, Vector2d(4, -2));
    EXPECT_EQ(a - b, Vector2d(-2, 6));
    EXPECT_EQ(-a, Vector2d(-1, -2));
    EXPECT_EQ(a * 3, Vector2d(3, 6));
    EXPECT_EQ(b / 2, Vector2d(1.5, -2));
    EXPECT_EQ(a.perpendicular(), Vector2d(-2, 1));
    EXPECT_EQ(a.dot(b), -5.0);
    EXPECT_DOUBLE_EQ(b.length(), 5.0);
    // Step by step: (4, -2), (3, -3), (6, -6), (1.5, -1.5).
    Vector2d c = a;
    c += b;
    c -= Vector2d(1, 1);
    c *= 2;
    c /= 4;
    EXPECT_EQ(c, Vector2d(1.5, -1.5));
    EXPECT_EQ(c.negate(), Vector2d(-1.5, 1.5));
    EXPECT_EQ(c.set(7, 8), Vector2d(7, 8));

    Point2d p(10, 20);
    Point2d sum = a + p;
    Point2d difference = a - p;
    EXPECT_EQ(sum.x, 11.0);
    EXPECT_EQ(sum.y, 22.0);
    EXPECT_EQ(difference.x, -9.0);
    EXPECT_EQ(difference.y, -18.0);
    EXPECT_EQ(Point2d(5, 5) - Point2d(2, 7), Vector2d(3, -2));
    EXPECT_EQ(Point2d().x, 0.0);
}

TEST(PixelRegion, CornersContainmentAndBounds)
{
    // Both corners belong to the region, so this one is 10 pixels wide and x1 = 10 already lies
    // outside.
    PixelRegion region{0, 0, 9, 9};
    EXPECT_TRUE(region.containsRegion(region));
    EXPECT_FALSE(region.containsRegion(PixelRegion{0, 0, 10, 9}));
    EXPECT_FALSE(region.containsRegion(PixelRegion{-1, 0, 5, 5}));
    EXPECT_TRUE(region.containsRegion(PixelRegion{3, 4, 3, 4}));

    PixelPoint corner;
    EXPECT_EQ(lastCorner(corner, PixelPoint{250, 250}, Size{10, 10}).x, 259);
    EXPECT_EQ(corner.y, 259);
    // 2147483600 + 1000 - 1 does not fit in 32 bits.
    lastCorner(corner, PixelPoint{2147483600, -5}, Size{1000, 1});
    EXPECT_EQ(corner.x, 2147483647); // held at the limit, not wrapped
    EXPECT_EQ(corner.y, -5);

    PixelRegion grown;
    // Inverted bounds, lowest corner at the maximum and highest at the minimum, let the first
    // point merged by min and max replace them.
    grown.setEmptyBounds();
    EXPECT_EQ(grown.x0, 2147483647);
    EXPECT_EQ(grown.y1, -2147483647 - 1);
    grown.setFromOriginAndSize(PixelPoint{4, 5}, Size{3, 2});
    EXPECT_EQ(grown.x1, 6);
    EXPECT_EQ(grown.y1, 6);
}
