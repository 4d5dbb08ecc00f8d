/*
 * Reads, writes and compares the contrast colour attribute and stores it in the stream's
 * rendition. Reading keeps its progress in _stage, so a materialize call repeated on the same
 * object goes on where the last one stopped. After a read, process hands the object to the
 * stream's action, and default_action copies it into the rendition that sync passes on for
 * comparison.
 */
#include "y2d/patterns/ContrastColor.h"

#include "y2d/attributes/AttributeProtocol.h"

// Stages: 0 the colour, 1 the end of the opcode.
WT_Result WT_Contrast_Color::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        WT_RETURN_IF_FAILED(wt_read_ascii_value(opcode, stream, _stage, [&] {
            // Read into a local first, so that a failed read leaves the previous colour in place.
            WT_Color_Value rgba;
            WT_RETURN_IF_FAILED(stream.read_ascii_rgba(rgba));
            _rgba = rgba;
            return WT_Result::Success;
        }));
        break;
    case WT_Opcode::Extended_Binary:
        // At stage 1 the colour is already held, and a repeated call goes straight to the brace
        // instead of taking the bytes there for a second colour.
        if (_stage == 0) {
            WT_Color_Value rgba;
            WT_RETURN_IF_FAILED(stream.read_rgba(rgba));
            _rgba = rgba;
            _stage = 1;
        }
        WT_RETURN_IF_FAILED(wt_reader_step(wt_read_closing_brace(stream), _stage));
        // Back to 0, so that the same object can read another opcode from its start.
        _stage = 0;
        break;
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Contrast_Color::process(WT_Stream& stream)
{
    return stream.contrast_color_action(*this, stream);
}

WT_Result WT_Contrast_Color::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    if (stream.options().allow_binary_data) {
        WT_RETURN_IF_FAILED(wt_write_binary_opening(stream, 7, Binary_Code));
        WT_RETURN_IF_FAILED(stream.write_rgba(_rgba));
        return stream.write_byte('}');
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(ContrastColor "));
    WT_RETURN_IF_FAILED(stream.write_ascii_rgba(_rgba));
    return stream.write_text(")");
}

WT_Result WT_Contrast_Color::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

WT_Result WT_Contrast_Color::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().contrast_color(), stream);
}

bool WT_Contrast_Color::operator==(const WT_Attribute& other) const
{
    // Has to come before the cast, which checks nothing itself: another attribute type has no
    // _rgba to compare.
    if (other.object_id() != Object_Id)
        return false;
    const WT_Contrast_Color& color = static_cast<const WT_Contrast_Color&>(other);
    return color._rgba == _rgba;
}

WT_Result WT_Contrast_Color::default_action(WT_Contrast_Color& contrast_color, WT_Stream& stream)
{
    stream.rendition().contrast_color() = contrast_color;
    return WT_Result::Success;
}
