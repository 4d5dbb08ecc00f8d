/*
 * Reads, writes, transforms and bounds a text drawable: a position, a string and the options for
 * scores, corners and character positions. On input, materialize picks one of three readers by the
 * opcode's form and the stream's revision. Each reader keeps its place in _stage, so a call that
 * ran out of data can be repeated with the same opcode and goes on where it stopped; finish then
 * resets the stage and applies the stream's transform. On output, serialize converts copies of the
 * points and leaves the text as it is. The flags _transformed and _relative keep a conversion from
 * being applied twice.
 */
#include "y2d/text/Text.h"

#include "y2d/stream/OperandProtocol.h"
#include "y2d/text/FontMetrics.h"
#include "y2d/values/TextCharacters.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

// Reading stages. Binary: 1 the position, 2 the string, 3 to 6 the
// options. ASCII: 1 the position, 2 the string, 7 the next option word,
// 8 an option, 9 the rest up to ")". Both end at 10. The older forms run
// from 20 to 31 in the order of their fields.
enum Stage : int32_t {
    Start = 0,
    Position = 1,
    String = 2,
    Overscore = 3,
    Underscore = 4,
    Bounds = 5,
    Charpos = 6,
    Next_Option = 7,
    Option = 8,
    Closing = 9,
    Finish = 10,
    Old_Width_Scale = 20,
    Old_Spacing = 21,
    Old_Flags = 22,
    Old_Oblique = 23,
    Old_Overscore = 24,
    Old_Underscore = 25,
    // The short old form starts here. materialize_legacy compares stages with this value, so the
    // stages that only the long form has must keep lower numbers.
    Old_Rotation = 26,
    Old_Height = 27,
    Old_Position = 28,
    Old_Offsets = 29,
    Old_Count = 30,
    Old_Characters = 31,
};

// 'x' carries a text alone, 0x18 a text with its options; in streams
// before version 0.32 both carry font values, 'x' more of them.
const uint8_t kPlainText = 0x78;
const uint8_t kTextWithOptions = 0x18;

WT_Point plus(const WT_Point& point, int32_t dx, int32_t dy)
{
    // Unsigned addition wraps around, where signed overflow would be undefined; the offsets come
    // straight from the stream and may have any value.
    return WT_Point(int32_t(uint32_t(point.x) + uint32_t(dx)), int32_t(uint32_t(point.y) + uint32_t(dy)));
}

int32_t clamped(double value)
{
    // Converting a double outside the range of int32_t is undefined, so such values are cut to the
    // nearest end first. Values inside lose their fraction toward zero.
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(value);
}

} // namespace

// Copies the content and the two flags that describe its points, but not the reading state:
// _stage, _optioncode and the _legacy members are not taken from the other text. A new content
// field has to be added here and in the assignment.
WT_Text::WT_Text(const WT_Text& other)
    : WT_Geometry(other), _position(other._position), _string(other._string), _bounds_option(other._bounds_option),
      _overscore(other._overscore), _underscore(other._underscore), _charpos(other._charpos),
      _transformed(other._transformed), _relative(other._relative)
{
}

// As in the copy constructor, the reading state is not assigned; the target keeps its own.
WT_Text& WT_Text::operator=(const WT_Text& other)
{
    if (this != &other) {
        WT_Geometry::operator=(other);
        _position = other._position;
        _string = other._string;
        _bounds_option = other._bounds_option;
        _overscore = other._overscore;
        _underscore = other._underscore;
        _charpos = other._charpos;
        _transformed = other._transformed;
        _relative = other._relative;
    }
    return *this;
}

WT_Text::~WT_Text() = default;

WT_Result WT_Text::transform(const WT_Transform& transform)
{
    if (_transformed)
        return WT_Result::Success;
    try {
        // Both results are worked out in locals before either member changes. If a conversion
        // throws, the position and the corners still belong together and _transformed stays false.
        WT_Point position = WT_Point::transform(_position, transform);
        WT_Text_Option_Bounds corners = _bounds_option;
        corners.transform(transform);
        _position = position;
        _bounds_option = corners;
    } catch (WT_Result thrown) {
        return thrown;
    }
    _transformed = true;
    return WT_Result::Success;
}

void WT_Text::relativize(WT_Stream& stream)
{
    if (_relative)
        return;
    // The position is converted before the corners. de_relativize and the loop in serialize keep
    // the same order, and the three should stay alike.
    _position = stream.relative_to_current_point(_position);
    _bounds_option.relativize(stream);
    _relative = true;
}

