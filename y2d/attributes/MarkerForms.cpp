/*
 * Converts one int32 to and from the opcodes that a marker attribute and a macro attribute have in
 * common. No version is looked at here; that is left to the callers.
 */
#include "y2d/attributes/MarkerForms.h"

#include "y2d/stream/OperandProtocol.h"

WT_Result wt_write_scale_form(WT_Stream& stream, int32_t value)
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    if (stream.options().allow_binary_data) {
        WT_RETURN_IF_FAILED(stream.write_byte('s'));
        return stream.write_int32(value);
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("S "));
    return stream.write_ascii_integer(value);
}

WT_Result wt_read_scale_form(const WT_Opcode& opcode, WT_Stream& stream, int32_t& value)
{
    // The opcode byte picks the form and the stream's options have no say, so both forms can be
    // read whatever is set for output.
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Form;
    int32_t read = 0;
    if (opcode.byte() == 's')
        WT_RETURN_IF_FAILED(stream.read_int32(read));
    else if (opcode.byte() == 'S')
        WT_RETURN_IF_FAILED(stream.read_ascii_integer(read));
    else
        return WT_Result::Wrong_Opcode_Form;
    value = read;
    return WT_Result::Success;
}

WT_Result wt_write_glyph_form(WT_Stream& stream, int32_t value)
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_continuation_line());
    WT_RETURN_IF_FAILED(stream.write_text("G "));
    return stream.write_ascii_integer(value);
}

WT_Result wt_read_glyph_form(const WT_Opcode& opcode, WT_Stream& stream, int32_t& value)
{
    if (opcode.type() != WT_Opcode::Single_Byte || opcode.byte() != 'G')
        return WT_Result::Wrong_Opcode_Form;
    // The local takes the digits first, so a read that fails or has to wait leaves the caller's
    // value as it was.
    int32_t read = 0;
    WT_RETURN_IF_FAILED(stream.read_ascii_integer(read));
    value = read;
    return WT_Result::Success;
}
