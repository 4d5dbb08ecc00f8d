#ifndef Y2D_FONTOPTIONS_H
#define Y2D_FONTOPTIONS_H

#include "y2d/attributes/Option.h"
#include "y2d/stream/Opcode.h"
#include "y2d/stream/StreamOptions.h"
#include "y2d/values/StreamString.h"

#include <cstdint>

// The eleven options of a font. Each kind fixes its value type, default,
// object id, ASCII word and bit in the font's option mask; one template
// reads and writes them all. In binary output an option is its value alone,
// in ASCII " (Word value)".

struct WT_No_Option_Scratch {};

// Bold, italic and underlined.
struct WT_Font_Style_Value {
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    bool operator==(const WT_Font_Style_Value& other) const
    {
        return bold == other.bold && italic == other.italic && underlined == other.underlined;
    }
    bool operator!=(const WT_Font_Style_Value& other) const { return !(*this == other); }
};

// The style reads words up to its ")", passing over nested groups.
struct WT_Font_Style_Scratch {
    WT_Opcode words;
    bool reading = false;
    bool skipping = false;
};

#define WT_FONT_OPTION_KIND(Kind, ValueType, Id, Bit, Word, Default)         \
    struct Kind {                                                            \
        using Value = ValueType;                                             \
        using Scratch = WT_No_Option_Scratch;                                \
        static constexpr int32_t Object_Id = Id;                             \
        static constexpr uint16_t Option_Bit = Bit;                          \
        static constexpr const char* Word_Token = Word;                      \
        static Value default_value() { return Default; }                     \
    };

WT_FONT_OPTION_KIND(WT_Font_Name_Kind, WT_Stream_String, 70, 0x0001, "(Name", WT_Stream_String())
WT_FONT_OPTION_KIND(WT_Font_Charset_Kind, uint8_t, 71, 0x0002, "(Charset", 0)
WT_FONT_OPTION_KIND(WT_Font_Pitch_Kind, uint8_t, 72, 0x0004, "(Pitch", 2)
WT_FONT_OPTION_KIND(WT_Font_Family_Kind, uint8_t, 73, 0x0008, "(Family", 0x10)
WT_FONT_OPTION_KIND(WT_Font_Height_Kind, int32_t, 75, 0x0020, "(Height", 1000)
WT_FONT_OPTION_KIND(WT_Font_Rotation_Kind, uint16_t, 76, 0x0040, "(Rotation", 0)
WT_FONT_OPTION_KIND(WT_Font_Width_Scale_Kind, uint16_t, 77, 0x0080, "(Widthscale", 1024)
WT_FONT_OPTION_KIND(WT_Font_Spacing_Kind, uint16_t, 78, 0x0100, "(Spacing", 1024)
WT_FONT_OPTION_KIND(WT_Font_Oblique_Kind, uint16_t, 79, 0x0200, "(Oblique", 0)
WT_FONT_OPTION_KIND(WT_Font_Flags_Kind, int32_t, 80, 0x0400, "(Flags", 0)
#undef WT_FONT_OPTION_KIND

struct WT_Font_Style_Kind {
    using Value = WT_Font_Style_Value;
    using Scratch = WT_Font_Style_Scratch;
    static constexpr int32_t Object_Id = 74;
    static constexpr uint16_t Option_Bit = 0x0010;
    static constexpr const char* Word_Token = "(Style";
    static Value default_value() { return Value(); }
};

// Fonts go out in binary from version 0.31 on; older binary fonts hold
// too little, so those streams get the ASCII form.
inline bool wt_font_writes_binary(const WT_Stream_Options& options)
{
    return options.allow_binary_data && options.target_version > 30;
}

template <typename Kind>
class WT_Font_Option : public WT_Kind_Option<Kind> {
    using Base = WT_Kind_Option<Kind>;

public:
    using Value = typename Base::Value;
    static constexpr int32_t Object_Id = Kind::Object_Id;

    using Base::Base;

    int32_t object_id() const override { return Kind::Object_Id; }
    using WT_Option::materialize;
    using WT_Option::serialize;
    // The ASCII operand after the option's word, up to its ")".
    WT_Result materialize(WT_Object& owner, WT_Optioncode& optioncode, WT_Stream& stream) override;
    // The binary or the ASCII form, as the stream writes.
    WT_Result serialize(const WT_Object& owner, WT_Stream& stream) const override;
    // Whether the form the stream writes holds the value: a pitch or a
    // family has only its words in ASCII.
    bool writable(const WT_Stream& stream) const;
    // The binary form: the value alone.
    WT_Result materialize_binary(WT_Stream& stream);

private:
    using Base::_stage;
    using Base::_value;
    typename Kind::Scratch _scratch;
};

using WT_Font_Option_Font_Name = WT_Font_Option<WT_Font_Name_Kind>;
using WT_Font_Option_Charset = WT_Font_Option<WT_Font_Charset_Kind>;
using WT_Font_Option_Pitch = WT_Font_Option<WT_Font_Pitch_Kind>;
using WT_Font_Option_Family = WT_Font_Option<WT_Font_Family_Kind>;
using WT_Font_Option_Style = WT_Font_Option<WT_Font_Style_Kind>;
using WT_Font_Option_Height = WT_Font_Option<WT_Font_Height_Kind>;
using WT_Font_Option_Rotation = WT_Font_Option<WT_Font_Rotation_Kind>;
using WT_Font_Option_Width_Scale = WT_Font_Option<WT_Font_Width_Scale_Kind>;
using WT_Font_Option_Spacing = WT_Font_Option<WT_Font_Spacing_Kind>;
using WT_Font_Option_Oblique = WT_Font_Option<WT_Font_Oblique_Kind>;
using WT_Font_Option_Flags = WT_Font_Option<WT_Font_Flags_Kind>;

// The options defined in FontOptions.cpp.
extern template class WT_Font_Option<WT_Font_Name_Kind>;
extern template class WT_Font_Option<WT_Font_Charset_Kind>;
extern template class WT_Font_Option<WT_Font_Pitch_Kind>;
extern template class WT_Font_Option<WT_Font_Family_Kind>;
extern template class WT_Font_Option<WT_Font_Style_Kind>;
extern template class WT_Font_Option<WT_Font_Height_Kind>;
extern template class WT_Font_Option<WT_Font_Rotation_Kind>;
extern template class WT_Font_Option<WT_Font_Width_Scale_Kind>;
extern template class WT_Font_Option<WT_Font_Spacing_Kind>;
extern template class WT_Font_Option<WT_Font_Oblique_Kind>;
extern template class WT_Font_Option<WT_Font_Flags_Kind>;

#endif