void WT_Text::de_relativize(WT_Stream& stream)
{
    if (!_relative)
        return;
    _position = stream.absolute_from_current_point(_position);
    _bounds_option.de_relativize(stream);
    _relative = false;
}

WT_Result WT_Text::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    WT_Result result;
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        if (opcode.byte() != kPlainText && opcode.byte() != kTextWithOptions)
            return WT_Result::Wrong_Opcode_Form;
        // The same two bytes introduce both the old and the new layouts, so only the stream's
        // revision tells which fields follow.
        result = stream.decimal_revision() < 32 ? materialize_legacy(opcode, stream)
                                                : materialize_binary(opcode, stream);
        break;
    case WT_Opcode::Extended_ASCII:
        result = materialize_ascii(opcode, stream);
        break;
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
    // Waiting for data keeps everything, so that the caller can repeat the call. After any other
    // failure the half-read state is dropped, and the next call starts a new text.
    if (result != WT_Result::Success && result != WT_Result::Waiting_For_Data) {
        _stage = Start;
        _legacy_font.reset();
        _legacy_characters.clear();
    }
    return result;
}

// Everything read before is dropped, so that a text read again holds only
// what the new opcode carries.
void WT_Text::start_reading()
{
    _string = WT_Stream_String();
    _bounds_option.set_bounds(nullptr);
    _overscore.set({});
    _underscore.set({});
    _charpos.set({});
    // The flags describe the points about to be replaced. If _transformed stayed set, finish would
    // leave the new points without the stream's transform.
    _transformed = _relative = false;
    _optioncode.reset();
}

WT_Result WT_Text::materialize_binary(const WT_Opcode& opcode, WT_Stream& stream)
{
    // A fresh text runs through the cases from top to bottom, while a resumed one enters at the
    // field that was not complete. The stage moves on only after its field was read in full, so no
    // field is taken twice.
    switch (_stage) {
    case Start:
        start_reading();
        _stage = Position;
        // fall through
    case Position:
        WT_RETURN_IF_FAILED(stream.read_points(1, &_position));
        _stage = String;
        // fall through
    case String:
        WT_RETURN_IF_FAILED(_string.materialize(stream));
        // No option follows the string in this form; reading on would take bytes of the next
        // opcode.
        if (opcode.byte() == kPlainText) {
            _stage = Finish;
            break;
        }
        _stage = Overscore;
        // fall through
    case Overscore:
        WT_RETURN_IF_FAILED(_overscore.materialize(*this, _optioncode, stream));
        _stage = Underscore;
        // fall through
    case Underscore:
        WT_RETURN_IF_FAILED(_underscore.materialize(*this, _optioncode, stream));
        _stage = Bounds;
        // fall through
    case Bounds:
        WT_RETURN_IF_FAILED(_bounds_option.materialize(*this, _optioncode, stream));
        _stage = Charpos;
        // fall through
    case Charpos:
        // serialize applies the same limit of 600 to the target version. Older streams do not hold
        // this field, so asking for it would eat into what comes next.
        if (stream.decimal_revision() >= 600)
            WT_RETURN_IF_FAILED(_charpos.materialize(*this, _optioncode, stream));
        _stage = Finish;
        break;
    case Finish:
        break;
    default:
        return WT_Result::Internal_Error;
    }
    // The points arrive as offsets from the current point. Setting the flag is what makes
    // de_relativize act, and it has to run before finish, because the transform works on absolute
    // coordinates.
    _relative = true;
    de_relativize(stream);
    return finish(stream);
}

WT_Result WT_Text::materialize_ascii(const WT_Opcode& opcode, WT_Stream& stream)
{
    // Options are found by their words, so they may come in any order. The stages Next_Option and
    // Option alternate until the closing parenthesis is met.
    for (;;) {
        switch (_stage) {
        case Start:
            start_reading();
            _stage = Position;
            // fall through
        case Position:
            WT_RETURN_IF_FAILED(stream.read_ascii_point(_position));
            _stage = String;
            // fall through
        case String:
            WT_RETURN_IF_FAILED(_string.materialize(stream));
            _stage = Next_Option;
            // fall through
        case Next_Option:
            WT_RETURN_IF_FAILED(wt_read_option_word(_optioncode, stream, _stage, Closing, Option));
            break;
        case Option:
            switch (_optioncode.option_id()) {
            case WT_Text_Optioncode::Overscore:
                WT_RETURN_IF_FAILED(_overscore.materialize(*this, _optioncode, stream));
                break;
            case WT_Text_Optioncode::Underscore:
                WT_RETURN_IF_FAILED(_underscore.materialize(*this, _optioncode, stream));
                break;
            case WT_Text_Optioncode::Bounds:
                WT_RETURN_IF_FAILED(_bounds_option.materialize(*this, _optioncode, stream));
                break;
            case WT_Text_Optioncode::Charpos:
                WT_RETURN_IF_FAILED(_charpos.materialize(*this, _optioncode, stream));
                break;
            default:
                // An option with an unknown word is passed over, so that the rest of the text can
                // still be read. The call goes through _overscore merely to reach skip; the option
                // is not an overscore.
                WT_RETURN_IF_FAILED(_overscore.skip(_optioncode, stream));
                break;
            }
            _stage = Next_Option;
            break;
        case Closing:
            WT_RETURN_IF_FAILED(opcode.skip_past_matching_paren(stream));
            // The ASCII form carries absolute points, so there is no de_relativize here; _relative
            // has been false since start_reading.
            return finish(stream);
        default:
            return WT_Result::Internal_Error;
        }
    }
}

