/*
 * Reads, writes and applies the glyph number, whose opcode the macro index took over for later
 * targets. Both serialize and sync ask for the target version before they do anything, so a
 * refused glyph leaves the stream and the rendition untouched.
 */
#include "y2d/attributes/MarkerGlyph.h"

#include "y2d/attributes/AttributeProtocol.h"
#include "y2d/attributes/MarkerForms.h"

WT_Result WT_Marker_Glyph::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    WT_RETURN_IF_FAILED(wt_read_glyph_form(opcode, stream, _value));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Marker_Glyph::serialize(WT_Stream& stream) const
{
    // The test is the reverse of the macro scale's: 600 passes and 601 is refused.
    if (wt_writes_macros(stream.options().target_version))
        return WT_Result::Not_Valid_Here;
    return wt_write_glyph_form(stream, _value);
}

WT_Result WT_Marker_Glyph::process(WT_Stream& stream)
{
    return stream.marker_glyph_action(*this, stream);
}

// The other version family's attribute shares the bit; this one is
// neither written nor made current there.
WT_Result WT_Marker_Glyph::sync(WT_Stream& stream) const
{
    if (wt_writes_macros(stream.options().target_version))
        return WT_Result::Not_Valid_Here;
    return wt_sync_attribute(*this, stream.rendition().marker_glyph(), stream);
}

WT_Result WT_Marker_Glyph::default_action(WT_Marker_Glyph& marker_glyph, WT_Stream& stream)
{
    // Only this assignment makes a glyph that was read the current one.
    stream.rendition().marker_glyph() = marker_glyph;
    return WT_Result::Success;
}
