/*
 * Reads and writes the marker that opens a compressed section. Reading takes no operand bytes:
 * process hands the marker to the stream's action, and default_action records its code as the
 * stream's pending method, which the LZ decoder sets back to 0 at the end of its data.
 */
#include "y2d/compression/CompressionMarker.h"

#include "y2d/stream/OperandProtocol.h"

WT_Result WT_Compression_Marker::materialize(const WT_Opcode& opcode, WT_Stream&)
{
    if (opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Wrong_Opcode_Form;
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Compression_Marker::process(WT_Stream& stream)
{
    return stream.compressed_data_moniker_action(*this, stream);
}

WT_Result WT_Compression_Marker::serialize(WT_Stream& stream) const
{
    // The moniker goes to the file directly: it cannot wait in a hold.
    if (stream.holding_writes())
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    // The target version alone picks the method; _code plays no part in writing.
    uint16_t code = stream.options().target_version > 38 ? 17 : 16;
    const uint8_t moniker[7] = {'{', 0, 0, 0, 0, uint8_t(code), uint8_t(code >> 8)};
    return stream.stream_write_action(stream, sizeof moniker, moniker);
}

WT_Result WT_Compression_Marker::skip_operand(const WT_Opcode&, WT_Stream&)
{
    // The moniker's size is 0, so it gives no length to jump by.
    return WT_Result::Internal_Error;
}

WT_Result WT_Compression_Marker::default_action(WT_Compression_Marker& marker, WT_Stream& stream)
{
    if (stream.pending_uncompression() != 0)
        return WT_Result::Corrupt_Data;
    return stream.set_pending_uncompression(marker.code());
}
