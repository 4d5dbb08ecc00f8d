#include "y2d/blocks/GuidList.h"

#include "y2d/stream/OperandProtocol.h"

#include <new>

namespace {

// Stages: 0 the count, 1 the GUIDs, 2 the end: "}" or the rest up to ")".
enum Stage : int32_t { Count = 0, Guids = 1, End = 2 };

} // namespace

WT_Guid_List& WT_Guid_List::operator=(const WT_Guid_List& other)
{
    WT_Object::operator=(other);
    _guids = other._guids;
    return *this;
}

void WT_Guid_List::add(const WT_Guid& guid)
{
    try {
        _guids.push_back(guid);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

bool WT_Guid_List::is_form_of(const WT_Opcode& opcode)
{
    return (opcode.type() == WT_Opcode::Extended_Binary && opcode.binary_code() == Binary_Code) ||
           (opcode.type() == WT_Opcode::Extended_ASCII && opcode.token_is("(GuidList"));
}

WT_Result WT_Guid_List::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool binary = opcode.type() == WT_Opcode::Extended_Binary;
    if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    auto fail = [this](WT_Result result) {
        if (result != WT_Result::Waiting_For_Data) {
            _stage = Count;
            _nested_read = false;
        }
        return result;
    };
    WT_Result result = WT_Result::Success;
    switch (_stage) {
    case Count:
        result = binary ? stream.read_int32(_expected) : stream.read_ascii_integer(_expected);
        if (result != WT_Result::Success)
            return fail(result);
        if (binary) {
            int64_t remaining = 0;
            result = opcode.binary_remainder(remaining);
            if (result != WT_Result::Success)
                return fail(result);
            // The GUIDs must fit what the opcode holds.
            if (_expected < 0)
                return fail(WT_Result::Internal_Error);
            if (int64_t(_expected) * 24 > remaining - 5)
                return fail(WT_Result::Corrupt_Data);
        }
        _guids.clear();
        _nested_read = false;
        _stage = Guids;
        // fall through
    case Guids:
        while (int32_t(_guids.size()) < _expected) {
            if (!_nested_read) {
                result = _nested_opcode.get_opcode(stream);
                if (result != WT_Result::Success)
                    return fail(result);
                if (!_nested.is_form_of(_nested_opcode))
                    return fail(WT_Result::Corrupt_Data);
                _nested_read = true;
            }
            result = _nested.materialize(_nested_opcode, stream);
            if (result != WT_Result::Success)
                return fail(result);
            _nested_read = false;
            try {
                add(_nested);
            } catch (WT_Result thrown) {
                return fail(thrown);
            }
        }
        _stage = End;
        // fall through
    case End:
        result = wt_read_operand_close(opcode, stream);
        if (result != WT_Result::Success)
            return fail(result);
        break;
    default:
        return fail(WT_Result::Internal_Error);
    }
    _stage = Count;
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Guid_List::process(WT_Stream& stream)
{
    return stream.guid_list_action(*this, stream);
}

WT_Result WT_Guid_List::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    return write_form(stream);
}

WT_Result WT_Guid_List::write_form(WT_Stream& stream) const
{
    if (stream.options().allow_binary_data) {
        WT_RETURN_IF_FAILED(stream.write_byte('{'));
        WT_RETURN_IF_FAILED(stream.write_int32(24 * count() + 7));
        WT_RETURN_IF_FAILED(stream.write_int16(Binary_Code));
        WT_RETURN_IF_FAILED(stream.write_int32(count()));
        for (const WT_Guid& guid : _guids)
            WT_RETURN_IF_FAILED(guid.write_form(stream));
        return stream.write_byte('}');
    }
    WT_RETURN_IF_FAILED(stream.write_continuation_line());
    WT_RETURN_IF_FAILED(stream.write_text("(GuidList "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(count()));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    for (const WT_Guid& guid : _guids) {
        WT_RETURN_IF_FAILED(guid.write_form(stream));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
    }
    return stream.write_text(")");
}

WT_Result WT_Guid_List::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}
