/*
 * Reads and writes an operand made of a flag, an optional GUID list and a counted run of bytes.
 * materialize is a state machine in which each stage names the next, and _stage, _nested_read and
 * _operand_end carry a read across calls when data runs out. serialize writes the same parts in
 * the same order, and its flag tells the reader whether a list follows.
 */
#include "y2d/blocks/SignData.h"

#include "y2d/stream/OperandProtocol.h"

#include <climits>

namespace {

// Stages: 0 a new operand, 1 the flag, 2 the GUID list, 3 the count, 4 the
// bytes, 5 the end: "}" or the rest up to ")".
enum Stage : int32_t { Start = 0, Flag = 1, Guids = 2, Count = 3, Bytes = 4, End = 5 };

} // namespace

WT_Result WT_Sign_Data::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool binary = opcode.type() == WT_Opcode::Extended_Binary;
    if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    // Each result passes through here: a failure sends the next call back to Start, while a wait
    // keeps the stage so that the next call resumes there.
    auto step = [this](WT_Result result) {
        if (result != WT_Result::Success && result != WT_Result::Waiting_For_Data) {
            _stage = Start;
            _nested_read = false;
        }
        return result;
    };
    for (;;) {
        switch (_stage) {
        case Start: {
            // The end is fixed once, before anything is read, so later stages can measure what is
            // left even after a wait. ASCII has no size to measure by, hence the largest value.
            _operand_end = INT64_MAX;
            if (binary) {
                int64_t remaining = 0;
                WT_RETURN_IF_FAILED(step(opcode.binary_remainder(remaining)));
                _operand_end = stream.logical_position() + remaining;
            }
            // Old contents go only at the start of an operand; clearing them on a resumed call
            // would lose the parts already read.
            _guid_list = WT_Guid_List();
            _data.clear();
            _nested_read = false;
            _stage = Flag;
            break;
        }
        case Flag:
            if (binary) {
                uint8_t flag = 0;
                WT_RETURN_IF_FAILED(step(stream.read_byte(flag)));
                // The binary flag is the character '0', not the byte 0; any other byte announces a
                // GUID list.
                _stage = flag == '0' ? Count : Guids;
            } else {
                int32_t flag = 0;
                WT_RETURN_IF_FAILED(step(stream.read_ascii_integer(flag)));
                _stage = flag == 0 ? Count : Guids;
            }
            break;
        case Guids:
            if (!_nested_read) {
                WT_RETURN_IF_FAILED(step(_nested_opcode.get_opcode(stream)));
                if (!WT_Guid_List::is_form_of(_nested_opcode))
                    return step(WT_Result::Corrupt_Data);
                // Records that the nested opcode has been consumed, so a resumed read goes on with
                // its operand instead of reading another opcode.
                _nested_read = true;
            }
            WT_RETURN_IF_FAILED(step(_guid_list.materialize(_nested_opcode, stream)));
            _nested_read = false;
            _stage = Count;
            break;
        case Count:
            // In binary, a remainder of 16 less 1 for the flag and 4 for the count leaves 11; one
            // goes to "}", so a count of 10 passes and 11 is corrupt.
            WT_RETURN_IF_FAILED(step(_data.read_count(stream, binary)));
            // The bytes and "}" must fit what the opcode holds.
            if (_data.count() < 0 || int64_t(_data.count()) > _operand_end - stream.logical_position() - 1)
                return step(WT_Result::Corrupt_Data);
            _stage = Bytes;
            break;
        case Bytes:
            WT_RETURN_IF_FAILED(step(_data.read_bytes(stream, binary)));
            _stage = End;
            break;
        case End:
            WT_RETURN_IF_FAILED(
                step(wt_read_operand_close(opcode, stream)));
            // Lets the same object read another operand from the beginning.
            _stage = Start;
            set_materialized(true);
            return WT_Result::Success;
        default:
            return step(WT_Result::Internal_Error);
        }
    }
}

WT_Result WT_Sign_Data::process(WT_Stream& stream)
{
    return stream.sign_data_action(*this, stream);
}

WT_Result WT_Sign_Data::serialize(WT_Stream& stream) const
{
    // Checked before the preamble, so a refused version writes nothing.
    if (stream.options().target_version >= 600)
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    bool guids = _guid_list.count() > 0;
    // The 8 are 2 bytes of code, 1 of flag, 4 of count and 1 for "}". Ten data bytes give 18, or
    // 54 with a list of one GUID, whose whole form takes 36. The sum is 64-bit so that it can be
    // compared with INT32_MAX before it is narrowed.
    int64_t size = int64_t(data().size()) + 8 + (guids ? _guid_list.binary_size() : 0);
    if (size > INT32_MAX)
        return WT_Result::Internal_Error;
    if (stream.options().allow_binary_data) {
        WT_RETURN_IF_FAILED(wt_write_binary_opening(stream, int32_t(size), Binary_Code));
        WT_RETURN_IF_FAILED(stream.write_byte(guids ? '1' : '0'));
        if (guids)
            WT_RETURN_IF_FAILED(_guid_list.write_form(stream));
        WT_RETURN_IF_FAILED(_data.serialize(stream));
        return stream.write_byte('}');
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text(guids ? "(SignData 1" : "(SignData 0"));
    if (guids)
        WT_RETURN_IF_FAILED(_guid_list.write_form(stream));
    WT_RETURN_IF_FAILED(_data.serialize(stream));
    return stream.write_text(" )");
}

WT_Result WT_Sign_Data::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}
