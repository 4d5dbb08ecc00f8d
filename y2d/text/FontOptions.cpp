/*
 * Converts single font options between their values in memory and the ASCII and binary forms of
 * the stream. One class template serves every option; overloads on its kind tag or on the value's
 * type pick the conversion. Reading runs from read_ascii or read_binary through from_stream into
 * the value, writing from to_stream to write_ascii or write_binary. An ASCII read may stop for
 * want of data and be called again, its progress being kept in _stage, the scratch and the value.
 * Whether a value can be written at all is answered by writable, without touching the stream.
 */
#include "y2d/text/FontOptions.h"

#include "y2d/stream/Stream.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

struct Value_Name {
    uint8_t value;
    const char* name;
};

// Used in both directions, so a word added here is at once read and written. Values missing from
// the table, such as 200, travel as decimal numbers.
const Value_Name kCharsets[] = {
    {0, "ANSI"},        {1, "DEFAULT"},  {2, "SYMBOL"},   {77, "MAC"},         {87, "UNICODE"},
    {128, "SHIFTJIS"},  {129, "HANGEUL"}, {130, "JOHAB"},  {134, "GB2312"},     {136, "CHINESEBIG5"},
    {161, "GREEK"},     {162, "TURKISH"}, {163, "VIETNAMESE"}, {177, "HEBREW"}, {178, "ARABIC"},
    {186, "BALTIC"},    {204, "RUSSIAN"}, {222, "THAI"},   {238, "EASTEUROPE"}, {255, "OEM"},
};
const Value_Name kPitches[] = {{0, "default"}, {1, "fixed"}, {2, "variable"}};
// The values are already shifted into the high nibble: swiss is 0x20, and a plain 2 has no word.
const Value_Name kFamilies[] = {{0, "unknown"}, {0x10, "roman"},  {0x20, "swiss"},
                                {0x30, "modern"}, {0x40, "script"}, {0x50, "decorative"}};

// Null means the value has no word; has_ascii_form and the writers rely on that.
template <size_t N>
const char* name_of(const Value_Name (&table)[N], uint8_t value)
{
    for (const Value_Name& entry : table)
        if (entry.value == value)
            return entry.name;
    return nullptr;
}

// A name of the table, compared exactly, else a decimal number 0 to 255.
template <size_t N>
WT_Result read_named_byte(WT_Stream& stream, const Value_Name (&table)[N], uint8_t& value)
{
    std::string token;
    WT_RETURN_IF_FAILED(stream.read_ascii_token(token, 80));
    for (const Value_Name& entry : table) {
        if (token == entry.name) {
            value = entry.value;
            return WT_Result::Success;
        }
    }
    // An empty token would pass the digit loop untouched and be taken for 0.
    if (token.empty())
        return WT_Result::Corrupt_Data;
    uint32_t number = 0;
    for (char digit : token) {
        if (digit < '0' || digit > '9')
            return WT_Result::Corrupt_Data;
        number = number * 10 + uint32_t(digit - '0');
        // Checking after every digit also rules out overflow: the number is at most 255 before the
        // next step, so it never exceeds 2559. "300" passes 3 and 30 and is refused at 300.
        if (number > 255)
            return WT_Result::Corrupt_Data;
    }
    value = uint8_t(number);
    return WT_Result::Success;
}

// Whether the ASCII form holds the value.
template <typename Kind, typename Value>
bool has_ascii_form(Kind, const Value&)
{
    return true;
}

// This overload is not a template and therefore wins over the general one above for the pitch tag.
bool has_ascii_form(WT_Font_Pitch_Kind, uint8_t value)
{
    return name_of(kPitches, value) != nullptr;
}

bool has_ascii_form(WT_Font_Family_Kind, uint8_t value)
{
    return name_of(kFamilies, value) != nullptr;
}

// Whether a reader takes the value back as written.
template <typename Kind, typename Value>
bool reads_back(Kind, const Value&, const WT_Stream&)
{
    return true;
}

// The limit depends on whether the stream allows binary data, so the same name may be writable to
// one stream and not to another.
bool reads_back(WT_Font_Name_Kind, const WT_Stream_String& name, const WT_Stream& stream)
{
    return name.fits_one_operand(stream.options().allow_binary_data);
}

