/*
 * Reads, writes and compares the drawing's background colour, which lives in the rendition's
 * drawing settings. It is read from the extended ASCII form alone, as a direct colour or a colour
 * map index. Writing depends on the target version and on whether the stream maps colours to
 * indexes.
 */
#include "y2d/attributes/Background.h"

#include "y2d/attributes/AttributeProtocol.h"

WT_Result WT_Background::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_ascii_value(opcode, stream, _stage, [&] {
        WT_Color_Value rgba;
        int32_t index = WT_Color::No_Index;
        WT_RETURN_IF_FAILED(stream.read_ascii_color(rgba, index, true));
        // The order matters: setting the direct colour clears the index, so an index that was read
        // is set afterwards. That second call also replaces the colour with the map's entry.
        _color.set(rgba);
        if (index != WT_Color::No_Index)
            _color.set(index, stream.rendition().color_map());
        return WT_Result::Success;
    }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Background::process(WT_Stream& stream)
{
    return stream.background_action(*this, stream);
}

WT_Result WT_Background::serialize(WT_Stream& stream) const
{
    // Version 600 already writes nothing, while 599 does. Success lets wt_sync_attribute keep the
    // value as current even though no text went out.
    if (stream.options().target_version >= 600)
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    if (!stream.options().map_colors_to_index || _color.index() == WT_Color::No_Index) {
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.write_text("(Background "));
        WT_RETURN_IF_FAILED(stream.write_ascii_rgba(_color.rgba()));
    } else {
        // The index means nothing without its map, so the map is synced first, before the opening
        // parenthesis is written, and cannot land inside the operand.
        WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, WT_Attribute_State::Color_Map_Bit));
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.write_text("(Background "));
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(_color.index()));
    }
    return stream.write_text(")");
}

WT_Result WT_Background::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_Background::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().drawing_settings().background(), stream);
}

bool WT_Background::operator==(const WT_Attribute& other) const
{
    // The id test shields the cast. Colours are equal when both value and index match, so the same
    // colour with and without an index differs.
    return other.object_id() == Object_Id && static_cast<const WT_Background&>(other)._color == _color;
}

WT_Result WT_Background::default_action(WT_Background& background, WT_Stream& stream)
{
    stream.rendition().drawing_settings().background() = background;
    return WT_Result::Success;
}
