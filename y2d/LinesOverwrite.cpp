/*
 * Hands the overwrite setting to the stream's action, or stores it in the rendition through
 * default_action. sync refers to that same rendition slot.
 */
#include "y2d/LinesOverwrite.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Lines_Overwrite::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Lines_Overwrite::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Lines_Overwrite::process(WT_Stream& stream)
{
    // The action's result is returned unchanged, so a failing action makes process fail.
    return stream.lines_overwrite_action(*this, stream);
}

WT_Result WT_Lines_Overwrite::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().lines_overwrite(), stream);
}

WT_Result WT_Lines_Overwrite::default_action(WT_Lines_Overwrite& lines_overwrite, WT_Stream& stream)
{
    stream.rendition().lines_overwrite() = lines_overwrite;
    return WT_Result::Success;
}
