/*
 * Connects a user fill pattern to the stream: process hands it to the stream's action,
 * default_action copies it into the rendition, and sync measures a wanted pattern against that
 * copy, returning early when they are equal.
 */
#include "y2d/UserFillPattern.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_User_Fill_Pattern::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_User_Fill_Pattern::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_User_Fill_Pattern::process(WT_Stream& stream)
{
    return stream.user_fill_pattern_action(*this, stream);
}

WT_Result WT_User_Fill_Pattern::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().user_fill_pattern(), stream);
}

bool WT_User_Fill_Pattern::operator==(const WT_Attribute& other) const
{
    // Guards the cast below against attributes of other kinds.
    if (other.object_id() != Object_Id)
        return false;
    const WT_User_Fill_Pattern& pattern = static_cast<const WT_User_Fill_Pattern&>(other);
    // The same number at another scale is a different value, so sync does not take it as already
    // current.
    return pattern._pattern_number == _pattern_number && pattern._scale == _scale;
}

WT_Result WT_User_Fill_Pattern::default_action(WT_User_Fill_Pattern& user_fill_pattern, WT_Stream& stream)
{
    stream.rendition().user_fill_pattern() = user_fill_pattern;
    return WT_Result::Success;
}
