/*
 * Computes pixel rectangles whose first and last corners both belong to the region. A last corner
 * is origin plus size minus one, worked out in 64 bits because origin and size may each be near
 * the 32-bit limits. The containment test for images builds on clipping: a region lies inside
 * exactly when clipping leaves it whole.
 */
#include "pixlore/models/PixelRegion.h"

#include <algorithm>
#include <limits>

namespace Pixlore {

namespace {

// First 10 and extent 5 give 14. An extent of 0 gives first - 1, a last pixel before the first,
// which marks an empty range.
int32_t lastOf(int32_t first, int32_t extent)
{
    int64_t last = static_cast<int64_t>(first) + extent - 1;
    last = std::max<int64_t>(last, std::numeric_limits<int32_t>::min());
    return static_cast<int32_t>(std::min<int64_t>(last, std::numeric_limits<int32_t>::max()));
}

} // namespace

PixelPoint& lastCorner(PixelPoint& corner, const PixelPoint& origin, const Size& size)
{
    corner.x = lastOf(origin.x, size.width);
    corner.y = lastOf(origin.y, size.height);
    return corner;
}

bool PixelRegion::containsRegion(const PixelRegion& other) const
{
    // Two corners are enough for an upright rectangle, provided the other region's first corner is
    // not past its last.
    auto inside = [this](int32_t x, int32_t y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
    return inside(other.x0, other.y0) && inside(other.x1, other.y1);
}

void PixelRegion::setEmptyBounds()
{
    // Deliberately inverted, so the first pixel replaces both ends: after (3, 7) the bounds are
    // 3..3 and 7..7.
    x0 = y0 = std::numeric_limits<int32_t>::max();
    x1 = y1 = std::numeric_limits<int32_t>::min();
}

void PixelRegion::setFromOriginAndSize(const PixelPoint& origin, const Size& size)
{
    PixelPoint last;
    lastCorner(last, origin, size);
    x0 = origin.x;
    y0 = origin.y;
    x1 = last.x;
    y1 = last.y;
}

bool isRegionInside(const Size& image, const Size& size, const PixelPoint& origin)
{
    // Left unset here; the && chain reads it only after clipRegion has returned true and filled
    // it. In an image 100 wide, origin 90 and width 20 clip to 90..99, which is 10 pixels and not
    // 20, so the answer is false.
    PixelRegion inside;
    return clipRegion(image, size, origin, inside) && inside.x0 == origin.x && inside.y0 == origin.y &&
           int64_t(inside.x1) - inside.x0 + 1 == size.width && int64_t(inside.y1) - inside.y0 + 1 == size.height;
}

bool clipRegion(const Size& image, const Size& size, const PixelPoint& origin, PixelRegion& inside)
{
    if (size.width < 1 || size.height < 1 || image.width < 1 || image.height < 1)
        return false;
    // 64 bits: an origin near the limits plus a size does not wrap.
    int64_t x0 = std::max<int64_t>(origin.x, 0);
    int64_t y0 = std::max<int64_t>(origin.y, 0);
    // In an image 100 wide, origin -5 and width 20 give 0..14.
    int64_t x1 = std::min<int64_t>(int64_t(origin.x) + size.width - 1, image.width - 1);
    int64_t y1 = std::min<int64_t>(int64_t(origin.y) + size.height - 1, image.height - 1);
    // Returns before inside is written, so the caller's region keeps its old value.
    if (x0 > x1 || y0 > y1)
        return false;
    inside = PixelRegion{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    return true;
}

} // namespace Pixlore
