/*
 * Reads, writes, compares and merges a font made of eleven options, with _option_mask telling
 * which of them it carries. An option's index is shared by the word table, the mask bits and
 * visit_option, which leads from the index to the member. materialize chooses among three layouts
 * and keeps its place in _stage and _option across waits. sync narrows the mask to what differs
 * from the stream's current font, has serialize write that, and then merges it into the current
 * font.
 */
#include "y2d/text/Font.h"

#include "y2d/stream/OperandProtocol.h"

#include <new>

namespace {

// The position in this table is the option's index, so the order must be that of visit_option:
// "(Style" is at 4, has id 5 and mask bit 0x10, and leads to _style.
const char* const kOptionWords[11] = {"(Name",       "(Charset", "(Pitch",   "(Family",  "(Style", "(Height",
                                      "(Rotation",   "(Widthscale", "(Spacing", "(Oblique", "(Flags"};

// Reading stages: 0 a new opcode; 1 the binary mask and 2 its options;
// ASCII 13 the next option word, 14 an option, 15 an unknown option, 16 the
// closing ")"; the older binary form 20 the name's count, 21 the name, 22
// the style, 23 the character set, 24 pitch and family.
enum Stage : int32_t {
    Start = 0,
    Binary_Mask = 1,
    Binary_Options = 2,
    Next_Option = 13,
    Reading_Option = 14,
    Skipping_Option = 15,
    Closing = 16,
    Old_Count = 20,
    Old_Name = 21,
    Old_Style = 22,
    Old_Charset = 23,
    Old_Pitch_Family = 24,
};

} // namespace

// Ids start at 1 so that 0 can stand for an unknown word, which materialize_ascii then skips.
int32_t WT_Font_Optioncode::option_id_from_token() const
{
    for (int32_t i = 0; i < 11; ++i)
        if (token_is(kOptionWords[i]))
            return i + 1;
    return 0;
}

WT_Font::WT_Font(const WT_Stream_String& name, bool bold, bool italic, bool underlined, uint8_t charset,
                 uint8_t pitch, uint8_t family, int32_t height, uint16_t rotation, uint16_t width_scale,
                 uint16_t spacing, uint16_t oblique, int32_t flags)
    : _name(name), _charset(charset), _pitch(pitch), _family(family), _height(height), _rotation(rotation),
      _width_scale(width_scale), _spacing(spacing), _oblique(oblique), _flags(flags)
{
    // The three style flags form one option with one mask bit, so they are gathered and set
    // together.
    WT_Font_Style_Value style;
    style.bold = bold;
    style.italic = italic;
    style.underlined = underlined;
    _style.set(style);
}

// The options have different types, so the visitor must accept any of them; the switch turns a
// run-time index into a typed call. Reading, checking and writing all go through it, which keeps
// their order the same.
template <typename Visit>
WT_Result WT_Font::visit_option(int index, Visit visit)
{
    switch (index) {
    case 0:
        return visit(_name);
    case 1:
        return visit(_charset);
    case 2:
        return visit(_pitch);
    case 3:
        return visit(_family);
    case 4:
        return visit(_style);
    case 5:
        return visit(_height);
    case 6:
        return visit(_rotation);
    case 7:
        return visit(_width_scale);
    case 8:
        return visit(_spacing);
    case 9:
        return visit(_oblique);
    case 10:
        return visit(_flags);
    default:
        return WT_Result::Internal_Error;
    }
}

template <typename Visit>
WT_Result WT_Font::visit_option(int index, Visit visit) const
{
    // The cast lets both versions share one switch. The wrapper hands the option on as const, so
    // the visitor cannot change the font through it.
    return const_cast<WT_Font*>(this)->visit_option(index, [&visit](const auto& option) { return visit(option); });
}

// A merge rather than a copy: options the other font does not carry keep their value here, and the
// masks are joined. A font with mask 0x01 given one with 0x20 takes that one option and ends with
// 0x21. The reading state is not taken over.
WT_Font& WT_Font::operator=(const WT_Font& other)
{
    if (this == &other)
        return *this;
    WT_Attribute::operator=(other);
    uint16_t carried = other._option_mask;
    auto take = [carried](auto& mine, const auto& theirs) {
        if (carried & theirs.Option_Bit)
            mine = theirs;
    };
    take(_name, other._name);
    take(_charset, other._charset);
    take(_pitch, other._pitch);
    take(_family, other._family);
    take(_style, other._style);
    take(_height, other._height);
    take(_rotation, other._rotation);
    take(_width_scale, other._width_scale);
    take(_spacing, other._spacing);
    take(_oblique, other._oblique);
    take(_flags, other._flags);
    _option_mask |= carried;
    return *this;
}

