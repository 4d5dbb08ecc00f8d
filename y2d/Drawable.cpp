/*
 * Fallbacks for drawables: delay and dump return their error, while merge throws because its bool
 * cannot carry one.
 */
#include "y2d/Drawable.h"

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
    throw WT_Result::Internal_Error;
}

void WT_Geometry::update_bounds(WT_Stream*) {}
