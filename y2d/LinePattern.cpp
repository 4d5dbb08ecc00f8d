/*
 * Ties the line pattern to the stream's action for reading and to the rendition for state. sync
 * passes this pattern and the rendition's to the shared helper.
 */
#include "y2d/LinePattern.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Line_Pattern::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Line_Pattern::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Line_Pattern::process(WT_Stream& stream)
{
    return stream.line_pattern_action(*this, stream);
}

WT_Result WT_Line_Pattern::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().line_pattern(), stream);
}

WT_Result WT_Line_Pattern::default_action(WT_Line_Pattern& line_pattern, WT_Stream& stream)
{
    // Replaces the current pattern, against which later sync calls are made.
    stream.rendition().line_pattern() = line_pattern;
    return WT_Result::Success;
}
