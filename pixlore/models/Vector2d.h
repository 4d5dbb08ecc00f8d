#ifndef PIXLORE_MODELS_VECTOR2D_H
#define PIXLORE_MODELS_VECTOR2D_H

namespace Pixlore {

class Vector2d;

// A point of doubles.
class Point2d {
public:
    Point2d() : x(0), y(0) {}
    Point2d(double x, double y) : x(x), y(y) {}

    Vector2d operator-(const Point2d& other) const;

    double x;
    double y;
};

// A two-dimensional vector of doubles. Comparisons and snaps use kTolerance.
class Vector2d {
public:
    static constexpr double kTolerance = 1e-10;

    Vector2d() : x(0), y(0) {}
    Vector2d(double x, double y) : x(x), y(y) {}
    Vector2d(const Vector2d& other) = default;
    virtual ~Vector2d() = default;

    virtual Vector2d& set(double x, double y);
    virtual Vector2d& operator=(const Vector2d& other);
    // The linear part of a row-major 3 x 3 matrix, divided by w when the
    // bottom row is not (0, 0, 1); the translation terms are not applied.
    virtual Vector2d& transform(const double matrix[3][3]);
    virtual Vector2d& rotate(double angle);
    virtual double length() const;
    // Direction in [0, 2 pi).
    virtual double angle() const;
    virtual double angleTo(const Vector2d& v) const;
    // The counter-clockwise angle from this vector to v, in [0, 2 pi).
    virtual double relativeAngle(const Vector2d& v) const;
    // Unit length, only when the length exceeds the tolerance; components
    // within the tolerance of an axis snap onto it.
    virtual Vector2d& normalize();
    virtual Vector2d normalized() const;
    virtual Vector2d& negate();
    virtual Vector2d perpendicular() const;
    virtual double dot(const Vector2d& v) const;
    virtual bool isCodirectional(const Vector2d& v) const;
    virtual bool isParallel(const Vector2d& v) const;
    virtual bool equalsWithin(const Vector2d& v) const;
    // This vector's length along the nearer axis (ties go to x).
    virtual Vector2d dominantAxis() const;
    virtual Point2d operator-(const Point2d& p) const;
    virtual Vector2d operator-(const Vector2d& v) const;
    virtual Vector2d operator-() const;
    virtual Vector2d& operator-=(const Vector2d& v);
    virtual Vector2d operator+(const Vector2d& v) const;
    virtual Point2d operator+(const Point2d& p) const;
    virtual Vector2d& operator+=(const Vector2d& v);
    virtual Vector2d operator*(double s) const;
    virtual Vector2d& operator*=(double s);
    virtual Vector2d operator/(double s) const;
    virtual Vector2d& operator/=(double s);
    // Both components strictly within the tolerance.
    virtual bool operator==(const Vector2d& v) const;
    virtual bool operator!=(const Vector2d& v) const;

    double x;
    double y;

private:
    Vector2d& _scaleToUnit(double length);
};

// A point of model space.
struct Point3d {
    double x = 0;
    double y = 0;
    double z = 0;
};

} // namespace Pixlore

#endif
