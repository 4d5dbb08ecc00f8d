/*
 * Carries a font file and its descriptive fields between memory and the stream, in a binary and an
 * ASCII layout. materialize picks the reader by the opcode's form, and the reader moves _stage on
 * after each field, so a call that ended in Waiting_For_Data can be repeated and resume there.
 * _count and _done hold the progress inside the block being read, and are reused from block to
 * block. Skipping runs through the same readers with _skipping set. Writing checks the fields and
 * the total size first, then puts them out in the order the readers expect.
 */
#include "y2d/text/EmbeddedFont.h"

#include "y2d/stream/OperandProtocol.h"
#include "y2d/values/PieceReader.h"

#include <climits>

namespace {

// Binary stages: 1 flags, 2 and 3 the codes, then count and bytes of the
// first text (4, 5), the second (6, 7) and the font (8, 9), 10 the "}".
// ASCII stages: 1 flags, 2 and 3 the codes, then for each text its count
// (4, 7), the blank after it (5, 8) and its bytes (6, 9); 10 the "(" before
// the font, 11 its count, 12 its bytes, 13 the rest up to ")".
enum Stage : int32_t {
    Start = 0,
    Flags = 1,
    First_Code = 2,
    Second_Code = 3,
    First_Count = 4,
    First_Bytes = 5,
    Second_Count = 6,
    Second_Bytes = 7,
    Data_Count = 8,
    Data_Bytes = 9,
    Closing_Brace = 10,

    // From here the numbers repeat those of the binary stages with other meanings. Only the
    // opcode's form tells them apart, so a resumed call must come with an opcode of the same form.
    Text1_Count = 4,
    Text1_Blank = 5,
    Text1_Bytes = 6,
    Text2_Count = 7,
    Text2_Blank = 8,
    Text2_Bytes = 9,
    Data_Paren = 10,
    Ascii_Data_Count = 11,
    Ascii_Data_Bytes = 12,
    Closing = 13,
};

// NUL, tab, line feed, carriage return and space.
bool is_blank(uint8_t byte)
{
    return byte == 0 || byte == 9 || byte == 10 || byte == 13 || byte == 32;
}

WT_Result write_block(WT_Stream& stream, const std::vector<uint8_t>& block)
{
    // The cast keeps the value because serialize has already refused a font whose total size
    // passes INT32_MAX.
    WT_RETURN_IF_FAILED(stream.write_int32(int32_t(block.size())));
    return block.empty() ? WT_Result::Success : stream.write_bytes(block.size(), block.data());
}

// One blank separates a count from its bytes, which may begin with blanks
// of their own.
WT_Result write_ascii_block(WT_Stream& stream, const std::vector<uint8_t>& block)
{
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(int32_t(block.size())));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    return block.empty() ? WT_Result::Success : stream.write_bytes(block.size(), block.data());
}

} // namespace

WT_Result WT_Embedded_Font::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    WT_Result result;
    if (opcode.type() == WT_Opcode::Extended_Binary)
        result = materialize_binary(opcode, stream);
    else if (opcode.type() == WT_Opcode::Extended_ASCII)
        result = materialize_ascii(opcode, stream);
    else
        return WT_Result::Wrong_Opcode_Form;
    // The stage and the skipping flag must outlast a wait, or the next call would start over in
    // the middle of the operand. Any other result ends the opcode, and both are reset for the next
    // one.
    if (result == WT_Result::Waiting_For_Data)
        return result;
    _stage = Start;
    _skipping = false;
    if (result == WT_Result::Success)
        set_materialized(true);
    return result;
}

