#include "y2d/drawables/TriangleStrip.h"

#include "y2d/stream/Stream.h"

#include <algorithm>

WT_Result WT_Triangle_Strip::process(WT_Stream& stream)
{
    return stream.polytriangle_action(*this, stream);
}

WT_Result WT_Triangle_Strip::serialize(WT_Stream& stream) const
{
    if (count() < 3)
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(sync_required(stream, stream.desired_rendition(), Required_Attributes));
    return stream.merge_or_delay_drawable(*this);
}

bool WT_Triangle_Strip::merge(const WT_Geometry& other)
{
    const WT_Triangle_Strip& next = static_cast<const WT_Triangle_Strip&>(other);
    int32_t n = count();
    int32_t m = next.count();
    if (&next == this || n < 3 || m < 3 || int64_t(n) + m - 2 > INT32_MAX)
        return false;
    const WT_Point* b = next.points();
    auto in_b = [b](const WT_Point& point) { return point == b[0] || point == b[1] || point == b[2]; };
    if (n == 3 && m == 3) {
        // Two single triangles: turn this one so that the edge it shares
        // with the other is its last.
        WT_Point* a = _point_set.mutable_points();
        if (in_b(a[0]) && in_b(a[2]))
            std::rotate(a, a + 1, a + 3);
    }
    const WT_Point* a = points();
    int32_t added = m - 2;
    if (a[0] == b[m - 2] && a[1] == b[m - 1]) {
        WT_Point* room = _point_set.make_room(added, true);
        std::copy(b, b + added, room);
    } else if (a[n - 2] == b[0] && a[n - 1] == b[1]) {
        WT_Point* room = _point_set.make_room(added, false);
        std::copy(b + 2, b + m, room);
    } else if (a[n - 2] == b[m - 1] && a[n - 1] == b[m - 2]) {
        WT_Point* room = _point_set.make_room(added, false);
        for (int32_t k = 0; k < added; ++k)
            room[k] = b[m - 3 - k];
    } else if (a[0] == b[1] && a[1] == b[0]) {
        WT_Point* room = _point_set.make_room(added, true);
        for (int32_t k = 0; k < added; ++k)
            room[k] = b[m - 1 - k];
    } else if (m == 3) {
        // A single triangle continues the strip at its end or its start when
        // two of its points are the strip's edge there (the end's last
        // point, or the start's first point, first); its third point is
        // added.
        static const int turns[4][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
        for (bool in_front : {false, true}) {
            const WT_Point& outer = in_front ? a[0] : a[n - 1];
            const WT_Point& inner = in_front ? a[1] : a[n - 2];
            for (const int* turn : turns) {
                if (outer == b[turn[0]] && inner == b[turn[1]]) {
                    WT_Point third = b[turn[2]];
                    *_point_set.make_room(1, in_front) = third;
                    _bounds_computed = false;
                    return true;
                }
            }
        }
        return false;
    } else {
        return false;
    }
    _bounds_computed = false;
    return true;
}
