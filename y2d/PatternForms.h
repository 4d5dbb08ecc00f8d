#ifndef Y2D_PATTERNFORMS_H
#define Y2D_PATTERNFORMS_H

// What the user fill and hatch patterns share on the wire.
#include "y2d/Result.h"

#include <cstdint>

class WT_Stream;

// The 16.16 fixed-point values: the value times 65536, truncated toward
// zero. A hatch value goes through single precision first; one outside the
// signed range is written as the lowest value.
int32_t wt_hatch_fixed(double value);
// A fill scale is unsigned; what lies below or above is held at the ends.
uint32_t wt_scale_fixed(double scale);
inline double wt_from_fixed(double fixed)
{
    return fixed / 65536.0;
}

// Skips white space, then reads the byte, which must be the one given; a
// parenthesis counts in the stream's depth.
WT_Result wt_read_delimiter(WT_Stream& stream, uint8_t delimiter);
// After white space: ended with the ")" taken when it comes next, else not
// ended with the byte left in the stream.
WT_Result wt_read_end(WT_Stream& stream, bool& ended);

#endif
