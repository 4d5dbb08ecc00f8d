/*
 * Chooses the reader or skipper of the point set by the opcode byte, which a derived kind supplies
 * through forms(). Both methods refuse a foreign opcode before they read any of its operand, and
 * they must accept the same three bytes.
 */
#include "y2d/drawables/PointSetDrawable.h"

#include "y2d/stream/Stream.h"

void WT_Point_Set_Drawable::update_bounds(WT_Stream* stream)
{
    extend_bounds_by_point_set(_point_set, stream);
}

WT_Result WT_Point_Set_Drawable::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    const Opcodes& opcodes = forms();
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Form;
    WT_Result result;
    if (opcode.byte() == opcodes.ascii)
        result = _point_set.materialize_ascii(stream);
    else if (opcode.byte() == opcodes.bits_32)
        result = _point_set.materialize_32(stream);
    else if (opcode.byte() == opcodes.bits_16)
        result = _point_set.materialize_16(stream);
    else
        return WT_Result::Wrong_Opcode_Form;
    // Waiting for data also ends up here as a result other than Success, so the object counts as
    // materialized only once the whole set is read.
    if (result == WT_Result::Success)
        set_materialized(true);
    return result;
}

WT_Result WT_Point_Set_Drawable::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    const Opcodes& opcodes = forms();
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Form;
    if (opcode.byte() == opcodes.ascii)
        return _point_set.skip_ascii(stream);
    if (opcode.byte() == opcodes.bits_32)
        return _point_set.skip_32(stream);
    if (opcode.byte() == opcodes.bits_16)
        return _point_set.skip_16(stream);
    return WT_Result::Wrong_Opcode_Form;
}
