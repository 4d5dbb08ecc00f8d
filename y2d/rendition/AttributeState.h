#ifndef Y2D_ATTRIBUTESTATE_H
#define Y2D_ATTRIBUTESTATE_H

#include "y2d/attributes/CodePage.h"
#include "y2d/attributes/Color.h"
#include "y2d/attributes/ColorMap.h"
#include "y2d/attributes/Delineate.h"
#include "y2d/attributes/Fill.h"
#include "y2d/attributes/Layer.h"
#include "y2d/attributes/LineWeight.h"
#include "y2d/attributes/MacroIndex.h"
#include "y2d/attributes/MacroScale.h"
#include "y2d/attributes/MarkerGlyph.h"
#include "y2d/attributes/MarkerSize.h"
#include "y2d/attributes/Projection.h"
#include "y2d/attributes/Visibility.h"
#include "y2d/blocks/BlockRef.h"
#include "y2d/drawables/RecycledBlock.h"
#include "y2d/info/DrawingMetadata.h"
#include "y2d/info/PlotInfo.h"
#include "y2d/nodes/AttributeURL.h"
#include "y2d/nodes/Node.h"
#include "y2d/nodes/URL.h"
#include "y2d/patterns/ContrastColor.h"
#include "y2d/patterns/DashPattern.h"
#include "y2d/patterns/FillPattern.h"
#include "y2d/patterns/LinePattern.h"
#include "y2d/patterns/LineStyle.h"
#include "y2d/patterns/LinesOverwrite.h"
#include "y2d/patterns/PenPattern.h"
#include "y2d/patterns/UserFillPattern.h"
#include "y2d/patterns/UserHatchPattern.h"
#include "y2d/settings/DrawingSettings.h"
#include "y2d/settings/Viewport.h"
#include "y2d/text/Font.h"
#include "y2d/text/FontExtension.h"
#include "y2d/text/TextBackground.h"
#include "y2d/text/TextHAlign.h"
#include "y2d/text/TextVAlign.h"

#include <cstdint>
#include <optional>
#include <vector>

// The tracked attributes in declaration order: class, member, change bit.
// Marker size and macro scale share a bit, as do marker glyph and macro
// index: streams below version 6.01 carry the marker pair, later ones the
// macro pair.
#define WT_TRACKED_ATTRIBUTES(X)                                              \
    X(WT_Attribute_URL, attribute_url, Attribute_URL_Bit)                     \
    X(WT_Block_Ref, block_ref, Block_Ref_Bit)                                 \
    X(WT_Code_Page, code_page, Code_Page_Bit)                                 \
    X(WT_Color, color, Color_Bit)                                             \
    X(WT_Color_Map, color_map, Color_Map_Bit)                                 \
    X(WT_Contrast_Color, contrast_color, Contrast_Color_Bit)                  \
    X(WT_Dash_Pattern, dash_pattern, Dash_Pattern_Bit)                        \
    X(WT_Delineate, delineate, Delineate_Bit)                                 \
    X(WT_Fill, fill, Fill_Bit)                                                \
    X(WT_Fill_Pattern, fill_pattern, Fill_Pattern_Bit)                        \
    X(WT_Font, font, Font_Bit)                                                \
    X(WT_Font_Extension, font_extension, Font_Extension_Bit)                  \
    X(WT_Layer, layer, Layer_Bit)                                             \
    X(WT_Line_Pattern, line_pattern, Line_Pattern_Bit)                        \
    X(WT_Line_Style, line_style, Line_Style_Bit)                              \
    X(WT_Line_Weight, line_weight, Line_Weight_Bit)                           \
    X(WT_Macro_Scale, macro_scale, Marker_Size_Bit)                           \
    X(WT_Macro_Index, macro_index, Marker_Glyph_Bit)                          \
    X(WT_Marker_Size, marker_size, Marker_Size_Bit)                           \
    X(WT_Marker_Glyph, marker_glyph, Marker_Glyph_Bit)                        \
    X(WT_Lines_Overwrite, lines_overwrite, Lines_Overwrite_Bit)               \
    X(WT_Node, node, Node_Bit)                                                \
    X(WT_Pen_Pattern, pen_pattern, Pen_Pattern_Bit)                           \
    X(WT_Projection, projection, Projection_Bit)                              \
    X(WT_User_Fill_Pattern, user_fill_pattern, User_Fill_Pattern_Bit)         \
    X(WT_User_Hatch_Pattern, user_hatch_pattern, User_Hatch_Pattern_Bit)      \
    X(WT_Text_Background, text_background, Text_Background_Bit)               \
    X(WT_Text_HAlign, text_halign, Text_HAlign_Bit)                           \
    X(WT_Text_VAlign, text_valign, Text_VAlign_Bit)                           \
    X(WT_URL, url, URL_Bit)                                                   \
    X(WT_Viewport, viewport, Viewport_Bit)                                    \
    X(WT_Visibility, visibility, Visibility_Bit)

