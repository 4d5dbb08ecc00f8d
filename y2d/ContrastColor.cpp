/*
 * Passes a contrast colour between a stream and its rendition. process hands the object to the
 * stream's action, default_action is an action that stores it in the rendition, and sync gives the
 * shared helper both this colour and the rendition's one.
 */
#include "y2d/ContrastColor.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Contrast_Color::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Contrast_Color::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Contrast_Color::process(WT_Stream& stream)
{
    return stream.contrast_color_action(*this, stream);
}

WT_Result WT_Contrast_Color::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().contrast_color(), stream);
}

bool WT_Contrast_Color::operator==(const WT_Attribute& other) const
{
    // The id is checked first because the cast below is unchecked.
    if (other.object_id() != Object_Id)
        return false;
    const WT_Contrast_Color& color = static_cast<const WT_Contrast_Color&>(other);
    return color._rgba == _rgba;
}

WT_Result WT_Contrast_Color::default_action(WT_Contrast_Color& contrast_color, WT_Stream& stream)
{
    stream.rendition().contrast_color() = contrast_color;
    return WT_Result::Success;
}
