/*
 * Reads, writes and applies the line width, one signed 32-bit number. The opcode form selects the
 * reader, and the stream's options select the form written. Sync compares with the rendition's
 * width through the shared helper, and default_action stores a width that was read.
 */
#include "y2d/attributes/LineWeight.h"

#include "y2d/attributes/AttributeProtocol.h"

WT_Result WT_Line_Weight::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        // Other single-byte opcodes are refused before any operand byte is read, so the weight
        // keeps its value.
        if (opcode.byte() != 0x17)
            return WT_Result::Wrong_Opcode_Form;
        WT_RETURN_IF_FAILED(stream.read_int32(_weight));
        break;
    case WT_Opcode::Extended_ASCII:
        // The helper is given the stage and a callback that reads the number, so the ASCII form
        // can keep its progress between calls; the binary form has just one value to read and uses
        // no stage.
        WT_RETURN_IF_FAILED(
            wt_read_ascii_value(opcode, stream, _stage, [&] { return stream.read_ascii_integer(_weight); }));
        break;
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Line_Weight::process(WT_Stream& stream)
{
    return stream.line_weight_action(*this, stream);
}

WT_Result WT_Line_Weight::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    const WT_Stream_Options& options = stream.options();
    // Both conditions are needed: a binary stream for target version 36 still gets text, such as
    // "(LineWeight 5)".
    if (options.allow_binary_data && options.target_version >= 37) {
        WT_RETURN_IF_FAILED(stream.write_byte(0x17));
        return stream.write_int32(_weight);
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(LineWeight "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_weight));
    return stream.write_text(")");
}

WT_Result WT_Line_Weight::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        // The size of the int32 that materialize reads after 0x17.
        return stream.skip(4);
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_past_matching_paren(stream);
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
}

WT_Result WT_Line_Weight::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().line_weight(), stream);
}

bool WT_Line_Weight::operator==(const WT_Attribute& other) const
{
    return other.object_id() == Object_Id && static_cast<const WT_Line_Weight&>(other)._weight == _weight;
}

WT_Result WT_Line_Weight::default_action(WT_Line_Weight& weight, WT_Stream& stream)
{
    // The whole attribute is stored, so the next sync of an equal weight can find it current.
    stream.rendition().line_weight() = weight;
    return WT_Result::Success;
}