// Pitch and family have only their words.
template <size_t N>
WT_Result write_word(WT_Stream& stream, const Value_Name (&table)[N], uint8_t value)
{
    const char* name = name_of(table, value);
    // Reached only by a value that writable refuses for ASCII output, such as pitch 3.
    if (!name)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    return stream.write_text(name);
}

int32_t clamped(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it as for
    // values outside the 32-bit range.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

// --- The value as the stream holds it ---------------------------------------

template <typename Kind, typename Value>
Value to_stream(Kind, const Value& value, const WT_Stream&)
{
    return value;
}

template <typename Kind, typename Value>
Value from_stream(Kind, const Value& value, const WT_Stream&)
{
    return value;
}

// A height is written as its magnitude, scaled with the stream transform;
// the magnitude of the most negative height is the largest one.
int32_t to_stream(WT_Font_Height_Kind, const int32_t& height, const WT_Stream& stream)
{
    // 64 bits are needed because -2147483648 has no positive counterpart in 32; negated here it is
    // 2147483648 and then capped to 2147483647. With a scale of 0.5 a height of -101 becomes -50
    // and is written as 50.
    int64_t value = height;
    if (stream.options().apply_transform)
        value = clamped(std::trunc(double(height) * stream.options().transform.y_scale));
    value = value < 0 ? -value : value;
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

int32_t from_stream(WT_Font_Height_Kind, const int32_t& height, const WT_Stream& stream)
{
    // Unlike in writing, the sign is kept: -100 at a scale of 1.5 gives -150. Fractions are cut
    // toward zero.
    if (!stream.options().apply_transform)
        return height;
    return clamped(std::trunc(double(height) * stream.options().transform.y_scale));
}

// The stream's turn, 0x4000 a quarter, is added to a rotation written.
uint16_t to_stream(WT_Font_Rotation_Kind, const uint16_t& rotation, const WT_Stream& stream)
{
    if (!stream.options().apply_transform)
        return rotation;
    // The cast lets the sum wrap at a full turn: 0xC000 turned by 180 gives 0x14000, written as
    // 0x4000.
    return uint16_t(rotation + uint32_t(stream.options().transform.rotation / 90) * 0x4000u);
}

// --- ASCII values ---------------------------------------------------------

WT_Result read_ascii(WT_Font_Name_Kind, WT_Stream& stream, WT_Stream_String& name, WT_No_Option_Scratch&)
{
    return name.materialize(stream);
}

WT_Result read_ascii(WT_Font_Charset_Kind, WT_Stream& stream, uint8_t& value, WT_No_Option_Scratch&)
{
    return read_named_byte(stream, kCharsets, value);
}

WT_Result read_ascii(WT_Font_Pitch_Kind, WT_Stream& stream, uint8_t& value, WT_No_Option_Scratch&)
{
    return read_named_byte(stream, kPitches, value);
}

WT_Result read_ascii(WT_Font_Family_Kind, WT_Stream& stream, uint8_t& value, WT_No_Option_Scratch&)
{
    return read_named_byte(stream, kFamilies, value);
}

// Words up to the style's ")", which is left for the option to consume;
// unknown words are passed over, nested groups skipped.
WT_Result read_ascii(WT_Font_Style_Kind, WT_Stream& stream, WT_Font_Style_Value& style, WT_Font_Style_Scratch& scratch)
{
    // Cleared only when a new list begins, so words found before a wait survive it. The list
    // replaces the former style as a whole: "bold" read over an italic style leaves bold alone.
    if (!scratch.reading) {
        style = WT_Font_Style_Value();
        scratch.reading = true;
    }
    auto stop = [&scratch](WT_Result result) {
        // A wait keeps both flags for the next call; success and failure clear them, so that the
        // next style starts afresh.
        if (result != WT_Result::Waiting_For_Data)
            scratch.reading = scratch.skipping = false;
        return result;
    };
    for (;;) {
        WT_Result result = WT_Result::Success;
        // A wait inside a nested group comes back here and finishes the group first; otherwise its
        // contents would be taken for style words.
        if (scratch.skipping) {
            if ((result = scratch.words.skip_past_matching_paren(stream)) != WT_Result::Success)
                return stop(result);
            scratch.skipping = false;
        }
        if ((result = scratch.words.get_opcode(stream, true)) != WT_Result::Success)
            return stop(result);
        switch (scratch.words.type()) {
        case WT_Opcode::Option_Word:
            if (scratch.words.token_is("bold"))
                style.bold = true;
            else if (scratch.words.token_is("italic"))
                style.italic = true;
            else if (scratch.words.token_is("underlined"))
                style.underlined = true;
            break;
        case WT_Opcode::Extended_ASCII:
            scratch.skipping = true;
            break;
        case WT_Opcode::Closing_Paren:
            return stop(WT_Result::Success);
        default:
            return stop(WT_Result::Corrupt_Data);
        }
    }
}

// Chosen by the value's type for kinds without an overload of their own; a new 32-bit option needs
// no reader here.
template <typename Kind>
WT_Result read_ascii(Kind, WT_Stream& stream, int32_t& value, WT_No_Option_Scratch&)
{
    return stream.read_ascii_integer(value);
}

template <typename Kind>
WT_Result read_ascii(Kind, WT_Stream& stream, uint16_t& value, WT_No_Option_Scratch&)
{
    return stream.read_ascii_uint16(value);
}

// Each value is written with the blank in front of it.
WT_Result write_ascii(WT_Font_Name_Kind, WT_Stream& stream, const WT_Stream_String& name)
{
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    return name.serialize(stream);
}

WT_Result write_ascii(WT_Font_Charset_Kind, WT_Stream& stream, uint8_t value)
{
    // A charset without a word is written as its number, which read_named_byte takes back, so all
    // 256 values have an ASCII form.
    if (name_of(kCharsets, value))
        return write_word(stream, kCharsets, value);
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    return stream.write_ascii_integer(value);
}

WT_Result write_ascii(WT_Font_Pitch_Kind, WT_Stream& stream, uint8_t value)
{
    return write_word(stream, kPitches, value);
}

WT_Result write_ascii(WT_Font_Family_Kind, WT_Stream& stream, uint8_t value)
{
    return write_word(stream, kFamilies, value);
}

WT_Result write_ascii(WT_Font_Style_Kind, WT_Stream& stream, const WT_Font_Style_Value& style)
{
    // A style with no flag set writes no words; reading then meets the ")" at once and yields all
    // three flags false.
    if (style.bold)
        WT_RETURN_IF_FAILED(stream.write_text(" bold"));
    if (style.italic)
        WT_RETURN_IF_FAILED(stream.write_text(" italic"));
    if (style.underlined)
        WT_RETURN_IF_FAILED(stream.write_text(" underlined"));
    return WT_Result::Success;
}

template <typename Kind>
WT_Result write_ascii(Kind, WT_Stream& stream, int32_t value)
{
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    return stream.write_ascii_integer(value);
}

template <typename Kind>
WT_Result write_ascii(Kind, WT_Stream& stream, uint16_t value)
{
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    return stream.write_ascii_unsigned(value);
}

// --- Binary values ----------------------------------------------------------

WT_Result read_binary(WT_Stream& stream, WT_Stream_String& name)
{
    return name.materialize(stream);
}

WT_Result read_binary(WT_Stream& stream, uint8_t& value)
{
    return stream.read_byte(value);
}

WT_Result read_binary(WT_Stream& stream, WT_Font_Style_Value& style)
{
    uint8_t bits;
    // The byte is read into a local first, so a failed read leaves the style as it was. Bits above
    // the third are dropped: 0x0D gives bold and underlined and is written back as 5.
    WT_RETURN_IF_FAILED(stream.read_byte(bits));
    style.bold = (bits & 1) != 0;
    style.italic = (bits & 2) != 0;
    style.underlined = (bits & 4) != 0;
    return WT_Result::Success;
}

WT_Result read_binary(WT_Stream& stream, int32_t& value)
{
    return stream.read_int32(value);
}

WT_Result read_binary(WT_Stream& stream, uint16_t& value)
{
    return stream.read_int16(value);
}

WT_Result write_binary(WT_Stream& stream, const WT_Stream_String& name)
{
    return name.serialize(stream, true);
}

WT_Result write_binary(WT_Stream& stream, uint8_t value)
{
    return stream.write_byte(value);
}

WT_Result write_binary(WT_Stream& stream, const WT_Font_Style_Value& style)
{
    return stream.write_byte(uint8_t((style.bold ? 1 : 0) | (style.italic ? 2 : 0) | (style.underlined ? 4 : 0)));
}

WT_Result write_binary(WT_Stream& stream, int32_t value)
{
    return stream.write_int32(value);
}

WT_Result write_binary(WT_Stream& stream, uint16_t value)
{
    return stream.write_int16(value);
}

} // namespace

// Stages: 0 the value, 1 the rest up to the option's ")".
template <typename Kind>
WT_Result WT_Font_Option<Kind>::materialize(WT_Object&, WT_Optioncode& optioncode, WT_Stream& stream)
{
    // Skipped when an earlier call already had the value and was waiting for the ")".
    if (_stage == 0) {
        // Straight into the value: a name keeps its own progress there.
        WT_Result result = read_ascii(Kind(), stream, _value, _scratch);
        if (result != WT_Result::Success)
            return result;
        // Must run once per value: a second pass would scale a height twice. Setting _stage to 1
        // before looking for the ")" ensures this when the read is resumed.
        _value = from_stream(Kind(), _value, stream);
        _stage = 1;
    }
    WT_Result result = optioncode.skip_past_matching_paren(stream);
    // Any final result, failure included, readies the option for its next read; only a wait stays
    // at stage 1.
    if (result != WT_Result::Waiting_For_Data)
        _stage = 0;
    WT_RETURN_IF_FAILED(result);
    this->set_materialized(true);
    return WT_Result::Success;
}

template <typename Kind>
WT_Result WT_Font_Option<Kind>::materialize_binary(WT_Stream& stream)
{
    // An incomplete read returns here, before the conversion, so only a complete value is scaled.
    WT_RETURN_IF_FAILED(read_binary(stream, _value));
    _value = from_stream(Kind(), _value, stream);
    this->set_materialized(true);
    return WT_Result::Success;
}

template <typename Kind>
WT_Result WT_Font_Option<Kind>::serialize(const WT_Object&, WT_Stream& stream) const
{
    // The conversion works on a copy; the option keeps its own value and can be written again with
    // the same result.
    Value written = to_stream(Kind(), _value, stream);
    // The binary form is the bare value without word or parentheses, so a reader must know from
    // elsewhere which option comes next.
    if (wt_font_writes_binary(stream.options()))
        return write_binary(stream, written);
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_text(Kind::Word_Token));
    WT_RETURN_IF_FAILED(write_ascii(Kind(), stream, written));
    return stream.write_text(")");
}

template <typename Kind>
bool WT_Font_Option<Kind>::writable(const WT_Stream& stream) const
{
    // The first test holds for both forms, the second for ASCII alone: pitch 3 can be written in
    // binary, but not as a word.
    return reads_back(Kind(), _value, stream) &&
           (wt_font_writes_binary(stream.options()) || has_ascii_form(Kind(), _value));
}

// The member templates are defined in this source file, so each kind has to be instantiated here;
// a kind without its line would fail to link wherever else it is used.
template class WT_Font_Option<WT_Font_Name_Kind>;
template class WT_Font_Option<WT_Font_Charset_Kind>;
template class WT_Font_Option<WT_Font_Pitch_Kind>;
template class WT_Font_Option<WT_Font_Family_Kind>;
template class WT_Font_Option<WT_Font_Style_Kind>;
template class WT_Font_Option<WT_Font_Height_Kind>;
template class WT_Font_Option<WT_Font_Rotation_Kind>;
template class WT_Font_Option<WT_Font_Width_Scale_Kind>;
template class WT_Font_Option<WT_Font_Spacing_Kind>;
template class WT_Font_Option<WT_Font_Oblique_Kind>;
template class WT_Font_Option<WT_Font_Flags_Kind>;
