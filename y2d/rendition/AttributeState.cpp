/*
 * Holds the attributes of a rendition, writes the changed ones to a stream and can roll a refused
 * write back. A change mask says what is due: sync puts out the drawing settings, then hands the
 * due bits to sync_changed, which finds the member of a bit through member_for_bit. While a Record
 * runs, the code here calls keep before it changes a tracked member, so that end_record can
 * restore the old value. Records form a chain from innermost to outermost and must end in the
 * reverse order of their start.
 */
#include "y2d/rendition/AttributeState.h"

#include "y2d/stream/Stream.h"

WT_Attribute_State::WT_Attribute_State() : _color_map(38) {}

WT_Attribute_State::WT_Attribute_State(const WT_Attribute_State& other)
    : _changed(other._changed), _drawing_settings(other._drawing_settings),
      _drawing_metadata(other._drawing_metadata), _plot_info(other._plot_info), _url_list(other._url_list)
#define WT_COPY_MEMBER(Kind, member, bit) , _##member(other._##member)
      WT_TRACKED_ATTRIBUTES(WT_COPY_MEMBER)
#undef WT_COPY_MEMBER
{
}

WT_Attribute_State& WT_Attribute_State::operator=(const WT_Attribute_State& other)
{
    if (this == &other)
        return *this;
    // A record running here keeps what the assignment changes.
    drawing_settings() = other._drawing_settings;
    plot_info() = other._plot_info;
    _drawing_metadata = other._drawing_metadata;
    _url_list = other._url_list;
// Members are assigned directly and not through their accessors, which would mark the bit of each
// one; the mask of the other state is then copied as it is.
#define WT_ASSIGN_MEMBER(Kind, member, bit) keep(&Record::_##member, _##member), _##member = other._##member;
    WT_TRACKED_ATTRIBUTES(WT_ASSIGN_MEMBER)
#undef WT_ASSIGN_MEMBER
    _changed = other._changed;
    return *this;
}

void WT_Attribute_State::begin_record(Record& record)
{
    record._outer = _record;
    // The mask is saved at once, while a member is copied only when keep first reaches it.
    record._changed = _changed;
    record._emitted.clear();
    if (_record) {
        // The outermost record holds the log of URLs marked.
        Record* outermost = _record;
        while (outermost->_outer)
            outermost = outermost->_outer;
        // Nested records share the outermost log and remember only where their own part starts:
        // with 3 URLs logged so far, this record owns the entries from index 3 on.
        record._emitted_from = outermost->_emitted.size();
    } else {
        record._emitted_from = 0;
        _url_list.set_emitted_log(&record._emitted);
    }
    _record = &record;
}

void WT_Attribute_State::end_record(Record& record, bool take_back)
{
    // Only the innermost record can end; for another one the call does nothing.
    if (_record != &record)
        return;
    // Unlinked first, so that the keep calls below fill only the outer records and not the one
    // being read from.
    _record = record._outer;
    Record* outermost = &record;
    while (outermost->_outer)
        outermost = outermost->_outer;
    std::vector<int32_t>& emitted = outermost->_emitted;
    // Entries unmarked here also leave the log, or an outer record taken back later would unmark
    // them a second time. Without take_back they stay, so that the outer record can still undo
    // them.
    if (take_back && emitted.size() > record._emitted_from) {
        _url_list.unmark_emitted(emitted.data() + record._emitted_from, emitted.size() - record._emitted_from);
        emitted.resize(record._emitted_from);
    }
    // The log lives inside the record that ends here, so the URL list must let go of it before
    // that record is destroyed.
    if (!_record)
        _url_list.set_emitted_log(nullptr);
    if (take_back) {
        // Assigned as a copy of the state assigns them, each record running
        // outside keeping what it did not hold yet.
        if (record._drawing_settings)
            drawing_settings() = *record._drawing_settings;
        if (record._plot_info)
            plot_info() = *record._plot_info;
#define WT_TAKE_BACK(Kind, member, bit)                                      \
    if (record._##member) {                                                  \
        keep(&Record::_##member, _##member);                                 \
        _##member = *record._##member;                                       \
    }
        WT_TRACKED_ATTRIBUTES(WT_TAKE_BACK)
#undef WT_TAKE_BACK
        _changed = record._changed;
    }
}

WT_Attribute_State::~WT_Attribute_State() = default;

WT_Result WT_Attribute_State::sync(WT_Stream& stream, uint32_t required)
{
    if (_drawing_settings.changed_mask() != 0) {
        // Kept first because the sync below clears the mask inside the settings. If that sync
        // fails, the tracked attributes keep their bits.
        keep(&Record::_drawing_settings, _drawing_settings);
        WT_RETURN_IF_FAILED(_drawing_settings.sync(stream));
    }
    // With 0x5 required and a mask of 0x6, only 0x4, the visibility, is due.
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
        // Isolates the lowest set bit: 0x202 gives 0x2, the fill, and leaves 0x200, the colour
        // map, for the next round.
        uint32_t bit = remaining & (0u - remaining);
        remaining &= ~bit;
        _changed &= ~bit;
        const WT_Attribute* member = member_for_bit(bit, target_version);
        if (!member)
            continue;
        WT_Result result = WT_Result::Success;
        // An attribute URL names its owner by object id. It is cleared even when its sync fails,
        // so it cannot go out again with a later write of the same kind of member.
        if (_attribute_url.attribute_id() == member->object_id()) {
            keep(&Record::_attribute_url, _attribute_url);
            result = _attribute_url.sync(stream);
            _attribute_url.clear();
        }
        if (result == WT_Result::Success)
            result = member->sync(stream);
        if (result != WT_Result::Success) {
            // Drops the bits not reached as well: with 0x7 due and a failure at 0x2, 0x4 is no
            // longer due either.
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
        // Version 600 gets the marker size, 601 the macro scale. The cast gives both branches the
        // common base type that the conditional operator needs.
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
    // Attribute_URL_Bit ends here; sync_changed clears such a bit and passes over it.
    default:
        return nullptr;
    }
}
