/*
 * Reads, writes and applies the outline switch, whose presence in the stream means on and which
 * carries no value. Writing starts in sync, which passes over an off delineate, and ends in
 * serialize, which picks the binary or ASCII form. Applying an on delineate also clears the
 * rendition's fill.
 */
#include "y2d/attributes/Delineate.h"

#include "y2d/attributes/AttributeProtocol.h"

WT_Result WT_Delineate::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        WT_RETURN_IF_FAILED(wt_read_paren(stream, ')'));
        break;
    case WT_Opcode::Extended_Binary: {
        uint8_t byte;
        WT_RETURN_IF_FAILED(stream.read_byte(byte));
        if (byte != '}')
            return WT_Result::Corrupt_Data;
        break;
    }
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
    set(true);
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Delineate::process(WT_Stream& stream)
{
    return stream.delineate_action(*this, stream);
}

WT_Result WT_Delineate::serialize(WT_Stream& stream) const
{
    // 600 is refused and 601 accepted. The test precedes the one for off, so even an off delineate
    // fails here when serialized directly for an old target.
    if (stream.options().target_version <= 600)
        return WT_Result::Not_Valid_Here;
    if (!delineate())
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    if (stream.options().allow_binary_data) {
        // The length 3 is two bytes for the 16-bit code and one for the closing brace.
        WT_RETURN_IF_FAILED(wt_write_binary_opening(stream, 3, Binary_Code));
        return stream.write_byte('}');
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    return stream.write_text("(Delineate)");
}

// The operand is only the closing byte; it is passed over like any other.
WT_Result WT_Delineate::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

WT_Result WT_Delineate::sync(WT_Stream& stream) const
{
    // Returns before the comparison, so the rendition's delineate stays as it was.
    if (!delineate())
        return WT_Result::Success;
    return wt_sync_attribute(*this, stream.rendition().delineate(), stream);
}

bool WT_Delineate::operator==(const WT_Attribute& other) const
{
    // The byte is only ever 0 or 0xFF, so comparing bytes compares on with on.
    return other.object_id() == Object_Id && static_cast<const WT_Delineate&>(other)._delineate == _delineate;
}

WT_Result WT_Delineate::default_action(WT_Delineate& delineate, WT_Stream& stream)
{
    WT_Attribute_State& current = stream.rendition();
    current.delineate() = delineate;
    // Assigned directly: going through WT_Fill::default_action would switch the delineate just
    // stored off again.
    if (delineate.delineate())
        current.fill() = WT_Fill(false);
    return WT_Result::Success;
}