// The attributes in force in a stream. Every stream holds two, each made
// when first needed: the desired rendition, which a writer edits, and the
// current rendition, which records what the stream has read or written so
// far. The block of the state dropped last is kept for the next one. Each
// tracked attribute has a changing accessor (non-const: marks the
// attribute's bit in the changed mask) and a read-only one (const). Before
// an object is written, sync writes the attributes that it depends on and
// that changed, each only when it differs from the current rendition.
class WT_Attribute_State : public WT_Recycled_Block<WT_Attribute_State> {
public:
    enum Change_Bit : uint32_t {
        Color_Bit = 0x1,
        Fill_Bit = 0x2,
        Visibility_Bit = 0x4,
        URL_Bit = 0x8,
        Line_Weight_Bit = 0x10,
        Line_Style_Bit = 0x20,
        Marker_Size_Bit = 0x40, // macro scale from version 6.01
        Marker_Glyph_Bit = 0x80, // macro index from version 6.01
        Layer_Bit = 0x100,
        Color_Map_Bit = 0x200,
        Line_Pattern_Bit = 0x400,
        Projection_Bit = 0x800,
        Font_Bit = 0x1000,
        Viewport_Bit = 0x2000,
        Code_Page_Bit = 0x4000,
        Dash_Pattern_Bit = 0x8000,
        Fill_Pattern_Bit = 0x10000,
        Lines_Overwrite_Bit = 0x20000,
        Block_Ref_Bit = 0x40000,
        Pen_Pattern_Bit = 0x80000,
        Font_Extension_Bit = 0x100000,
        Node_Bit = 0x200000,
        Text_Background_Bit = 0x400000,
        Text_HAlign_Bit = 0x800000,
        Text_VAlign_Bit = 0x1000000,
        Delineate_Bit = 0x2000000,
        User_Fill_Pattern_Bit = 0x4000000,
        User_Hatch_Pattern_Bit = 0x8000000,
        Contrast_Color_Bit = 0x10000000,
        Attribute_URL_Bit = 0x20000000,
        All_Bits = 0x1FFFFFFF, // every bit but the attribute URL's
    };

    // What changes in a rendition while a write runs, kept so that a write
    // refused whole can take it back: each member as it was when it was
    // first reached for change, and the URLs the write marked as written.
    // The cost is that of the members the write reaches, not of the
    // rendition: the lists that grow with a stream (the URLs written, the
    // named views) are not copied, and writing does not change them.
    class Record {
    public:
        Record() = default;
        Record(const Record&) = delete;
        Record& operator=(const Record&) = delete;

