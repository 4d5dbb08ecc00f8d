/*
 * Reads and writes an end marker that carries no data of its own: reading skips past the closing
 * parenthesis, and writing puts out a fixed text.
 */
#include "y2d/stream/EndOfKVX.h"

#include "y2d/stream/Stream.h"

WT_Result WT_End_Of_KVX::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    WT_RETURN_IF_FAILED(skip_operand(opcode, stream));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_End_Of_KVX::process(WT_Stream& stream)
{
    return stream.end_of_kvx_action(*this, stream);
}

WT_Result WT_End_Of_KVX::serialize(WT_Stream& stream) const
{
    // The pending drawable and the block reference attribute are dealt with first; a failure
    // returns before the marker is written.
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, WT_Attribute_State::Block_Ref_Bit));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    return stream.write_text("(EndOfKVX)\r\n");
}

WT_Result WT_End_Of_KVX::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return opcode.skip_past_matching_paren(stream);
}
