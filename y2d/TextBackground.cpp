/*
 * Connects the text background to the stream: process hands it to the stream's action,
 * default_action copies it into the rendition, and sync compares with that copy, so a value
 * already current there is not written again.
 */
#include "y2d/TextBackground.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Text_Background::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Text_Background::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Text_Background::process(WT_Stream& stream)
{
    return stream.text_background_action(*this, stream);
}

WT_Result WT_Text_Background::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().text_background(), stream);
}

bool WT_Text_Background::operator==(const WT_Attribute& other) const
{
    // The id is tested first because the cast below is valid for a text background alone.
    if (other.object_id() != Object_Id)
        return false;
    const WT_Text_Background& text = static_cast<const WT_Text_Background&>(other);
    return text._background == _background && text._offset == _offset;
}

WT_Result WT_Text_Background::default_action(WT_Text_Background& text_background, WT_Stream& stream)
{
    stream.rendition().text_background() = text_background;
    return WT_Result::Success;
}
