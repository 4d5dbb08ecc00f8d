/*
 * Moves a fill pattern from process, through the stream's action, to the rendition when that
 * action is default_action. For output, sync pairs it with the rendition's current pattern in the
 * shared helper.
 */
#include "y2d/FillPattern.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Fill_Pattern::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Fill_Pattern::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Fill_Pattern::process(WT_Stream& stream)
{
    return stream.fill_pattern_action(*this, stream);
}

WT_Result WT_Fill_Pattern::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().fill_pattern(), stream);
}

bool WT_Fill_Pattern::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Fill_Pattern& pattern = static_cast<const WT_Fill_Pattern&>(other);
    // The scale is compared exactly, even when its option bit is clear: equal ids and options with
    // scales 0.0 and 2.0 are unequal.
    return pattern._pattern_id == _pattern_id && pattern._scale == _scale && pattern._options_set == _options_set;
}

WT_Result WT_Fill_Pattern::default_action(WT_Fill_Pattern& fill_pattern, WT_Stream& stream)
{
    stream.rendition().fill_pattern() = fill_pattern;
    return WT_Result::Success;
}
