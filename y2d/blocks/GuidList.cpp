/*
 * Reads and writes a counted list of GUIDs, each nested as an opcode of its own. materialize gives
 * _reader the callbacks that check the count, read a GUID into _nested and append it through
 * add(), so the length of _guids also tells how far a read has come. serialize writes the
 * attribute preamble and then calls write_form, which leaves the preamble out for use inside
 * another opcode.
 */
#include "y2d/blocks/GuidList.h"

#include "y2d/stream/OperandProtocol.h"

#include <new>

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
        // The nested list reader catches a WT_Result thrown by its keep callback, so a failed
        // append becomes the result of the read.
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
    auto check = [&](int32_t count, bool binary) {
        if (binary) {
            int64_t remaining = 0;
            WT_RETURN_IF_FAILED(opcode.binary_remainder(remaining));
            // The GUIDs must fit what the opcode holds.
            if (count < 0)
                return WT_Result::Internal_Error;
            // A nested GUID takes 24 bytes, and 5 go to the count and "}": with 53 bytes
            // remaining, two GUIDs (48) fit and three (72) do not.
            if (int64_t(count) * 24 > remaining - 5)
                return WT_Result::Corrupt_Data;
        }
        // The reader stops once count() reaches the number it read, so GUIDs left from before
        // would pass for items already read.
        _guids.clear();
        return WT_Result::Success;
    };
    WT_RETURN_IF_FAILED(_reader.read(
        opcode, stream, check, [this] { return count(); },
        [this](const WT_Opcode& nested) { return _nested.is_form_of(nested) ? WT_Result::Success : WT_Result::Corrupt_Data; },
        [&](const WT_Opcode& nested) { return _nested.materialize(nested, stream); }, [this] { add(_nested); },
        [](bool) { return WT_Result::Success; }));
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
        // The size counts from the code on: 2 bytes of code, 4 of count and 1 for "}" make 7, so
        // two GUIDs give 55.
        WT_RETURN_IF_FAILED(wt_write_binary_opening(stream, 24 * count() + 7, Binary_Code));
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
