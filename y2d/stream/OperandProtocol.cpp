/*
 * Builds the small steps that operand readers and writers share: openings, closings, passes over
 * an operand and moves of a reader's stage. A failure goes straight back to the caller, and a
 * stage moves only after its read has succeeded, so a read that waits for data can be repeated at
 * the same stage. The stage numbers are the caller's own.
 */
#include "y2d/stream/OperandProtocol.h"

WT_Result wt_write_attribute_preamble(WT_Stream& stream)
{
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    WT_Attribute_State& desired = stream.desired_rendition();
    desired.block_ref();
    return desired.sync(stream, WT_Attribute_State::Block_Ref_Bit);
}

WT_Result wt_write_binary_opening(WT_Stream& stream, int32_t size, int32_t code)
{
    // These three writes take 1 + 4 + 2 = 7 bytes. An operand of 10 bytes needs size 2 + 10 + 1 =
    // 13, since the brace and the size itself are not counted.
    WT_RETURN_IF_FAILED(stream.write_byte('{'));
    WT_RETURN_IF_FAILED(stream.write_int32(size));
    return stream.write_int16(code);
}

WT_Result wt_skip_extended_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_past_matching_paren(stream);
    case WT_Opcode::Extended_Binary: {
        int64_t remaining = 0;
        WT_RETURN_IF_FAILED(opcode.binary_remainder(remaining));
        return stream.skip(remaining);
    }
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
}

WT_Result wt_skip_ascii_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    return opcode.skip_past_matching_paren(stream);
}

WT_Result wt_peek_byte(WT_Stream& stream, uint8_t& byte)
{
    WT_RETURN_IF_FAILED(stream.read_byte(byte));
    return stream.put_back_byte(byte);
}

WT_Result wt_read_closing_brace(WT_Stream& stream)
{
    uint8_t byte = 0;
    WT_RETURN_IF_FAILED(stream.read_byte(byte));
    // A wrong byte has been consumed by now and is not put back.
    return byte == '}' ? WT_Result::Success : WT_Result::Corrupt_Data;
}

WT_Result wt_read_operand_close(const WT_Opcode& opcode, WT_Stream& stream)
{
    return opcode.type() == WT_Opcode::Extended_Binary ? wt_read_closing_brace(stream)
                                                       : opcode.skip_past_matching_paren(stream);
}

WT_Result wt_read_paren(WT_Stream& stream, uint8_t paren)
{
    uint8_t byte;
    WT_RETURN_IF_FAILED(stream.read_byte(byte));
    // The depth changes only after the byte has matched, so waiting or corrupt data leave it as it
    // was.
    if (byte != paren)
        return WT_Result::Corrupt_Data;
    if (paren == '(')
        stream.increment_paren_depth();
    else
        stream.decrement_paren_depth();
    return WT_Result::Success;
}

WT_Result wt_peek_end(WT_Stream& stream, int32_t& stage, int32_t closing, int32_t next)
{
    uint8_t byte = 0;
    WT_RETURN_IF_FAILED(wt_peek_byte(stream, byte));
    // The ")" must stay unread, because the closing stage of wt_read_ascii_operand still has to
    // meet it to finish the opcode.
    stage = byte == ')' ? closing : next;
    return WT_Result::Success;
}

WT_Result wt_read_option_word(WT_Optioncode& optioncode, WT_Stream& stream, int32_t& stage, int32_t closing,
                              int32_t reading)
{
    WT_RETURN_IF_FAILED(optioncode.get_optioncode(stream));
    stage = optioncode.type() == WT_Opcode::Closing_Paren ? closing : reading;
    return WT_Result::Success;
}

WT_Result wt_skip_option(const WT_Optioncode& optioncode, WT_Stream& stream)
{
    if (optioncode.token()[0] != '(')
        return WT_Result::Success;
    return optioncode.skip_past_matching_paren(stream);
}
