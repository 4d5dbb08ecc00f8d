/*
 * Routes a dash pattern through the stream's action and, in default_action, into the rendition.
 * sync starts from a pattern to be drawn with and hands it to the shared helper beside the
 * rendition's pattern.
 */
#include "y2d/DashPattern.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Dash_Pattern::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Dash_Pattern::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Dash_Pattern::process(WT_Stream& stream)
{
    return stream.dash_pattern_action(*this, stream);
}

WT_Result WT_Dash_Pattern::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().dash_pattern(), stream);
}

bool WT_Dash_Pattern::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Dash_Pattern& pattern = static_cast<const WT_Dash_Pattern&>(other);
    // The id alone does not decide: id 5 with lengths 2, 4 differs from id 5 with 4, 2.
    return pattern._dash_id == _dash_id && pattern._values == _values;
}

WT_Result WT_Dash_Pattern::default_action(WT_Dash_Pattern& dash_pattern, WT_Stream& stream)
{
    stream.rendition().dash_pattern() = dash_pattern;
    return WT_Result::Success;
}
