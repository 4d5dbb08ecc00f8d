/*
 * Gives the drawables their shared defaults and the computing of their bounds. The first call of
 * bounds starts an inverted box and has the kind's update_bounds widen it, usually through the
 * extend_bounds family; delay, dump and merge fail unless a kind overrides them.
 */
#include "y2d/drawables/Drawable.h"

#include "y2d/stream/Stream.h"
#include "y2d/values/PointSet.h"

#include <algorithm>
#include <cstdint>

WT_Result WT_Geometry::delay(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Geometry::dump(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

bool WT_Geometry::merge(const WT_Geometry&)
{
    // Thrown, since a false result would not tell an unsupported merge from a refused one.
    throw WT_Result::Internal_Error;
}

void WT_Geometry::update_bounds(WT_Stream*) {}

WT_Box WT_Geometry::bounds(WT_Stream* stream)
{
    if (!_bounds_computed) {
        // Inverted, so that the first point added sets all four sides.
        _bounds = WT_Box(WT_Point(INT32_MAX, INT32_MAX), WT_Point(INT32_MIN, INT32_MIN));
        update_bounds(stream);
        _bounds_computed = true;
    }
    return _bounds;
}

void WT_Geometry::extend_bounds(const WT_Point& point, WT_Stream* stream)
{
    // Takes 64-bit values, because a point near the edge of the range moved by half the weight
    // would overflow int32.
    auto widen = [this](int64_t x, int64_t y) {
        x = std::clamp<int64_t>(x, INT32_MIN, INT32_MAX);
        y = std::clamp<int64_t>(y, INT32_MIN, INT32_MAX);
        _bounds.min.x = std::min(_bounds.min.x, int32_t(x));
        _bounds.min.y = std::min(_bounds.min.y, int32_t(y));
        _bounds.max.x = std::max(_bounds.max.x, int32_t(x));
        _bounds.max.y = std::max(_bounds.max.y, int32_t(y));
    };
    int32_t weight = stream ? stream->rendition().line_weight().weight() : 0;
    if (weight <= 0) {
        widen(point.x, point.y);
        return;
    }
    // Rounds down: a weight of 5 widens by 2 on each side.
    int64_t half = weight / 2;
    widen(int64_t(point.x) + half, int64_t(point.y) + half);
    widen(int64_t(point.x) - half, int64_t(point.y) - half);
}

void WT_Geometry::extend_bounds_by_points(int32_t count, const WT_Point* points, WT_Stream* stream)
{
    for (int32_t i = 0; i < count; ++i)
        extend_bounds(points[i], stream);
}

void WT_Geometry::extend_bounds_by_point_set(const WT_Point_Set_Data& points, WT_Stream* stream)
{
    extend_bounds_by_points(points.count(), points.points(), stream);
}
