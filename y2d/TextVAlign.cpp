/*
 * Ties vertical text alignment to the stream's rendition: process passes the value to the stream's
 * action, default_action stores it as current, and sync compares with that stored value, writing
 * nothing when the two are equal.
 */
#include "y2d/TextVAlign.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Text_VAlign::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Text_VAlign::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Text_VAlign::process(WT_Stream& stream)
{
    return stream.text_valign_action(*this, stream);
}

WT_Result WT_Text_VAlign::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().text_valign(), stream);
}

WT_Result WT_Text_VAlign::default_action(WT_Text_VAlign& text_valign, WT_Stream& stream)
{
    stream.rendition().text_valign() = text_valign;
    return WT_Result::Success;
}
