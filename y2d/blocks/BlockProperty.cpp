/*
 * Puts the common frame around the small block values and recognises it when an opcode is read;
 * the kind supplies code, token and payload. A value standing alone goes through serialize, while
 * a record calls write_form and flushes the pending drawable itself.
 */
#include "y2d/blocks/BlockProperty.h"

#include "y2d/stream/OperandProtocol.h"

#include <cstring>

WT_Result WT_Block_Property::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    return write_form(stream);
}

WT_Result WT_Block_Property::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

bool WT_Block_Property::is_form_of(const WT_Opcode& opcode) const
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_Binary:
        return opcode.binary_code() == binary_code();
    case WT_Opcode::Extended_ASCII:
        return opcode.token_is(ascii_token());
    default:
        return false;
    }
}

WT_Result WT_Block_Property::write_binary(WT_Stream& stream, const uint8_t* payload) const
{
    int32_t size = payload_size();
    // The largest payload, the password, is 32 bytes.
    uint8_t bytes[48];
    // The frame takes 8 of the 48 bytes, so a payload may not exceed 40.
    size_t length = size_t(binary_length());
    bytes[0] = '{';
    // Counts what follows the size: code, payload and "}". A 2-byte payload gives 5, in a form of
    // 10 bytes.
    uint32_t field = uint32_t(size + 3);
    for (int i = 0; i < 4; ++i)
        bytes[size_t(1 + i)] = uint8_t(field >> (8 * i));
    bytes[5] = uint8_t(binary_code());
    bytes[6] = uint8_t(binary_code() >> 8);
    std::memcpy(&bytes[7], payload, size_t(size));
    bytes[length - 1] = '}';
    return stream.write(length, bytes);
}

WT_Result WT_Block_Property::begin_ascii(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(stream.write_continuation_line());
    WT_RETURN_IF_FAILED(stream.write_text(ascii_token()));
    return stream.write_text(" ");
}
