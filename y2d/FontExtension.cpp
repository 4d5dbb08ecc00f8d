/*
 * Carries the two extra font names between stream and rendition. process leaves the decision to
 * the stream's action, default_action makes the names current, and sync passes them with the
 * current ones to the shared helper.
 */
#include "y2d/FontExtension.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Font_Extension::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Font_Extension::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Font_Extension::process(WT_Stream& stream)
{
    return stream.font_extension_action(*this, stream);
}

WT_Result WT_Font_Extension::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().font_extension(), stream);
}

bool WT_Font_Extension::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Font_Extension& extension = static_cast<const WT_Font_Extension&>(other);
    // The names are compared by position, so "A", "B" does not equal "B", "A".
    return extension._first_name == _first_name && extension._second_name == _second_name;
}

WT_Result WT_Font_Extension::default_action(WT_Font_Extension& font_extension, WT_Stream& stream)
{
    stream.rendition().font_extension() = font_extension;
    return WT_Result::Success;
}