// Compares the values of all eleven options, whether or not either mask carries them, and returns
// the bits of those that differ; 0 means equal fonts.
uint16_t WT_Font::differing_options(const WT_Font& other) const
{
    uint16_t mask = 0;
    auto compare = [&mask](const auto& mine, const auto& theirs) {
        if (mine != theirs)
            mask |= mine.Option_Bit;
    };
    compare(_name, other._name);
    compare(_charset, other._charset);
    compare(_pitch, other._pitch);
    compare(_family, other._family);
    compare(_style, other._style);
    compare(_height, other._height);
    compare(_width_scale, other._width_scale);
    compare(_spacing, other._spacing);
    compare(_oblique, other._oblique);
    compare(_flags, other._flags);
    compare(_rotation, other._rotation);
    return mask;
}

bool WT_Font::operator==(const WT_Attribute& other) const
{
    // The id is tested first because the cast holds only for another font.
    return other.object_id() == Object_Id && differing_options(static_cast<const WT_Font&>(other)) == 0;
}

WT_Result WT_Font::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (_stage == Start) {
        if (opcode.type() == WT_Opcode::Extended_ASCII) {
            // The ASCII reader adds a bit for each option it meets, so it must begin from 0. The
            // binary readers assign the whole mask instead.
            _option_mask = 0;
            _stage = Next_Option;
        } else if (opcode.type() == WT_Opcode::Single_Byte && opcode.byte() == 0x06) {
            // Both binary layouts open with the byte 0x06, and nothing in the opcode tells them
            // apart; the stream's revision decides, with 31 the first to use the mask.
            _stage = stream.decimal_revision() >= 31 ? Binary_Mask : Old_Count;
        } else {
            return WT_Result::Wrong_Opcode_Form;
        }
    }
    // The stage alone picks the reader, so a resumed call returns to the same one. The highest
    // range is tested first, since the old stages also lie above Next_Option.
    WT_Result result = _stage >= Old_Count   ? materialize_old_binary(stream)
                       : _stage >= Next_Option ? materialize_ascii(opcode, stream)
                                               : materialize_binary(stream);
    if (result == WT_Result::Waiting_For_Data)
        return result;
    // Success and failure alike end this opcode, and the next call looks at its opcode afresh.
    _stage = Start;
    if (result == WT_Result::Success)
        set_materialized(true);
    return result;
}

WT_Result WT_Font::materialize_ascii(const WT_Opcode& opcode, WT_Stream& stream)
{
    for (;;) {
        switch (_stage) {
        case Next_Option: {
            WT_RETURN_IF_FAILED(_optioncode.get_optioncode(stream));
            if (_optioncode.type() == WT_Opcode::Closing_Paren) {
                _stage = Closing;
                break;
            }
            int32_t id = _optioncode.option_id();
            // Ids 1 to 11 become indexes 0 to 10. An option given twice is read into the same
            // member again and its bit simply stays set.
            if (id >= 1 && id <= 11) {
                _option = id - 1;
                _option_mask |= uint16_t(1u << _option);
                _stage = Reading_Option;
            } else {
                // An unknown option is passed over on its own, so the known ones after it are
                // still read.
                _stage = Skipping_Option;
            }
            break;
        }
        case Reading_Option:
            WT_RETURN_IF_FAILED(
                visit_option(_option, [&](auto& option) { return option.materialize(*this, _optioncode, stream); }));
            _stage = Next_Option;
            break;
        case Skipping_Option:
            WT_RETURN_IF_FAILED(wt_skip_option(_optioncode, stream));
            _stage = Next_Option;
            break;
        case Closing:
            return opcode.skip_past_matching_paren(stream);
        default:
            return WT_Result::Internal_Error;
        }
    }
}

WT_Result WT_Font::materialize_binary(WT_Stream& stream)
{
    if (_stage == Binary_Mask) {
        // The mask comes first and says which options follow, lowest bit first: 0x21 announces the
        // options at index 0 and 5, in that order. Bits above the eleventh have no option to read.
        WT_RETURN_IF_FAILED(stream.read_int16(_option_mask));
        _option = 0;
        _stage = Binary_Options;
    }
    // _option is a member so that a wait inside one option resumes at that option without reading
    // the earlier ones again.
    for (; _option < 11; ++_option)
        if (_option_mask & (1u << _option))
            WT_RETURN_IF_FAILED(visit_option(_option, [&](auto& option) { return option.materialize_binary(stream); }));
    return WT_Result::Success;
}