// A count, then its bytes: in binary the count must fit what the opcode
// holds after it.
WT_Result WT_Embedded_Font::read_block(const WT_Opcode& opcode, WT_Stream& stream, std::vector<uint8_t>& block)
{
    // Serves three blocks because each count stage is directly followed by its bytes stage, and
    // that by the next block's count or the closing brace. Two increments therefore lead to the
    // stage the caller falls into. A call resumed in a bytes stage passes over the count, which
    // _count still holds.
    bool counting = _stage == First_Count || _stage == Second_Count || _stage == Data_Count;
    if (counting) {
        WT_RETURN_IF_FAILED(stream.read_int32(_count));
        int64_t operand_size = 0;
        WT_RETURN_IF_FAILED(opcode.binary_remainder(operand_size));
        // What remains of the operand after this count, less one byte for the "}". With 19 bytes
        // in the operand and 10 read up to the first count, 8 are left. A count of 8 passes,
        // though it takes in the later counts; the second count then ends at 22, where left is -4
        // and even a count of 0 is refused.
        int64_t left = operand_size - (stream.logical_position() - _operand_start) - 1;
        if (_count < 0 || _count > left)
            return WT_Result::Corrupt_Data;
        _done = 0;
        ++_stage;
    }
    // _done keeps how far the block has come, so a wait within a large font does not read its
    // beginning again.
    WT_RETURN_IF_FAILED(wt_read_bytes_in_pieces(stream, block, size_t(_count), _done, !_skipping));
    ++_stage;
    return WT_Result::Success;
}

WT_Result WT_Embedded_Font::materialize_binary(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (_stage == Start) {
        int64_t operand_size = 0;
        WT_RETURN_IF_FAILED(opcode.binary_remainder(operand_size));
        // The opcode states its length, so the layout does not matter here. _stage stays at Start,
        // and a repeated call comes back to this skip.
        if (_skipping)
            return stream.skip(operand_size);
        // The limits on the counts and the final length check are measured from this position,
        // which is taken once, before the first field.
        _operand_start = stream.logical_position();
        _stage = Flags;
    }
    // A fresh read falls through from the flags to the brace; a resumed one enters at the field
    // that was waiting.
    switch (_stage) {
    case Flags:
        WT_RETURN_IF_FAILED(stream.read_int32(_flags));
        _stage = First_Code;
        // fall through
    case First_Code:
        WT_RETURN_IF_FAILED(stream.read_byte(_first_code));
        _stage = Second_Code;
        // fall through
    case Second_Code:
        WT_RETURN_IF_FAILED(stream.read_byte(_second_code));
        _stage = First_Count;
        // fall through
    case First_Count:
    case First_Bytes:
        WT_RETURN_IF_FAILED(read_block(opcode, stream, _first_text));
        // fall through
    case Second_Count:
    case Second_Bytes:
        WT_RETURN_IF_FAILED(read_block(opcode, stream, _second_text));
        // fall through
    case Data_Count:
    case Data_Bytes:
        WT_RETURN_IF_FAILED(read_block(opcode, stream, _data));
        // fall through
    case Closing_Brace: {
        uint8_t brace;
        WT_RETURN_IF_FAILED(stream.read_byte(brace));
        int64_t operand_size = 0;
        WT_RETURN_IF_FAILED(opcode.binary_remainder(operand_size));
        // The "}" closes exactly the bytes the opcode claims.
        if (brace != '}' || stream.logical_position() - _operand_start != operand_size)
            return WT_Result::Corrupt_Data;
        return WT_Result::Success;
    }
    default:
        return WT_Result::Internal_Error;
    }
}

