#ifndef Y2D_VALUES_H
#define Y2D_VALUES_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>

struct WT_Transform;

// Whether the eleven-digit form the stream writes for a double reads back
// as a number. Infinities and NaN have none; the doubles nearest the top
// of the range round up past it ("1.7976931349e+308") and would read back
// as infinite. The bound itself still rounds down.
inline bool wt_decimal_writable(double value)
{
    return std::fabs(value) <= 1.79769313485e308;
}

// Whether the value stands among the count values from first on: an array
// a set is given that is its own, and goes when the set lets its room go.
template <typename T>
bool wt_lies_within(const T* value, const T* first, size_t count)
{
    std::less<const T*> before;
    return first && !before(value, first) && before(value, first + count);
}

// A point of the drawing: two signed 32-bit coordinates, x then y.
struct WT_Point {
    int32_t x = 0;
    int32_t y = 0;

    WT_Point() = default;
    WT_Point(int32_t px, int32_t py) : x(px), y(py) {}
    bool operator==(const WT_Point& other) const { return x == other.x && y == other.y; }
    bool operator!=(const WT_Point& other) const { return !(*this == other); }

    // The image of the point under the stream transform: scaled, translated,
    // then turned by a multiple of 90 degrees within the positive range.
    // Throws Internal_Error for another rotation.
    static WT_Point transform(const WT_Point& point, const WT_Transform& transform);
    static WT_Point& transform_in_place(WT_Point& point, const WT_Transform& transform)
    {
        return point = WT_Point::transform(point, transform);
    }
};

// The corners as stored: minimum first, maximum second; not normalised.
struct WT_Box {
    WT_Point min;
    WT_Point max;

    WT_Box() = default;
    WT_Box(const WT_Point& low, const WT_Point& high) : min(low), max(high) {}
    bool operator==(const WT_Box& other) const { return min == other.min && max == other.max; }
    bool operator!=(const WT_Box& other) const { return !(*this == other); }
};

// A colour as one 32-bit word: alpha in bits 24-31, red 16-23, green 8-15,
// blue 0-7.
class WT_Color_Value {
public:
    WT_Color_Value() = default;
    WT_Color_Value(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : _argb(uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue)
    {
    }
    static WT_Color_Value from_argb(uint32_t argb)
    {
        WT_Color_Value value;
        value._argb = argb;
        return value;
    }

    uint8_t red() const { return uint8_t(_argb >> 16); }
    uint8_t green() const { return uint8_t(_argb >> 8); }
    uint8_t blue() const { return uint8_t(_argb); }
    uint8_t alpha() const { return uint8_t(_argb >> 24); }
    uint32_t argb() const { return _argb; }

    bool operator==(const WT_Color_Value& other) const { return _argb == other._argb; }
    bool operator!=(const WT_Color_Value& other) const { return _argb != other._argb; }

private:
    uint32_t _argb = 0;
};

// The stream transform: applied to coordinates when the stream is told to.
struct WT_Transform {
    WT_Point translate;
    double x_scale = 1.0;
    double y_scale = 1.0;
    int32_t rotation = 0; // degrees: 0, 90, 180 or 270

    bool operator==(const WT_Transform& other) const
    {
        return translate == other.translate && x_scale == other.x_scale && y_scale == other.y_scale &&
               rotation == other.rotation;
    }
};

#endif