WT_Result WT_Font::materialize_old_binary(WT_Stream& stream)
{
    switch (_stage) {
    case Old_Count: {
        int32_t count = 0;
        WT_RETURN_IF_FAILED(stream.read_count(count));
        try {
            // The buffer is a member and keeps its size while the name is waited for; a resumed
            // call enters at Old_Name and relies on that size.
            _old_name.assign(size_t(count), '\0');
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        }
        _stage = Old_Name;
    }
        // fall through
    case Old_Name: {
        WT_RETURN_IF_FAILED(stream.read(_old_name.size(), _old_name.data()));
        WT_Stream_String name;
        name.set(_old_name.data(), int32_t(_old_name.size()));
        _name.set(name);
        _old_name.clear();
        _stage = Old_Style;
    }
        // fall through
    case Old_Style: {
        uint8_t bits = 0;
        WT_RETURN_IF_FAILED(stream.read_byte(bits));
        WT_Font_Style_Value style;
        // Bit 0 is bold and bit 1 italic, so 3 sets both. The other bits are ignored, and
        // underlining keeps the default of a new style value.
        style.bold = (bits & 1) != 0;
        style.italic = (bits & 2) != 0;
        _style.set(style);
        _stage = Old_Charset;
    }
        // fall through
    case Old_Charset: {
        int32_t charset = 0;
        WT_RETURN_IF_FAILED(stream.read_int32(charset));
        // The stream holds 32 bits but the option only 8; a larger value is refused instead of
        // being cut down.
        if (charset < 0 || charset > 255)
            return WT_Result::Corrupt_Data;
        _charset.set(uint8_t(charset));
        _stage = Old_Pitch_Family;
    }
        // fall through
    case Old_Pitch_Family: {
        int32_t word = 0;
        WT_RETURN_IF_FAILED(stream.read_int32(word));
        // One word packs two options: 0x32 gives pitch 2 from the low two bits and family 0x30
        // from bits 4 to 6.
        _pitch.set(uint8_t(word & 3));
        _family.set(uint8_t(word & 0x70));
        // Assigned only when the last field has arrived, and as a whole, because this layout holds
        // exactly these five options. The others are left as they were and are not marked as
        // carried.
        _option_mask = Name_Bit | Charset_Bit | Pitch_Bit | Family_Bit | Style_Bit;
        return WT_Result::Success;
    }
    default:
        return WT_Result::Internal_Error;
    }
}

WT_Result WT_Font::process(WT_Stream& stream)
{
    return stream.font_action(*this, stream);
}

WT_Result WT_Font::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, WT_Attribute_State::Font_Extension_Bit));
    const WT_Stream_Options& options = stream.options();
    // A rotated stream transform affects the font's direction even if the rotation option itself
    // was not marked, so the option is added to what goes out. This applies only while the
    // transform is being applied and until it has been done once for this font.
    bool force_rotation = options.apply_transform && !_rotation_forced && options.transform.rotation != 0;
    uint16_t mask = force_rotation ? uint16_t(_option_mask | Rotation_Bit) : _option_mask;
    // Every option is checked before the first byte, so that a refused font
    // leaves nothing of its opcode behind.
    for (int i = 0; i < 11; ++i)
        if (mask & (1u << i))
            WT_RETURN_IF_FAILED(visit_option(i, [&](const auto& option) {
                return option.writable(stream) ? WT_Result::Success : WT_Result::Internal_Error;
            }));
    bool binary = wt_font_writes_binary(options);
    if (binary) {
        WT_RETURN_IF_FAILED(stream.write_byte(0x06));
        WT_RETURN_IF_FAILED(stream.write_int16(mask));
    } else {
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.write_text("(Font"));
    }
    // The same rising index order as the mask's reader uses; the binary options depend on it, as
    // no word names them.
    for (int i = 0; i < 11; ++i)
        if (mask & (1u << i))
            WT_RETURN_IF_FAILED(visit_option(i, [&](const auto& option) { return option.serialize(*this, stream); }));
    if (!binary)
        WT_RETURN_IF_FAILED(stream.write_text(")"));
    // The rotation is forced once, when a font carrying it has gone out.
    _option_mask = mask;
    // Reached only after the whole opcode is written, so a failed write leaves the rotation still
    // to be forced.
    _rotation_forced = _rotation_forced || force_rotation;
    return WT_Result::Success;
}

WT_Result WT_Font::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_past_matching_paren(stream);
    // Passing over this form overwrites the object's own options and mask, unlike the ASCII case,
    // which leaves them alone.
    case WT_Opcode::Single_Byte:
        // A binary font has no length: it is read to be passed over.
        return materialize(opcode, stream);
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
}

WT_Result WT_Font::sync(WT_Stream& stream) const
{
    WT_Font& current = stream.rendition().font();
    if (*this == current)
        return WT_Result::Success;
    // Replaces the mask the font had: if just the option at index 5 differs, it becomes 0x20 and
    // only that option is written, plus the rotation if it is forced. The earlier equality test
    // ensures that at least one bit is set.
    _option_mask = differing_options(current);
    WT_RETURN_IF_FAILED(serialize(stream));
    // Only what was written becomes current.
    current = *this;
    return WT_Result::Success;
}

WT_Result WT_Font::default_action(WT_Font& font, WT_Stream& stream)
{
    // The assignment merges, so options absent from the opcode keep the value the rendition
    // already had.
    stream.rendition().font() = font;
    return WT_Result::Success;
}
