/*
 * Passes the fill to the stream's action, syncs it with the rendition and applies it.
 */
#include "y2d/attributes/Fill.h"

#include "y2d/attributes/AttributeProtocol.h"

WT_Result WT_Fill::process(WT_Stream& stream)
{
    return stream.fill_action(*this, stream);
}

WT_Result WT_Fill::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().fill(), stream);
}

WT_Result WT_Fill::default_action(WT_Fill& fill, WT_Stream& stream)
{
    WT_Attribute_State& current = stream.rendition();
    current.fill() = fill;
    // Done for an off fill too, so either value ends an outline.
    current.delineate() = WT_Delineate(false);
    return WT_Result::Success;
}
