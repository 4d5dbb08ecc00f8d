#include "y2d/stream/Values.h"

#include "y2d/stream/Result.h"

#include <cmath>

namespace {

// Toward zero into 64 bits, keeping the low 32; values beyond the 64-bit
// range saturate and NaN gives 0, where a plain conversion is undefined.
int32_t low_bits_of(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return int32_t(uint32_t(UINT64_C(0x7FFFFFFFFFFFFFFF)));
    if (value <= -9223372036854775808.0)
        return 0;
    return int32_t(uint32_t(uint64_t(int64_t(value))));
}

} // namespace

WT_Point WT_Point::transform(const WT_Point& point, const WT_Transform& transform)
{
    int32_t x = low_bits_of(double(point.x) * transform.x_scale + double(transform.translate.x));
    int32_t y = low_bits_of(double(point.y) * transform.y_scale + double(transform.translate.y));
    auto flip = [](int32_t value) { return int32_t(uint32_t(INT32_MAX) - uint32_t(value)); };
    switch (transform.rotation) {
    case 0:
        return WT_Point(x, y);
    case 90:
        return WT_Point(flip(y), x);
    case 180:
        return WT_Point(flip(x), flip(y));
    case 270:
        return WT_Point(y, flip(x));
    default:
        throw WT_Result::Internal_Error;
    }
}
