/*
 * Lets the stream's action receive a macro index, with default_action recording it as current.
 * sync passes the wanted index and the current one to the shared helper.
 */
#include "y2d/MacroIndex.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Macro_Index::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Macro_Index::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Macro_Index::process(WT_Stream& stream)
{
    return stream.macro_index_action(*this, stream);
}

WT_Result WT_Macro_Index::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().macro_index(), stream);
}

WT_Result WT_Macro_Index::default_action(WT_Macro_Index& macro_index, WT_Stream& stream)
{
    // Must write the same slot that sync reads.
    stream.rendition().macro_index() = macro_index;
    return WT_Result::Success;
}
