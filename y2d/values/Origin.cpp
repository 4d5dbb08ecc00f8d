/*
 * Reads, writes and applies an absolute point that resets the stream's current point. materialize
 * only stores the point; the current point moves when process hands the object to the stream's
 * origin action, for which default_action is the implementation here.
 */
#include "y2d/values/Origin.h"

#include "y2d/stream/OperandProtocol.h"

WT_Result WT_Origin::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(stream.read_points(1, &_point));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Origin::process(WT_Stream& stream)
{
    return stream.origin_action(*this, stream);
}

WT_Result WT_Origin::serialize(WT_Stream& stream, bool update_current_point) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_byte('O'));
    WT_RETURN_IF_FAILED(stream.write_points(1, &_point));
    // Moved only after the point is written, so a failed write leaves the current point alone.
    if (update_current_point)
        stream.set_current_point(_point);
    return WT_Result::Success;
}

WT_Result WT_Origin::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Form;
    // Two int32 coordinates of four bytes each.
    return stream.skip(8);
}

WT_Result WT_Origin::default_action(WT_Origin& origin, WT_Stream& stream)
{
    stream.set_current_point(origin.origin());
    return WT_Result::Success;
}
