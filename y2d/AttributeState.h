#ifndef Y2D_ATTRIBUTESTATE_H
#define Y2D_ATTRIBUTESTATE_H

#include "y2d/ColorMap.h"
#include "y2d/DrawingMetadata.h"

#include <cstdint>

// The attributes in force in a stream. Every stream holds two: the desired
// rendition, which a writer edits, and the current rendition, which records
// what the stream has read or written so far. Each tracked attribute has a
// changing accessor (non-const: marks the attribute's bit in the changed
// mask) and a read-only one (const). sync writes the attributes that a
// caller needs and that changed.
//
// Only the members that the stream core itself uses are held so far.
class WT_Attribute_State {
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

    WT_Attribute_State();
    WT_Attribute_State(const WT_Attribute_State& other);
    WT_Attribute_State& operator=(const WT_Attribute_State& other);
    virtual ~WT_Attribute_State();

    // The untracked parts, for reading and writing.
    virtual WT_Drawing_Metadata& drawing_metadata() { return _drawing_metadata; }
    const WT_Drawing_Metadata& drawing_metadata() const { return _drawing_metadata; }

    virtual WT_Color_Map& color_map()
    {
        _changed |= Color_Map_Bit;
        return _color_map;
    }
    virtual const WT_Color_Map& color_map() const { return _color_map; }

    // Writes the members whose bits are set both in required and in the
    // changed mask, each only when it differs from the stream's current
    // rendition; their bits are cleared first.
    virtual WT_Result sync(WT_Stream& stream, uint32_t required);

    uint32_t changed_mask() const { return _changed; }

private:
    uint32_t _changed = 0;
    WT_Drawing_Metadata _drawing_metadata;
    WT_Color_Map _color_map;
};

#endif
