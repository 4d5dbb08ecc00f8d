/*
 * Gives the macro scale its action and its rendition slot. process goes to the action,
 * default_action fills the slot, and sync consults it.
 */
#include "y2d/MacroScale.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Macro_Scale::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Macro_Scale::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Macro_Scale::process(WT_Stream& stream)
{
    return stream.macro_scale_action(*this, stream);
}

WT_Result WT_Macro_Scale::sync(WT_Stream& stream) const
{
    // The slot is passed with this scale, which itself stays unchanged because sync is const.
    return wt_sync_attribute(*this, stream.rendition().macro_scale(), stream);
}

WT_Result WT_Macro_Scale::default_action(WT_Macro_Scale& macro_scale, WT_Stream& stream)
{
    stream.rendition().macro_scale() = macro_scale;
    return WT_Result::Success;
}
