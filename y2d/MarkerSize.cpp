/*
 * Dispatches a marker size to the stream's action; default_action makes it the rendition's size,
 * which sync then passes to the shared helper beside this one.
 */
#include "y2d/MarkerSize.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Marker_Size::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Marker_Size::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Marker_Size::process(WT_Stream& stream)
{
    return stream.marker_size_action(*this, stream);
}

WT_Result WT_Marker_Size::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().marker_size(), stream);
}

WT_Result WT_Marker_Size::default_action(WT_Marker_Size& marker_size, WT_Stream& stream)
{
    // Success here becomes the result of process when this is the installed action.
    stream.rendition().marker_size() = marker_size;
    return WT_Result::Success;
}
