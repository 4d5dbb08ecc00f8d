/*
 * Implements plane vector arithmetic in which directions close to an axis are pulled onto it, so
 * that rounding noise does not spoil later comparisons. Angles are in radians. The direction tests
 * rest on normalized, and relativeAngle on rotate and angle, so a change to the snapping in those
 * reaches them as well. Mutating methods return the vector itself for chaining, the others return
 * new values.
 */
#include "pixlore/models/Vector2d.h"

#include <cmath>

namespace Pixlore {

namespace {

const double kPi = 3.14159265358979323846;

double snapped(double value)
{
    return std::fabs(value) < Vector2d::kTolerance ? 0.0 : value;
}

} // namespace

Vector2d Point2d::operator-(const Point2d& other) const
{
    return Vector2d(x - other.x, y - other.y);
}

Vector2d& Vector2d::set(double newX, double newY)
{
    x = newX;
    y = newY;
    return *this;
}

Vector2d& Vector2d::operator=(const Vector2d& other)
{
    x = other.x;
    y = other.y;
    return *this;
}

Vector2d& Vector2d::transform(const double m[3][3])
{
    // Both results are computed before x is overwritten, since ty still needs the old x.
    double tx = m[0][0] * x + m[0][1] * y;
    double ty = m[1][0] * x + m[1][1] * y;
    if (m[2][0] != 0.0 || m[2][1] != 0.0 || m[2][2] != 1.0) {
        double inverse = 1.0 / (m[2][0] * x + m[2][1] * y + m[2][2]);
        tx *= inverse;
        ty *= inverse;
    }
    x = tx;
    y = ty;
    return *this;
}

// Positive angles turn from the x axis towards the y axis. Turning (1, 0) by half pi leaves a
// cosine of about 6e-17, which snaps to 0 and gives (0, 1). An angle of 0 returns early, without
// snapping.
Vector2d& Vector2d::rotate(double angle)
{
    if (angle == 0.0)
        return *this;
    double c = std::cos(angle);
    double s = std::sin(angle);
    double rx = x * c - y * s;
    double ry = x * s + y * c;
    x = snapped(rx);
    y = snapped(ry);
    return *this;
}

double Vector2d::length() const
{
    return std::sqrt(x * x + y * y);
}

double Vector2d::angle() const
{
    // Avoids dividing by an x near zero. The zero vector also lands here and gets half pi.
    if (std::fabs(x) <= kTolerance)
        return y < 0 ? 1.5 * kPi : 0.5 * kPi;
    double a = std::atan(y / x);
    // Without this snap, a direction a hair below the x axis would come out as nearly 2 pi instead
    // of 0.
    if (std::fabs(a) <= kTolerance)
        a = 0.0;
    // atan covers only the right half plane. For (-1, 1) it gives -pi/4, and adding pi makes 3/4
    // pi; for (1, -1) the -pi/4 becomes 7/4 pi in the next step.
    if (x < 0)
        a += kPi;
    if (a < 0)
        a += 2 * kPi;
    return a;
}

// The unsigned angle, 0 to pi, the same in both directions. Both vectors need a non-zero length,
// as the quotient is NaN otherwise.
double Vector2d::angleTo(const Vector2d& v) const
{
    double c = dot(v) / (length() * v.length());
    // Rounding can push the cosine of parallel vectors just past 1 or -1, where acos would return
    // NaN.
    if (c > 1)
        return 0.0;
    if (c < -1)
        return kPi;
    return std::acos(c);
}

double Vector2d::relativeAngle(const Vector2d& v) const
{
    // Turning a copy of v by minus this vector's angle puts this vector on the x axis, so the
    // direction left is the angle between them. From (0, 1) to (-1, 0), v turns into (0, 1) and
    // the result is half pi.
    Vector2d turned(v);
    turned.rotate(-angle());
    return turned.angle();
}

Vector2d& Vector2d::_scaleToUnit(double l)
{
    x /= l;
    y /= l;
    // Once one component snaps to 0, the other is set to exactly 1 or -1 to keep the length at 1.
    if (std::fabs(x) <= kTolerance) {
        x = 0.0;
        if (std::fabs(y) > kTolerance)
            y = y < 0 ? -1.0 : 1.0;
    } else if (std::fabs(y) <= kTolerance) {
        y = 0.0;
        x = x < 0 ? -1.0 : 1.0;
    }
    return *this;
}

Vector2d& Vector2d::normalize()
{
    double l = length();
    if (l > kTolerance)
        _scaleToUnit(l);
    return *this;
}

// Divides whatever the length is, unlike normalize: a vector of length 1e-12 still comes out with
// length 1.
Vector2d Vector2d::normalized() const
{
    Vector2d copy(*this);
    copy._scaleToUnit(length());
    return copy;
}

Vector2d& Vector2d::negate()
{
    x = -x;
    y = -y;
    return *this;
}

// A quarter turn counter-clockwise: (1, 0) gives (0, 1).
Vector2d Vector2d::perpendicular() const
{
    return Vector2d(-y, x);
}

double Vector2d::dot(const Vector2d& v) const
{
    return x * v.x + y * v.y;
}

// Compares unit vectors, so lengths do not matter: (2, 0) and (5, 0) match, (2, 0) and (-5, 0) do
// not. A zero vector matches nothing, because its unit form is NaN and the comparison fails.
bool Vector2d::isCodirectional(const Vector2d& v) const
{
    return (normalized() - v.normalized()).length() <= kTolerance;
}

bool Vector2d::isParallel(const Vector2d& v) const
{
    Vector2d mine = normalized();
    Vector2d theirs = v.normalized();
    // Flips an opposite vector first, so (1, 0) and (-3, 0) count as parallel.
    if (mine.dot(theirs) < 0)
        theirs.negate();
    return (mine - theirs).length() <= kTolerance;
}

// Includes a difference of exactly the tolerance, which operator== rejects.
bool Vector2d::equalsWithin(const Vector2d& v) const
{
    return std::fabs(x - v.x) <= kTolerance && std::fabs(y - v.y) <= kTolerance;
}

// Keeps the full length, not the component: (3, -4) gives (0, -5).
Vector2d Vector2d::dominantAxis() const
{
    double l = length();
    if (std::fabs(x) >= std::fabs(y))
        return Vector2d(x < 0 ? -l : l, 0.0);
    return Vector2d(0.0, y < 0 ? -l : l);
}

Point2d Vector2d::operator-(const Point2d& p) const
{
    return Point2d(x - p.x, y - p.y);
}

Vector2d Vector2d::operator-(const Vector2d& v) const
{
    return Vector2d(x - v.x, y - v.y);
}

Vector2d Vector2d::operator-() const
{
    return Vector2d(-x, -y);
}

Vector2d& Vector2d::operator-=(const Vector2d& v)
{
    x -= v.x;
    y -= v.y;
    return *this;
}

Vector2d Vector2d::operator+(const Vector2d& v) const
{
    return Vector2d(x + v.x, y + v.y);
}

Point2d Vector2d::operator+(const Point2d& p) const
{
    return Point2d(x + p.x, y + p.y);
}

Vector2d& Vector2d::operator+=(const Vector2d& v)
{
    x += v.x;
    y += v.y;
    return *this;
}

Vector2d Vector2d::operator*(double s) const
{
    return Vector2d(x * s, y * s);
}

Vector2d& Vector2d::operator*=(double s)
{
    x *= s;
    y *= s;
    return *this;
}

Vector2d Vector2d::operator/(double s) const
{
    return Vector2d(x / s, y / s);
}

Vector2d& Vector2d::operator/=(double s)
{
    x /= s;
    y /= s;
    return *this;
}

// Not transitive: values 0.6e-10 apart are equal in neighbouring pairs, while the outer two of
// three are not. Such vectors do not suit lookups that need exact equality.
bool Vector2d::operator==(const Vector2d& v) const
{
    return std::fabs(x - v.x) < kTolerance && std::fabs(y - v.y) < kTolerance;
}

bool Vector2d::operator!=(const Vector2d& v) const
{
    return !(*this == v);
}

} // namespace Pixlore
