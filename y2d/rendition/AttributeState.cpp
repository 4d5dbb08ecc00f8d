#include "y2d/rendition/AttributeState.h"

#include "y2d/stream/Stream.h"

WT_Attribute_State::WT_Attribute_State() : _color_map(38) {}

WT_Attribute_State::WT_Attribute_State(const WT_Attribute_State& other) = default;

WT_Attribute_State& WT_Attribute_State::operator=(const WT_Attribute_State& other) = default;

WT_Attribute_State::~WT_Attribute_State() = default;

WT_Result WT_Attribute_State::sync(WT_Stream& stream, uint32_t required)
{
    if (_drawing_settings.changed_mask() != 0)
        WT_RETURN_IF_FAILED(_drawing_settings.sync(stream));
    uint32_t due = required & _changed;
    return due == 0 ? WT_Result::Success : sync_changed(stream, due);
}

WT_Result WT_Attribute_State::sync_changed(WT_Stream& stream, uint32_t due)
{
    int32_t target_version = stream.options().target_version;
    // Each bit is cleared when its turn comes, not all at once: a member
    // that another needs written first (the colour map of an index colour,
    // the font extension of a font, the code page of a URL) is still due
    // when that one asks for it.
    for (uint32_t remaining = due; remaining != 0;) {
        uint32_t bit = remaining & (0u - remaining);
        remaining &= ~bit;
        _changed &= ~bit;
        const WT_Attribute* member = member_for_bit(bit, target_version);
        if (!member)
            continue;
        WT_Result result = WT_Result::Success;
        if (_attribute_url.attribute_id() == member->object_id()) {
            result = _attribute_url.sync(stream);
            _attribute_url.clear();
        }
        if (result == WT_Result::Success)
            result = member->sync(stream);
        if (result != WT_Result::Success) {
            _changed &= ~remaining;
            return result;
        }
    }
    return WT_Result::Success;
}

const WT_Attribute* WT_Attribute_State::member_for_bit(uint32_t bit, int32_t target_version) const
{
    switch (bit) {
    case Color_Bit:
        return &_color;
    case Fill_Bit:
        return &_fill;
    case Visibility_Bit:
        return &_visibility;
    case URL_Bit:
        return &_url;
    case Line_Weight_Bit:
        return &_line_weight;
    case Line_Style_Bit:
        return &_line_style;
    case Marker_Size_Bit:
        return target_version < 601 ? static_cast<const WT_Attribute*>(&_marker_size) : &_macro_scale;
    case Marker_Glyph_Bit:
        return target_version < 601 ? static_cast<const WT_Attribute*>(&_marker_glyph) : &_macro_index;
    case Layer_Bit:
        return &_layer;
    case Color_Map_Bit:
        return &_color_map;
    case Line_Pattern_Bit:
        return &_line_pattern;
    case Projection_Bit:
        return &_projection;
    case Font_Bit:
        return &_font;
    case Viewport_Bit:
        return &_viewport;
    case Code_Page_Bit:
        return &_code_page;
    case Dash_Pattern_Bit:
        return &_dash_pattern;
    case Fill_Pattern_Bit:
        return &_fill_pattern;
    case Lines_Overwrite_Bit:
        return &_lines_overwrite;
    case Block_Ref_Bit:
        return &_block_ref;
    case Pen_Pattern_Bit:
        return &_pen_pattern;
    case Font_Extension_Bit:
        return &_font_extension;
    case Node_Bit:
        return &_node;
    case Text_Background_Bit:
        return &_text_background;
    case Text_HAlign_Bit:
        return &_text_halign;
    case Text_VAlign_Bit:
        return &_text_valign;
    case Delineate_Bit:
        return &_delineate;
    case User_Fill_Pattern_Bit:
        return &_user_fill_pattern;
    case User_Hatch_Pattern_Bit:
        return &_user_hatch_pattern;
    case Contrast_Color_Bit:
        return &_contrast_color;
    default:
        return nullptr;
    }
}
