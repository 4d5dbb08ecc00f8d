/*
 * Ties horizontal text alignment to the stream's rendition: process passes the value to the
 * stream's action, default_action makes it the current one, and sync returns Success without
 * writing when the current one is equal.
 */
#include "y2d/TextHAlign.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Text_HAlign::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Text_HAlign::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Text_HAlign::process(WT_Stream& stream)
{
    return stream.text_halign_action(*this, stream);
}

WT_Result WT_Text_HAlign::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().text_halign(), stream);
}

WT_Result WT_Text_HAlign::default_action(WT_Text_HAlign& text_halign, WT_Stream& stream)
{
    stream.rendition().text_halign() = text_halign;
    return WT_Result::Success;
}
