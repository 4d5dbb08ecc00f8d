/*
 * Reads, compares and writes a time stamp kept as two 32-bit halves, low half first in both forms.
 * Reading goes through stages counted in _stage, and serialize puts the attribute preamble before
 * what write_form writes.
 */
#include "y2d/blocks/FileTime.h"

#include "y2d/stream/OperandProtocol.h"

WT_FileTime& WT_FileTime::operator=(const WT_FileTime& other)
{
    // _stage is left alone, since it belongs to this object's own read and not to the value.
    WT_Block_Property::operator=(other);
    _low = other._low;
    _high = other._high;
    return *this;
}

bool WT_FileTime::same_value(const WT_Block_Property& other) const
{
    // The id is compared first, so the cast is reached only for another WT_FileTime.
    return other.object_id() == Object_Id && *this == static_cast<const WT_FileTime&>(other);
}

// ASCII stages: 0 the low half, 1 the high half, 2 the rest up to ")";
// binary: 0 the low half, 1 the high half, 2 the "}".
WT_Result WT_FileTime::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool binary = opcode.type() == WT_Opcode::Extended_Binary;
    if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_in_stages(_stage, 3, [&](int32_t stage) {
        switch (stage) {
        case 0:
            return binary ? stream.read_int32(_low) : stream.read_ascii_unsigned(_low);
        case 1:
            return binary ? stream.read_int32(_high) : stream.read_ascii_unsigned(_high);
        default:
            return wt_read_operand_close(opcode, stream);
        }
    }));
    // The halves are read straight into the object, so the pair is whole only once all three
    // stages have succeeded.
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_FileTime::process(WT_Stream& stream)
{
    return stream.filetime_action(*this, stream);
}

WT_Result WT_FileTime::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    return write_form(stream);
}

WT_Result WT_FileTime::write_form(WT_Stream& stream) const
{
    if (stream.options().allow_binary_data) {
        uint8_t payload[8];
        for (int i = 0; i < 4; ++i) {
            // Shifting gives little-endian bytes on any host: a low half of 0x01020304 fills
            // payload[0] to payload[3] with 04 03 02 01.
            payload[i] = uint8_t(_low >> (8 * i));
            payload[4 + i] = uint8_t(_high >> (8 * i));
        }
        return write_binary(stream, payload);
    }
    WT_RETURN_IF_FAILED(begin_ascii(stream));
    WT_RETURN_IF_FAILED(stream.write_ascii_padded_unsigned(_low));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_padded_unsigned(_high));
    return stream.write_text(")");
}