    private:
        friend class WT_Attribute_State;
        Record* _outer = nullptr;
        uint32_t _changed = 0;
        size_t _emitted_from = 0;
        std::vector<int32_t> _emitted;
        std::optional<WT_Drawing_Settings> _drawing_settings;
        std::optional<WT_Plot_Info> _plot_info;
#define WT_DECLARE_KEPT(Kind, member, bit) std::optional<Kind> _##member;
        WT_TRACKED_ATTRIBUTES(WT_DECLARE_KEPT)
#undef WT_DECLARE_KEPT
    };
    // Starts keeping what changes in the record; records nest, and each
    // keeps what changes while it runs.
    void begin_record(Record& record);
    // Stops the innermost record; when the write is taken back, what
    // changed since it began is as it was. The record has stopped even
    // when taking back throws Out_Of_Memory.
    void end_record(Record& record, bool take_back);

    // Every member at its default; the colour map is that of version 0.38.
    // Throws Out_Of_Memory.
    WT_Attribute_State();
    WT_Attribute_State(const WT_Attribute_State& other);
    // The changed mask travels with the copy; each member is assigned with
    // its own assignment (a font merges the options the other carries).
    WT_Attribute_State& operator=(const WT_Attribute_State& other);
    virtual ~WT_Attribute_State();

    // The untracked parts, for reading and writing.
    virtual WT_Drawing_Metadata& drawing_metadata() { return _drawing_metadata; }
    const WT_Drawing_Metadata& drawing_metadata() const { return _drawing_metadata; }
    virtual WT_Drawing_Settings& drawing_settings()
    {
        keep(&Record::_drawing_settings, _drawing_settings);
        return _drawing_settings;
    }
    const WT_Drawing_Settings& drawing_settings() const { return _drawing_settings; }
    virtual WT_Plot_Info& plot_info()
    {
        keep(&Record::_plot_info, _plot_info);
        return _plot_info;
    }
    const WT_Plot_Info& plot_info() const { return _plot_info; }
    // The URLs written so far, so that a known one is written by its index.
    virtual WT_URL_List& url_list() { return _url_list; }
    const WT_URL_List& url_list() const { return _url_list; }

#define WT_DECLARE_ACCESSORS(Kind, member, bit)                              \
    virtual Kind& member()                                                   \
    {                                                                        \
        keep(&Record::_##member, _##member);                                 \
        _changed |= bit;                                                     \
        return _##member;                                                    \
    }                                                                        \
    virtual const Kind& member() const { return _##member; }
    WT_TRACKED_ATTRIBUTES(WT_DECLARE_ACCESSORS)
#undef WT_DECLARE_ACCESSORS

    // Writes the changed drawing settings, whatever is required; then the
    // members whose bits are set both in required and in the changed mask.
    virtual WT_Result sync(WT_Stream& stream, uint32_t required);
    // Writes the members of the due bits, lowest bit first; an attribute URL
    // that belongs to a member goes just before it. The first failure ends
    // it; the due bits are cleared either way.
    WT_Result sync_changed(WT_Stream& stream, uint32_t due);

    uint32_t changed_mask() const { return _changed; }

private:
    // The member as it is now, in every record running that holds none yet.
    // Throws Out_Of_Memory.
    template <typename Kind>
    void keep(std::optional<Kind> Record::*kept, const Kind& member)
    {
        for (Record* record = _record; record; record = record->_outer)
            if (!(record->*kept))
                (record->*kept).emplace(member);
    }

    // The member a bit writes, or none (the attribute URL's own bit).
    const WT_Attribute* member_for_bit(uint32_t bit, int32_t target_version) const;

    uint32_t _changed = 0;
    // The innermost record running; a copy of the state runs none.
    Record* _record = nullptr;
    WT_Drawing_Settings _drawing_settings;
    WT_Drawing_Metadata _drawing_metadata;
    WT_Plot_Info _plot_info;
    WT_URL_List _url_list;

#define WT_DECLARE_MEMBER(Kind, member, bit) Kind _##member;
    WT_TRACKED_ATTRIBUTES(WT_DECLARE_MEMBER)
#undef WT_DECLARE_MEMBER
};

#endif
