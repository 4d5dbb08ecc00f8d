#ifndef Y2D_FONT_H
#define Y2D_FONT_H

#include "y2d/stream/Object.h"
#include "y2d/stream/Opcode.h"
#include "y2d/text/FontOptions.h"

#include <vector>

// Maps the option words inside "(Font" to 1 (name) ... 11 (flags), 0 for
// any other word.
class WT_Font_Optioncode : public WT_Optioncode {
protected:
    int32_t option_id_from_token() const override;
};

// The font of the texts that follow. A font opcode carries only the options
// that changed against the font in force, and a reader merges what it reads
// into that font. Binary: 0x06, the 16-bit option mask and the options in
// bit order; ASCII: "(Font (Name ...) (Height ...) ...)".
class WT_Font : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 69;
    enum Option_Bit : uint16_t {
        Name_Bit = 0x0001,
        Charset_Bit = 0x0002,
        Pitch_Bit = 0x0004,
        Family_Bit = 0x0008,
        Style_Bit = 0x0010,
        Height_Bit = 0x0020,
        Rotation_Bit = 0x0040,
        Width_Scale_Bit = 0x0080,
        Spacing_Bit = 0x0100,
        Oblique_Bit = 0x0200,
        Flags_Bit = 0x0400,
    };

    // Every option at its default; the mask names them all.
    WT_Font() = default;
    WT_Font(const WT_Stream_String& name, bool bold, bool italic, bool underlined, uint8_t charset, uint8_t pitch,
            uint8_t family, int32_t height, uint16_t rotation, uint16_t width_scale, uint16_t spacing,
            uint16_t oblique, int32_t flags);
    WT_Font(const WT_Font& other) = default;
    // Copies only the options the other font carries and adds them to the mask.
    WT_Font& operator=(const WT_Font& other);

    // Which options the font carries: after construction all, after reading
    // those read, after a sync those written.
    uint16_t fields_defined() const { return _option_mask; }
    void set_fields_defined(uint16_t mask) { _option_mask = mask; }

    WT_Font_Option_Font_Name& font_name() { return _name; }
    const WT_Font_Option_Font_Name& font_name() const { return _name; }
    WT_Font_Option_Charset& charset() { return _charset; }
    const WT_Font_Option_Charset& charset() const { return _charset; }
    WT_Font_Option_Pitch& pitch() { return _pitch; }
    const WT_Font_Option_Pitch& pitch() const { return _pitch; }
    WT_Font_Option_Family& family() { return _family; }
    const WT_Font_Option_Family& family() const { return _family; }
    WT_Font_Option_Style& style() { return _style; }
    const WT_Font_Option_Style& style() const { return _style; }
    WT_Font_Option_Height& height() { return _height; }
    const WT_Font_Option_Height& height() const { return _height; }
    WT_Font_Option_Rotation& rotation() { return _rotation; }
    const WT_Font_Option_Rotation& rotation() const { return _rotation; }
    WT_Font_Option_Width_Scale& width_scale() { return _width_scale; }
    const WT_Font_Option_Width_Scale& width_scale() const { return _width_scale; }
    WT_Font_Option_Spacing& spacing() { return _spacing; }
    const WT_Font_Option_Spacing& spacing() const { return _spacing; }
    WT_Font_Option_Oblique& oblique() { return _oblique; }
    const WT_Font_Option_Oblique& oblique() const { return _oblique; }
    WT_Font_Option_Flags& flags() { return _flags; }
    const WT_Font_Option_Flags& flags() const { return _flags; }

    int32_t object_id() const override { return Object_Id; }
    // Binary from stream version 0.31 on; the older binary form carries a
    // counted name, bold and italic, the character set, pitch and family.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // The options named by the mask. With the stream transform applied and
    // turned, the rotation is written once per font, changed or not. Target
    // versions up to 0.30 get the ASCII form also in binary output.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    // Writes only the options that differ from the current font.
    WT_Result sync(WT_Stream& stream) const override;
    // Every option's value; the mask takes no part.
    bool operator==(const WT_Attribute& other) const override;

    // Merges the font into the current rendition's font.
    static WT_Result default_action(WT_Font& font, WT_Stream& stream);

private:
    // Calls visit with the option of a bit index 0 to 10.
    template <typename Visit>
    WT_Result visit_option(int index, Visit visit);
    template <typename Visit>
    WT_Result visit_option(int index, Visit visit) const;
    uint16_t differing_options(const WT_Font& other) const;
    WT_Result materialize_ascii(const WT_Opcode& opcode, WT_Stream& stream);
    WT_Result materialize_binary(WT_Stream& stream);
    WT_Result materialize_old_binary(WT_Stream& stream);

    WT_Font_Option_Font_Name _name;
    WT_Font_Option_Charset _charset;
    WT_Font_Option_Pitch _pitch;
    WT_Font_Option_Family _family;
    WT_Font_Option_Style _style;
    WT_Font_Option_Height _height;
    WT_Font_Option_Rotation _rotation;
    WT_Font_Option_Width_Scale _width_scale;
    WT_Font_Option_Spacing _spacing;
    WT_Font_Option_Oblique _oblique;
    WT_Font_Option_Flags _flags;
    // Written serializes may add the rotation once.
    mutable bool _rotation_forced = false;
    int32_t _stage = 0;
    int32_t _option = -1;
    WT_Font_Optioncode _optioncode;
    mutable uint16_t _option_mask = 0xFFFF;
    std::vector<char> _old_name;
};

#endif
