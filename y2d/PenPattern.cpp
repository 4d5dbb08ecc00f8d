/*
 * Brings a pen pattern to the stream's action and, through default_action, into the rendition.
 * When a pattern is needed for output, sync gives the shared helper the wanted and the current
 * one.
 */
#include "y2d/PenPattern.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Pen_Pattern::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Pen_Pattern::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Pen_Pattern::process(WT_Stream& stream)
{
    return stream.pen_pattern_action(*this, stream);
}

WT_Result WT_Pen_Pattern::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().pen_pattern(), stream);
}

bool WT_Pen_Pattern::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Pen_Pattern& pattern = static_cast<const WT_Pen_Pattern&>(other);
    // The parameter is part of the identity: id 2 with parameter 10 is not equal to id 2 with
    // parameter 20.
    return pattern._pen_pattern_id == _pen_pattern_id && pattern._pattern_parameter == _pattern_parameter;
}

WT_Result WT_Pen_Pattern::default_action(WT_Pen_Pattern& pen_pattern, WT_Stream& stream)
{
    stream.rendition().pen_pattern() = pen_pattern;
    return WT_Result::Success;
}
