/*
 * Converts a block's 16-byte identifier between its four fields, the stream's two forms and one
 * flat byte array. guid() sets the layout of that array, which both the binary form and operator==
 * use, and materialize reads the fields back in the same order. In ASCII the first three fields
 * are decimal numbers and the last eight bytes hexadecimal.
 */
#include "y2d/blocks/Guid.h"

#include "y2d/stream/OperandProtocol.h"

#include <cstring>

WT_Guid::WT_Guid(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t* data4)
    : _data1(data1), _data2(data2), _data3(data3)
{
    // data4 must point to eight readable bytes; sizeof measures the member array, not the pointer.
    std::memcpy(_data4, data4, sizeof _data4);
}

// WT_Item() is built afresh, so the copy does not take over the other GUID's place in a list.
WT_Guid::WT_Guid(const WT_Guid& other)
    : WT_Item(), WT_Block_Property(other), _data1(other._data1), _data2(other._data2), _data3(other._data3)
{
    std::memcpy(_data4, other._data4, sizeof _data4);
}

WT_Guid& WT_Guid::operator=(const WT_Guid& other)
{
    // The assignment of WT_Item is not called: this GUID keeps its own list links, and its _stage
    // too.
    WT_Block_Property::operator=(other);
    _data1 = other._data1;
    _data2 = other._data2;
    _data3 = other._data3;
    std::memcpy(_data4, other._data4, sizeof _data4);
    return *this;
}

WT_Guid::Bytes WT_Guid::guid() const
{
    Bytes bytes;
    // Data1 0x11223344 becomes 44 33 22 11 whatever the host's byte order; _data4 is already bytes
    // and is copied unswapped.
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = uint8_t(_data1 >> (8 * i));
    bytes[4] = uint8_t(_data2);
    bytes[5] = uint8_t(_data2 >> 8);
    bytes[6] = uint8_t(_data3);
    bytes[7] = uint8_t(_data3 >> 8);
    std::memcpy(&bytes[8], _data4, sizeof _data4);
    return bytes;
}

bool WT_Guid::same_value(const WT_Block_Property& other) const
{
    return other.object_id() == Object_Id && *this == static_cast<const WT_Guid&>(other);
}

// Stages: 0 Data1, 1 Data2, 2 Data3, 3 Data4, 4 the end: the rest up to
// ")" in ASCII, "}" in binary. The numbers and the digits skip the white
// space before them.
WT_Result WT_Guid::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool binary = opcode.type() == WT_Opcode::Extended_Binary;
    if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_in_stages(_stage, 5, [&](int32_t stage) {
        switch (stage) {
        case 0:
            return binary ? stream.read_int32(_data1) : stream.read_ascii_unsigned(_data1);
        case 1:
            return binary ? stream.read_int16(_data2) : stream.read_ascii_uint16(_data2);
        case 2:
            return binary ? stream.read_int16(_data3) : stream.read_ascii_uint16(_data3);
        case 3:
            return binary ? stream.read(sizeof _data4, _data4) : stream.read_hex(sizeof _data4, _data4);
        default:
            return wt_read_operand_close(opcode, stream);
        }
    }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Guid::process(WT_Stream& stream)
{
    return stream.guid_action(*this, stream);
}

WT_Result WT_Guid::write_form(WT_Stream& stream) const
{
    // The array guid() returns lives until the end of the return statement, so its pointer holds
    // through write_binary.
    if (stream.options().allow_binary_data)
        return write_binary(stream, guid().data());
    WT_RETURN_IF_FAILED(begin_ascii(stream));
    // Data1 may exceed INT32_MAX and needs the unsigned writer; the 16-bit fields, at most 65535,
    // fit a signed integer.
    WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(_data1));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_data2));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_data3));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_hex(sizeof _data4, _data4));
    return stream.write_text(" )");
}
