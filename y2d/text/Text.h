#ifndef Y2D_TEXT_H
#define Y2D_TEXT_H

#include "y2d/drawables/Drawable.h"
#include "y2d/text/Font.h"
#include "y2d/text/TextOptions.h"
#include "y2d/values/StreamString.h"

#include <memory>
#include <vector>

// One string placed at one point; font, colour, alignment and background
// come from the rendition. Binary: 0x78, the position relative to the
// current point and the quoted string; with options 0x18 and then the
// overscore, underscore, four bounds corners (each relative to the one
// before) and, from version 6.00, the character positions. ASCII:
// "(Text x,y string (Overscore ...) (Bounds ...) ...)". Streams before
// version 0.32 have older binary forms that carry font values as well.
class WT_Text : public WT_Geometry {
public:
    static constexpr int32_t Object_Id = 60;
    // Colour, visibility, URL, layer, font, viewport, block reference, pen
    // pattern, font extension, node, text background, both alignments and
    // contrast colour.
    static constexpr uint32_t Required_Attributes = 0x11FC310D;

    WT_Text() = default;
    WT_Text(const WT_Point& position, const WT_Stream_String& string) : _position(position), _string(string) {}
    // The text and its options; a read in progress is not carried over.
    WT_Text(const WT_Text& other);
    WT_Text& operator=(const WT_Text& other);
    ~WT_Text() override;

    const WT_Point& position() const { return _position; }
    void set_position(const WT_Point& position) { _position = position; }
    const WT_Stream_String& string() const { return _string; }
    void set_string(const WT_Stream_String& string) { _string = string; }
    WT_Text_Option_Bounds& bounds_option() { return _bounds_option; }
    const WT_Text_Option_Bounds& bounds_option() const { return _bounds_option; }
    WT_Text_Option_Overscore& overscore() { return _overscore; }
    const WT_Text_Option_Overscore& overscore() const { return _overscore; }
    WT_Text_Option_Underscore& underscore() { return _underscore; }
    const WT_Text_Option_Underscore& underscore() const { return _underscore; }
    WT_Text_Option_Charpos& charpos() { return _charpos; }
    const WT_Text_Option_Charpos& charpos() const { return _charpos; }

    // The position and the corners under the stream transform, once.
    // Internal_Error for a rotation other than a multiple of 90 degrees.
    WT_Result transform(const WT_Transform& transform);
    // Relative to the current point, each in turn, once; the current point
    // ends at the last corner, or at the position without corners.
    void relativize(WT_Stream& stream);
    // The converse, after a binary read.
    void de_relativize(WT_Stream& stream);
    bool transformed() const { return _transformed; }
    bool relative() const { return _relative; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Writes from a copy of the coordinates, so the text itself stays as it
    // is. A binary text with a scoring list needs its corners: without them
    // it is refused with Not_Valid_Here before anything is written.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    // The first two corners; without corners the position and the extent of
    // the string in the current font, measured by the stream's font
    // metrics.
    void update_bounds(WT_Stream* stream) override;

private:
    void start_reading();
    WT_Result materialize_binary(const WT_Opcode& opcode, WT_Stream& stream);
    WT_Result materialize_ascii(const WT_Opcode& opcode, WT_Stream& stream);
    WT_Result materialize_legacy(const WT_Opcode& opcode, WT_Stream& stream);
    WT_Result finish(WT_Stream& stream);
    void widen_bounds(const WT_Point& point);

    WT_Point _position;
    WT_Stream_String _string;
    WT_Text_Option_Bounds _bounds_option;
    WT_Text_Option_Overscore _overscore;
    WT_Text_Option_Underscore _underscore;
    WT_Text_Option_Charpos _charpos;
    int32_t _stage = 0;
    bool _transformed = false;
    bool _relative = false;
    WT_Text_Optioncode _optioncode;
    // Only while an older form is read: the font it carries and the string.
    std::unique_ptr<WT_Font> _legacy_font;
    int32_t _legacy_count = 0;
    std::vector<uint8_t> _legacy_characters;
};

#endif
