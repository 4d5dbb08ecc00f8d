/*
 * Reads, writes and applies one int32 scale that shares its opcode bytes with the marker size, so
 * the target version decides whether it may go out. default_action is what puts a scale that was
 * read into the rendition, and sync works against that same entry.
 */
#include "y2d/attributes/MacroScale.h"

#include "y2d/attributes/AttributeProtocol.h"
#include "y2d/attributes/MarkerForms.h"

WT_Result WT_Macro_Scale::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    // The form reader stores nothing unless the operand was read whole, so a failure here keeps
    // the old scale.
    WT_RETURN_IF_FAILED(wt_read_scale_form(opcode, stream, _value));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Macro_Scale::serialize(WT_Stream& stream) const
{
    // 600 is refused here and 601 is the first target that passes.
    if (!wt_writes_macros(stream.options().target_version))
        return WT_Result::Not_Valid_Here;
    return wt_write_scale_form(stream, _value);
}

WT_Result WT_Macro_Scale::process(WT_Stream& stream)
{
    return stream.macro_scale_action(*this, stream);
}

// The other version family's attribute shares the bit; this one is
// neither written nor made current there.
WT_Result WT_Macro_Scale::sync(WT_Stream& stream) const
{
    if (!wt_writes_macros(stream.options().target_version))
        return WT_Result::Not_Valid_Here;
    return wt_sync_attribute(*this, stream.rendition().macro_scale(), stream);
}

WT_Result WT_Macro_Scale::default_action(WT_Macro_Scale& macro_scale, WT_Stream& stream)
{
    stream.rendition().macro_scale() = macro_scale;
    return WT_Result::Success;
}
