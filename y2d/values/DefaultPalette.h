#ifndef Y2D_DEFAULTPALETTE_H
#define Y2D_DEFAULTPALETTE_H

#include "y2d/stream/Values.h"

#include <cstdint>
#include <vector>

// The 256 colours a default colour map holds for a stream version; the
// palette differs below version 38. The compression dictionary holds both.
// The 256 entries live as long as the program.
const WT_Color_Value* wt_default_palette_entries(int32_t version);
// A copy of them. Throws std::bad_alloc.
void wt_default_palette(int32_t version, std::vector<WT_Color_Value>& entries);

#endif
