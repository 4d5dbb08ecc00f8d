/*
 * Reads and writes a block of application bytes with its description, in a binary or an ASCII
 * form. The reader is a switch that falls from one stage to the next, and a resumed call jumps
 * straight to the stage it had reached. In binary, the size in the opcode limits the byte count,
 * so the writer has to work out that size exactly before it writes anything of the opcode.
 */
#include "y2d/info/UserData.h"

#include "y2d/stream/OperandProtocol.h"

#include <climits>

namespace {

// Stages: 0 a new operand, 1 the description, 2 the count, 3 the bytes,
// 4 the end: ")" (ASCII) or "}" (binary).
enum Stage : int32_t { Start = 0, Description = 1, Count = 2, Bytes = 3, End = 4 };

// The size of a description as the binary form writes it: quoted and
// escaped, or counted.
int64_t written_size(const WT_Stream_String& text)
{
    // Must agree with what the description's serialize writes, or the size in the opcode would be
    // wrong. Four Unicode characters take 6 + 8 = 14 bytes.
    if (text.format() == WT_Stream_String::Unicode)
        return 6 + 2 * int64_t(text.length());
    int64_t size = 2;
    const char* narrow = text.ascii();
    // A backslash or a quote takes two bytes because it is escaped: it's is 2 for the quotes plus
    // 5, so 7.
    for (int32_t i = 0; i < text.length(); ++i)
        size += narrow[i] == '\\' || narrow[i] == '\'' ? 2 : 1;
    return size;
}

} // namespace

WT_Result WT_User_Data::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool binary = opcode.type() == WT_Opcode::Extended_Binary;
    if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    int64_t operand_size = 0;
    switch (_stage) {
    case Start:
        if (binary)
            WT_RETURN_IF_FAILED(opcode.binary_remainder(operand_size));
        // Kept in a member because the check of the count may happen in a later call.
        _operand_start = stream.logical_position();
        _description = WT_Stream_String();
        _data.clear();
        // Each stage is recorded before falling into it, so that a wait for data resumes there and
        // does not read earlier parts twice.
        _stage = Description;
        // fall through
    case Description:
        WT_RETURN_IF_FAILED(wt_reader_step(_description.materialize(stream), _stage));
        _stage = Count;
        // fall through
    case Count:
        WT_RETURN_IF_FAILED(wt_reader_step(_data.read_count(stream, binary), _stage));
        // Fetched again because operand_size is local and still 0 when a call resumes at this
        // stage.
        if (binary)
            WT_RETURN_IF_FAILED(wt_reader_step(opcode.binary_remainder(operand_size), _stage));
        // The count must fit what the opcode holds after it; in ASCII the
        // bytes come in pieces, so memory follows what really arrives.
        if (_data.count() < 0 ||
            (binary && _data.count() > operand_size - (stream.logical_position() - _operand_start) - 1)) {
            _stage = Start;
            return WT_Result::Corrupt_Data;
        }
        _stage = Bytes;
        // fall through
    case Bytes:
        WT_RETURN_IF_FAILED(wt_reader_step(_data.read_bytes(stream, binary), _stage));
        _stage = End;
        // fall through
    case End:
        if (binary) {
            uint8_t brace;
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_byte(brace), _stage));
            // Also catches a count that is too small, unless the data byte found here happens to
            // be a brace.
            if (brace != '}') {
                _stage = Start;
                return WT_Result::Corrupt_Data;
            }
        } else {
            WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
        }
        break;
    default:
        _stage = Start;
        return WT_Result::Internal_Error;
    }
    _stage = Start;
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_User_Data::process(WT_Stream& stream)
{
    return stream.user_data_action(*this, stream);
}

WT_Result WT_User_Data::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, Required_Attributes));
    // The count is written as an int32, so this limit holds for both forms.
    if (data().size() > size_t(INT32_MAX))
        return WT_Result::Internal_Error;
    if (!_description.fits_one_operand(stream.options().allow_binary_data))
        return WT_Result::Not_Valid_Here;
    if (stream.options().allow_binary_data) {
        // The code, the description, the count, the bytes and "}".
        int64_t size = 2 + written_size(_description) + 4 + int64_t(data().size()) + 1;
        // The sum is made in 64 bits, since data within the limit can still pass it once the rest
        // is added. A description of 4 bytes with 10 data bytes gives 2 + 4 + 4 + 10 + 1 = 21.
        if (size > INT32_MAX)
            return WT_Result::Internal_Error;
        WT_RETURN_IF_FAILED(wt_write_binary_opening(stream, int32_t(size), Binary_Code));
        WT_RETURN_IF_FAILED(_description.serialize(stream, true));
        WT_RETURN_IF_FAILED(_data.serialize(stream));
        return stream.write_byte('}');
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(UserData "));
    WT_RETURN_IF_FAILED(_description.serialize(stream, true));
    WT_RETURN_IF_FAILED(_data.serialize(stream));
    return stream.write_text(" )");
}

WT_Result WT_User_Data::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}
