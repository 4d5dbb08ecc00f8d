/*
 * Reads, writes and compares a pair of names as one ASCII attribute. Reading can stop at a stage
 * and go on at a later call, since _stage holds the place reached. A finished object goes through
 * process to the stream's action, and default_action puts it into the rendition, against which
 * sync compares later ones.
 */
#include "y2d/text/FontExtension.h"

#include "y2d/attributes/AttributeProtocol.h"

// _stage is left out and so starts at 0: the copy of a half-read object begins its own read at the
// leading white space.
WT_Font_Extension::WT_Font_Extension(const WT_Font_Extension& other)
    : WT_Attribute(other), _first_name(other._first_name), _second_name(other._second_name)
{
}

WT_Font_Extension& WT_Font_Extension::operator=(const WT_Font_Extension& other)
{
    if (this == &other)
        return *this;
    WT_Attribute::operator=(other);
    set(other._first_name, other._second_name);
    return *this;
}

void WT_Font_Extension::set(const WT_Stream_String& first_name, const WT_Stream_String& second_name)
{
    _first_name = first_name;
    _second_name = second_name;
    // New names end a read in progress; otherwise the next materialize would go on in the middle
    // of an operand.
    _stage = 0;
}

// Stages: 0 white space, 1 the first name, 2 white space, 3 the second
// name, 4 the rest up to ")".
WT_Result WT_Font_Extension::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_in_stages(_stage, 5, [&](int32_t stage) {
        switch (stage) {
        case 1:
            return _first_name.materialize(stream);
        case 3:
            return _second_name.materialize(stream);
        case 4:
            return opcode.skip_past_matching_paren(stream);
        default:
            return stream.skip_whitespace();
        }
    }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Font_Extension::process(WT_Stream& stream)
{
    return stream.font_extension_action(*this, stream);
}

WT_Result WT_Font_Extension::serialize(WT_Stream& stream) const
{
    const bool binary_data = stream.options().allow_binary_data;
    // Both names are checked before the first byte goes out, so a refusal leaves no half-written
    // opcode in the stream.
    if (!_first_name.fits_one_operand(binary_data) || !_second_name.fits_one_operand(binary_data))
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(FontExtension "));
    WT_RETURN_IF_FAILED(_first_name.serialize(stream, true));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(_second_name.serialize(stream, true));
    return stream.write_text(")");
}

WT_Result WT_Font_Extension::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_Font_Extension::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().font_extension(), stream);
}

bool WT_Font_Extension::operator==(const WT_Attribute& other) const
{
    // The id has to match before the cast below, which itself checks nothing.
    if (other.object_id() != Object_Id)
        return false;
    const WT_Font_Extension& extension = static_cast<const WT_Font_Extension&>(other);
    return extension._first_name == _first_name && extension._second_name == _second_name;
}

WT_Result WT_Font_Extension::default_action(WT_Font_Extension& font_extension, WT_Stream& stream)
{
    // The assignment goes through set, so the rendition's copy is left at stage 0.
    stream.rendition().font_extension() = font_extension;
    return WT_Result::Success;
}
