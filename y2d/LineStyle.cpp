/*
 * Delivers a line style to the stream's action, whose default_action form replaces the whole style
 * in the rendition. sync offers the style and the rendition's current one to the shared helper,
 * and equality covers the options as well as the values.
 */
#include "y2d/LineStyle.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Line_Style::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Line_Style::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Line_Style::process(WT_Stream& stream)
{
    return stream.line_style_action(*this, stream);
}

WT_Result WT_Line_Style::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().line_style(), stream);
}

bool WT_Line_Style::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Line_Style& style = static_cast<const WT_Line_Style&>(other);
    // The options set counts too: a style with join 0 marked as set differs from a default one,
    // although both hold join 0. A field added to the class must be added here.
    return style._options_set == _options_set && style._adapt_patterns == _adapt_patterns &&
           style._pattern_scale == _pattern_scale && style._line_join == _line_join &&
           style._dash_start_cap == _dash_start_cap && style._dash_end_cap == _dash_end_cap &&
           style._line_start_cap == _line_start_cap && style._line_end_cap == _line_end_cap &&
           style._miter_angle == _miter_angle && style._miter_length == _miter_length;
}

WT_Result WT_Line_Style::default_action(WT_Line_Style& line_style, WT_Stream& stream)
{
    stream.rendition().line_style() = line_style;
    return WT_Result::Success;
}