WT_Result WT_Text::materialize_legacy(const WT_Opcode& opcode, WT_Stream& stream)
{
    // The byte 'x' marks the long form, which starts with width scale, spacing, flags, oblique and
    // scores and also has corner offsets. The short form, 0x18, starts at the rotation and has no
    // corners.
    bool full_font = opcode.byte() == kPlainText;
    WT_Stream_Options& options = stream.options();
    if (_stage == Start) {
        start_reading();
        try {
            // The font fields come before the string, so they are gathered in a font of their own,
            // which has to outlive a wait for data. It reaches the stream only once the text is
            // complete.
            _legacy_font.reset(new WT_Font);
        } catch (...) {
            return WT_Result::Out_Of_Memory;
        }
        // Height and rotation, and for the long form width scale,
        // spacing, oblique and flags.
        _legacy_font->set_fields_defined(full_font ? 0x7E0 : 0x60);
        _stage = full_font ? Old_Width_Scale : Old_Rotation;
    }
    // Stops a resumed read whose state does not fit the opcode: no font to fill, or a short form
    // at a stage that only the long form passes through.
    if (!_legacy_font || (!full_font && _stage < Old_Rotation))
        return WT_Result::Internal_Error;
    WT_Font& font = *_legacy_font;
    uint16_t value16;
    int32_t value32;
    switch (_stage) {
    case Old_Width_Scale:
        WT_RETURN_IF_FAILED(stream.read_int16(value16));
        font.width_scale().set(value16);
        _stage = Old_Spacing;
        // fall through
    case Old_Spacing:
        WT_RETURN_IF_FAILED(stream.read_int16(value16));
        font.spacing().set(value16);
        _stage = Old_Flags;
        // fall through
    case Old_Flags:
        WT_RETURN_IF_FAILED(stream.read_int32(value32));
        font.flags().set(value32);
        _stage = Old_Oblique;
        // fall through
    case Old_Oblique:
        WT_RETURN_IF_FAILED(stream.read_int16(value16));
        font.oblique().set(value16);
        _stage = Old_Overscore;
        // fall through
    case Old_Overscore:
        WT_RETURN_IF_FAILED(_overscore.materialize(*this, _optioncode, stream));
        _stage = Old_Underscore;
        // fall through
    case Old_Underscore:
        WT_RETURN_IF_FAILED(_underscore.materialize(*this, _optioncode, stream));
        _stage = Old_Rotation;
        // fall through
    case Old_Rotation:
        WT_RETURN_IF_FAILED(stream.read_int16(value16));
        font.rotation().set(value16);
        _stage = Old_Height;
        // fall through
    case Old_Height:
        WT_RETURN_IF_FAILED(stream.read_int32(value32));
        // The height is scaled here because finish transforms only the position and the corners.
        // With y_scale 0.3335 a height of 1000 becomes 333.5 and is cut to 333.
        font.height().set(options.apply_transform ? clamped(std::trunc(value32 * options.transform.y_scale))
                                                  : value32);
        _stage = Old_Position;
        // fall through
    case Old_Position:
        WT_RETURN_IF_FAILED(stream.read_points(1, &_position));
        if (full_font) {
            // The corners are counted from the absolute position; the
            // current point stays there.
            _position = stream.absolute_from_current_point(_position);
            _relative = false;
        } else {
            _relative = true;
        }
        _stage = full_font ? Old_Offsets : Old_Count;
        break;
    // These stages are handled after the switch; a resumed read just passes through here.
    case Old_Offsets:
    case Old_Count:
    case Old_Characters:
        break;
    default:
        return WT_Result::Internal_Error;
    }
    if (_stage == Old_Offsets) {
        int32_t d[8];
        WT_RETURN_IF_FAILED(stream.read_int32s(8, d));
        WT_Point corners[4];
        // The offsets are chained, not all counted from the position, and their order in d is
        // irregular. With position (100,100), d[7] = 50, d[1] = d[3] = 20 and the rest zero, the
        // corners are (100,100), (150,100), (150,120) and (100,120).
        corners[0] = plus(_position, d[4], d[6]);
        corners[1] = plus(corners[0], d[7], d[5]);
        corners[2] = plus(corners[1], d[2], d[3]);
        corners[3] = plus(corners[0], d[0], d[1]);
        _bounds_option.set_bounds(corners);
        _stage = Old_Count;
    }
    if (_stage == Old_Count) {
        WT_RETURN_IF_FAILED(stream.read_count(_legacy_count));
        try {
            // Two bytes for each character. The count and the buffer are members, so a read that
            // has to wait finds both again in the next stage.
            _legacy_characters.assign(size_t(_legacy_count) * 2, 0);
        } catch (...) {
            return WT_Result::Out_Of_Memory;
        }
        _stage = Old_Characters;
    }
    WT_RETURN_IF_FAILED(stream.read(_legacy_characters.size(), _legacy_characters.data()));
    std::u16string text(size_t(_legacy_count), u'\0');
    for (int32_t i = 0; i < _legacy_count; ++i)
        text[size_t(i)] = char16_t(_legacy_characters[2 * i] | _legacy_characters[2 * i + 1] << 8);
    try {
        _string.set(text.data(), _legacy_count);
    } catch (WT_Result thrown) {
        return thrown;
    }
    _legacy_characters.clear();
    // Does nothing for the long form, whose position was made absolute before its corners were
    // added up. For the short form the position is converted here, ahead of the transform in
    // finish.
    de_relativize(stream);
    WT_RETURN_IF_FAILED(finish(stream));
    // The font the old form carries holds for this text and the ones after.
    std::unique_ptr<WT_Font> carried = std::move(_legacy_font);
    // The font is processed before materialize returns, and so before the caller can process the
    // text that depends on it. _legacy_font is already empty at this point.
    return carried->process(stream);
}

