/*
 * Reads, writes and applies the marker size through the scale form it shares with the macro scale.
 * The value goes from materialize to process, and default_action copies it into the rendition
 * entry that sync uses.
 */
#include "y2d/attributes/MarkerSize.h"

#include "y2d/attributes/AttributeProtocol.h"
#include "y2d/attributes/MarkerForms.h"

WT_Result WT_Marker_Size::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    // _value changes only on success, so the materialized flag is never set for a half-read size.
    WT_RETURN_IF_FAILED(wt_read_scale_form(opcode, stream, _value));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Marker_Size::serialize(WT_Stream& stream) const
{
    return wt_write_scale_form(stream, _value);
}

WT_Result WT_Marker_Size::process(WT_Stream& stream)
{
    return stream.marker_size_action(*this, stream);
}

// The other version family's attribute shares the bit; this one is
// neither written nor made current there.
WT_Result WT_Marker_Size::sync(WT_Stream& stream) const
{
    if (wt_writes_macros(stream.options().target_version))
        return WT_Result::Not_Valid_Here;
    return wt_sync_attribute(*this, stream.rendition().marker_size(), stream);
}

WT_Result WT_Marker_Size::default_action(WT_Marker_Size& marker_size, WT_Stream& stream)
{
    stream.rendition().marker_size() = marker_size;
    return WT_Result::Success;
}
