/*
 * Reads and writes a two-state attribute whose derived kind hands over its two opcode bytes at
 * construction. Nothing follows the byte, so materialize decides from the opcode alone and takes
 * nothing from the stream.
 */
#include "y2d/attributes/OnOffAttribute.h"

#include "y2d/stream/OperandProtocol.h"

WT_Result WT_On_Off_Attribute::materialize(const WT_Opcode& opcode, WT_Stream&)
{
    if (opcode.type() != WT_Opcode::Single_Byte || (opcode.byte() != _on_byte && opcode.byte() != _off_byte))
        return WT_Result::Wrong_Opcode_Form;
    set(opcode.byte() == _on_byte);
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_On_Off_Attribute::skip_operand(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Success;
}

WT_Result WT_On_Off_Attribute::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    return stream.write_byte(on() ? _on_byte : _off_byte);
}

bool WT_On_Off_Attribute::operator==(const WT_Attribute& other) const
{
    // The id is tested first because the cast holds only for the same kind.
    return other.object_id() == object_id() && static_cast<const WT_On_Off_Attribute&>(other).on() == on();
}
