/*
 * Writes the drawing-wide attributes that a bit mask picks.
 */
#include "y2d/settings/DrawingSettings.h"

WT_Result WT_Drawing_Settings::sync_members(WT_Stream& stream, uint32_t bits) const
{
    // Must follow the Change_Bit order: 0x8 picks index 3, the inked area.
    const WT_Attribute* members[5] = {&_view, &_background, &_plot_optimized, &_inked_area, &_penpat_options};
    for (int bit = 0; bit < 5; ++bit)
        if (bits & (1u << bit))
            WT_RETURN_IF_FAILED(members[bit]->sync(stream));
    return WT_Result::Success;
}
