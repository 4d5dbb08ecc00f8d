/*
 * Sends a marker glyph to the stream's action and keeps the current glyph in the rendition by way
 * of default_action. sync works from that stored glyph.
 */
#include "y2d/MarkerGlyph.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Marker_Glyph::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Marker_Glyph::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Marker_Glyph::process(WT_Stream& stream)
{
    return stream.marker_glyph_action(*this, stream);
}

WT_Result WT_Marker_Glyph::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().marker_glyph(), stream);
}

WT_Result WT_Marker_Glyph::default_action(WT_Marker_Glyph& marker_glyph, WT_Stream& stream)
{
    // The previous glyph is overwritten, with no merging of old and new.
    stream.rendition().marker_glyph() = marker_glyph;
    return WT_Result::Success;
}
