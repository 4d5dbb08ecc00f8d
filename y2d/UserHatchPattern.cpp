/*
 * Connects a user hatch pattern to the stream: process hands it to the stream's action,
 * default_action makes it the rendition's current pattern, and sync compares a wanted pattern with
 * the current one, returning Success at once when they are equal.
 */
#include "y2d/UserHatchPattern.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_User_Hatch_Pattern::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_User_Hatch_Pattern::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_User_Hatch_Pattern::process(WT_Stream& stream)
{
    return stream.user_hatch_pattern_action(*this, stream);
}

WT_Result WT_User_Hatch_Pattern::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().user_hatch_pattern(), stream);
}

bool WT_User_Hatch_Pattern::operator==(const WT_Attribute& other) const
{
    // Other kinds of attribute are unequal, and must be turned away before the cast.
    if (other.object_id() != Object_Id)
        return false;
    const WT_User_Hatch_Pattern& pattern = static_cast<const WT_User_Hatch_Pattern&>(other);
    // Both sizes count in their own order, so sizes 8 and 16 do not equal 16 and 8.
    return pattern._pattern_number == _pattern_number && pattern._first_size == _first_size &&
           pattern._second_size == _second_size;
}

WT_Result WT_User_Hatch_Pattern::default_action(WT_User_Hatch_Pattern& user_hatch_pattern, WT_Stream& stream)
{
    stream.rendition().user_hatch_pattern() = user_hatch_pattern;
    return WT_Result::Success;
}
