/*
 * Reads, writes and compares a single on/off value in ASCII. The read goes through a shared helper
 * that keeps its place in the object's stage, and the object counts as materialized only when that
 * helper reports success. Sync compares with the copy in the stream's rendition, which the default
 * action replaces.
 */
#include "y2d/settings/PlotOptimized.h"

#include "y2d/attributes/AttributeProtocol.h"

WT_Result WT_Plot_Optimized::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_ascii_value(opcode, stream, _stage, [&] {
        // A failed read returns before the value is set, so the old one stays. Any nonzero integer
        // counts as on: 7 is later written as 1.
        int32_t value = 0;
        WT_RETURN_IF_FAILED(stream.read_ascii_integer(value));
        set(value != 0);
        return WT_Result::Success;
    }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Plot_Optimized::process(WT_Stream& stream)
{
    return stream.plot_optimized_action(*this, stream);
}

WT_Result WT_Plot_Optimized::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    return stream.write_text(plot_optimized() ? "(PlotOptimized 1)" : "(PlotOptimized 0)");
}

WT_Result WT_Plot_Optimized::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_Plot_Optimized::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().drawing_settings().plot_optimized(), stream);
}

bool WT_Plot_Optimized::operator==(const WT_Attribute& other) const
{
    // The id is tested before the cast, which is valid only for the same class.
    return other.object_id() == Object_Id && static_cast<const WT_Plot_Optimized&>(other)._optimized == _optimized;
}

WT_Result WT_Plot_Optimized::default_action(WT_Plot_Optimized& optimized, WT_Stream& stream)
{
    stream.rendition().drawing_settings().plot_optimized() = optimized;
    return WT_Result::Success;
}