WT_Result WT_Embedded_Font::materialize_ascii(const WT_Opcode& opcode, WT_Stream& stream)
{
    for (;;) {
        switch (_stage) {
        // Start needs no preparation in this form, which states no length to measure against.
        case Start:
            _stage = Flags;
            // fall through
        case Flags:
            WT_RETURN_IF_FAILED(stream.read_ascii_integer(_flags));
            _stage = First_Code;
            // fall through
        case First_Code:
        case Second_Code: {
            uint16_t code;
            WT_RETURN_IF_FAILED(stream.read_ascii_uint16(code));
            (_stage == First_Code ? _first_code : _second_code) = uint8_t(code);
            // The two codes share one case: the first pass leads back to it through the loop, the
            // second goes on to the texts.
            _stage = _stage == First_Code ? Second_Code : Text1_Count;
            break;
        }
        case Text1_Count:
        case Text2_Count:
            WT_RETURN_IF_FAILED(stream.read_ascii_integer(_count));
            if (_count < 0)
                return WT_Result::Corrupt_Data;
            _done = 0;
            // The three stages of each text are consecutive, 4 to 6 and 7 to 9, so an increment
            // goes from count to blank to bytes, then from the first text to the second and from
            // there to Data_Paren.
            ++_stage;
            // fall through
        case Text1_Blank:
        case Text2_Blank: {
            uint8_t blank;
            WT_RETURN_IF_FAILED(stream.read_byte(blank));
            // Exactly one byte is taken, since further blanks belong to the text: after "3" and
            // two blanks, "ab" completes a text of three bytes that begins with a blank.
            if (!is_blank(blank))
                return WT_Result::Corrupt_Data;
            ++_stage;
        }
            // fall through
        case Text1_Bytes:
        case Text2_Bytes:
            WT_RETURN_IF_FAILED(wt_read_bytes_in_pieces(stream, _stage == Text1_Bytes ? _first_text : _second_text,
                                                        size_t(_count), _done, !_skipping));
            ++_stage;
            break;
        case Data_Paren:
            // The texts had to be passed by their counts, as a ")" among their bytes would mislead
            // a search for the closing one. What remains is the font's own parentheses around
            // hexadecimal digits, so matching them is enough.
            if (_skipping)
                return opcode.skip_past_matching_paren(stream);
            WT_RETURN_IF_FAILED(stream.skip_whitespace());
            WT_RETURN_IF_FAILED(wt_read_paren(stream, '('));
            _stage = Ascii_Data_Count;
            // fall through
        case Ascii_Data_Count:
            WT_RETURN_IF_FAILED(stream.read_ascii_integer(_count));
            if (_count < 0)
                return WT_Result::Corrupt_Data;
            _done = 0;
            _stage = Ascii_Data_Bytes;
            // fall through
        case Ascii_Data_Bytes:
            // The count is in bytes of the font, each of which takes two hexadecimal digits in the
            // stream.
            WT_RETURN_IF_FAILED(wt_read_hex_in_pieces(stream, _data, size_t(_count), _done));
            _stage = Closing;
            // fall through
        case Closing:
            return opcode.skip_past_matching_paren(stream);
        default:
            return WT_Result::Internal_Error;
        }
    }
}

WT_Result WT_Embedded_Font::process(WT_Stream& stream)
{
    return stream.embedded_font_action(*this, stream);
}

WT_Result WT_Embedded_Font::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    // Flags of 0x100 are refused, as their low 8 bits are 0, while 0x101 passes. The reader
    // accepts such fonts, so one that was read may still be refused here.
    if ((_flags & 0xFF) == 0 || _first_code < 1 || _first_code > 4 || _second_code < 1 || _second_code > 3)
        return WT_Result::Internal_Error;
    // Summed in 64 bits so that large blocks cannot overflow before the comparison. Of the 21
    // bytes, the flags take 4, the two codes 2, the three counts 12 and the "}" 1; the other two
    // match the 16-bit Binary_Code. The limit holds for the ASCII form too, where the counts are
    // also written as int32.
    int64_t size = 21 + int64_t(_first_text.size()) + int64_t(_second_text.size()) + int64_t(_data.size());
    if (size > INT32_MAX)
        return WT_Result::Internal_Error;
    if (stream.options().allow_binary_data) {
        WT_RETURN_IF_FAILED(wt_write_binary_opening(stream, int32_t(size), Binary_Code));
        WT_RETURN_IF_FAILED(stream.write_int32(_flags));
        WT_RETURN_IF_FAILED(stream.write_byte(_first_code));
        WT_RETURN_IF_FAILED(stream.write_byte(_second_code));
        WT_RETURN_IF_FAILED(write_block(stream, _first_text));
        WT_RETURN_IF_FAILED(write_block(stream, _second_text));
        WT_RETURN_IF_FAILED(write_block(stream, _data));
        return stream.write_byte('}');
    }
    WT_RETURN_IF_FAILED(stream.write_continuation_line());
    // Flags 1, codes 2 and 3 and the texts "abc" and "xy" begin as "(Embedded_Font 1 2 3 3 abc 2
    // xy (", followed by the font's count and digits.
    WT_RETURN_IF_FAILED(stream.write_text("(Embedded_Font "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_flags));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_first_code));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_second_code));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(write_ascii_block(stream, _first_text));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(write_ascii_block(stream, _second_text));
    WT_RETURN_IF_FAILED(stream.write_text(" ("));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(int32_t(_data.size())));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_hex(_data.size(), _data.data()));
    return stream.write_text("))");
}

WT_Result WT_Embedded_Font::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    // Set again on each call, including one repeated after a wait; materialize clears it when the
    // operand is done.
    _skipping = true;
    return materialize(opcode, stream);
}