WT_Result WT_Text::finish(WT_Stream& stream)
{
    // Reset before the transform, so that a failure there also leaves the text ready to read a new
    // opcode.
    _stage = Start;
    if (stream.options().apply_transform)
        WT_RETURN_IF_FAILED(transform(stream.options().transform));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Text::process(WT_Stream& stream)
{
    return stream.text_action(*this, stream);
}

WT_Result WT_Text::serialize(WT_Stream& stream) const
{
    const WT_Stream_Options& options = stream.options();
    bool binary = wt_text_is_binary(options);
    bool has_corners = _bounds_option.has_points();
    bool scored = _overscore.count() != 0 || _underscore.count() != 0;
    // Decided before anything goes out, so that a refusal leaves no part of
    // an opcode behind.
    if (binary && scored && !has_corners)
        return WT_Result::Not_Valid_Here;
    // A text no reader could take back would leave the rest of the stream unreadable.
    if (!_string.fits_one_operand(options.allow_binary_data))
        return WT_Result::Not_Valid_Here;

    // A drawable still held back has to go out before the attributes synced for this text, so that
    // it keeps its place ahead of them.
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    WT_Attribute_State& desired = stream.desired_rendition();
    desired.font();
    WT_RETURN_IF_FAILED(desired.sync(stream, Required_Attributes));

    // Slot 0 is the position and slots 1 to 4 are the corners. The conversions below work on this
    // array because the method is const and must not change the text.
    WT_Point points[5] = {_position};
    int32_t count = has_corners ? 5 : 1;
    for (int32_t i = 1; i < count; ++i)
        points[i] = _bounds_option.points()[i - 1];
    // The transform needs absolute coordinates, so it comes before the step to relative ones. This
    // mirrors reading, where the points are made absolute and then transformed.
    if (options.apply_transform && !_transformed) {
        try {
            for (int32_t i = 0; i < count; ++i)
                WT_Point::transform_in_place(points[i], options.transform);
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    // ASCII output keeps its points absolute, as materialize_ascii expects them.
    if (binary && !_relative)
        for (int32_t i = 0; i < count; ++i)
            points[i] = stream.relative_to_current_point(points[i]);
    WT_Text_Option_Bounds corners;
    if (has_corners)
        corners.set_bounds(points + 1);
    bool charpos = options.target_version >= 600;

    if (binary) {
        // A scored binary text got past the check above only if it has corners, so the form with
        // options has corners to write whenever it is chosen.
        bool with_options = has_corners || scored;
        WT_RETURN_IF_FAILED(stream.write_byte(with_options ? kTextWithOptions : kPlainText));
        WT_RETURN_IF_FAILED(stream.write_points(1, points));
        WT_RETURN_IF_FAILED(_string.serialize(stream, true));
        if (!with_options)
            return WT_Result::Success;
        // Binary options carry no words to tell them apart. Their order, and the condition on the
        // character positions, must match materialize_binary exactly.
        WT_RETURN_IF_FAILED(_overscore.serialize(*this, stream));
        WT_RETURN_IF_FAILED(_underscore.serialize(*this, stream));
        WT_RETURN_IF_FAILED(corners.serialize(*this, stream));
        return charpos ? _charpos.serialize(*this, stream) : WT_Result::Success;
    }
    WT_RETURN_IF_FAILED(stream.write_continuation_line());
    WT_RETURN_IF_FAILED(stream.write_text("(Text "));
    WT_RETURN_IF_FAILED(stream.write_ascii_point(points[0]));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(_string.serialize(stream));
    WT_RETURN_IF_FAILED(_overscore.serialize(*this, stream));
    WT_RETURN_IF_FAILED(_underscore.serialize(*this, stream));
    WT_RETURN_IF_FAILED(corners.serialize(*this, stream));
    if (charpos)
        WT_RETURN_IF_FAILED(_charpos.serialize(*this, stream));
    return stream.write_text(")");
}

WT_Result WT_Text::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        // The end of a binary text is known only by reading its fields, so skipping one replaces
        // the content of this object. An old form also processes the font it carries, which later
        // texts rely on.
        return materialize(opcode, stream);
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_past_matching_paren(stream);
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
}

void WT_Text::widen_bounds(const WT_Point& point)
{
    // Each side is tested by itself, without else, because one point can move both the minimum and
    // the maximum, as the first point does in a box that starts out inverted.
    if (point.x < _bounds.min.x)
        _bounds.min.x = point.x;
    if (point.y < _bounds.min.y)
        _bounds.min.y = point.y;
    if (point.x > _bounds.max.x)
        _bounds.max.x = point.x;
    if (point.y > _bounds.max.y)
        _bounds.max.y = point.y;
}

void WT_Text::update_bounds(WT_Stream* stream)
{
    if (_bounds_option.has_points()) {
        widen_bounds(_bounds_option.points()[0]);
        widen_bounds(_bounds_option.points()[1]);
        return;
    }
    // The position is counted before any measuring, so the early returns below still leave the
    // bounds holding this point.
    widen_bounds(_position);
    if (_string.length() == 0 || !stream)
        return;
    WT_Font_Metrics& metrics = stream->font_metrics();
    if (!metrics.available())
        return;
    // The cast selects the const font(), since measuring only needs to read the rendition.
    const WT_Font& font = static_cast<const WT_Attribute_State&>(stream->rendition()).font();
    WT_Font_Request request;
    request.face_name = wt_characters(font.font_name().value()).substr(0, WT_Font_Request::Max_Face_Name);
    request.bold = font.style().value().bold;
    request.italic = font.style().value().italic;
    request.underline = font.style().value().underlined;
    request.charset = font.charset().value();
    request.pitch_and_family = uint8_t(font.pitch().value() | font.family().value());

    // Measured at the size of the face's own design units, then scaled to
    // the font's height.
    int32_t em = 2048;
    int32_t em_square = 0;
    // The preset 2048 stands if the provider gives no em square, and a reported zero becomes 1000,
    // so the division by em below does not meet a zero.
    if (metrics.em_square(request, em_square))
        em = em_square == 0 ? 1000 : em_square;
    request.height = em;
    int32_t width = 0;
    int32_t height = 0;
    std::u16string text = wt_characters(_string);
    if (!metrics.text_extent(request, text.data(), int32_t(text.size()), width, height))
        return;
    // An example: with em 2048, a measured width of 4096 and a font height of 1000, the scale is
    // 0.48828125, which gives a width of 2000 and a height of 1000.
    double scale = double(font.height().value()) / double(em);
    double w = std::trunc(double(width) * scale);
    double h = std::trunc(double(height) * scale);
    // The box extends from the position by w and h. The sums are made in double, so that clamped
    // can cut them at the ends of the range where int32_t addition would overflow.
    widen_bounds(WT_Point(clamped(double(_position.x) + w), clamped(double(_position.y) + h)));
}
