#ifndef PIXLORE_MODELS_PIXELREGION_H
#define PIXLORE_MODELS_PIXELREGION_H

#include <cstdint>

namespace Pixlore {

// Width and height in pixels.
struct Size {
    int32_t width;
    int32_t height;
};

// A pixel of the grid: x to the right, y downwards, (0, 0) the top-left pixel.
struct PixelPoint {
    int32_t x;
    int32_t y;
};

// The last pixel of a region of the given size at the origin. Corners beyond
// the 32-bit range are held at its limits.
PixelPoint& lastCorner(PixelPoint& corner, const PixelPoint& origin, const Size& size);

// A region kept as its first and last pixel, both inclusive.
struct PixelRegion {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;

    // Both corners of other lie inside this region, limits included.
    bool containsRegion(const PixelRegion& other) const;
    // The start value for growing bounds by minimum and maximum.
    void setEmptyBounds();
    void setFromOriginAndSize(const PixelPoint& origin, const Size& size);
};

// Whether the region of the given size at origin lies inside an image of the
// given size: a size of at least 1 x 1 and both corners inside.
bool isRegionInside(const Size& image, const Size& size, const PixelPoint& origin);
// The part of that region that lies inside the image; false when none does.
bool clipRegion(const Size& image, const Size& size, const PixelPoint& origin, PixelRegion& inside);

} // namespace Pixlore

#endif
