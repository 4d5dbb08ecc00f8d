/*
 * Reads, writes and measures circles, ellipses and their arcs, with angles in units of 65,536 to
 * the turn. Materialize sends the operands to read_binary, which takes them in one piece, or to
 * read_ascii, which can stop and resume by _stage; both end in finish_read, which applies the
 * transform and puts the end angle past the start. Serialize syncs the attributes, transforms a
 * copy of the figure and lets write_binary or write_ascii pick the form that can hold it. The
 * filled and the outline kinds share all of this and differ in the fill they ask for and in the
 * action they call.
 */
#include "y2d/drawables/Ellipse.h"

#include "y2d/stream/OperandProtocol.h"

#include <cmath>
#include <cstring>

namespace {

bool fits_16(int64_t value)
{
    return value >= INT16_MIN && value <= INT16_MAX;
}

// Toward zero, made non-negative, within the int32 range.
int32_t scaled_radius(int32_t radius, double scale)
{
    // A negative radius or a mirroring scale still gives a usable length: 101 * -0.5 = -50.5 is
    // cut to -50 and returned as 50.
    double value = std::fabs(std::trunc(double(radius) * scale));
    // Written as a negated test so that NaN, which fails every comparison, lands here too,
    // together with values too large for int32.
    if (!(value < 2147483647.0))
        return std::isnan(value) ? 0 : INT32_MAX;
    return int32_t(value);
}

// Low byte first. The bytes are widened to unsigned before the shift, so the top byte cannot
// overflow a signed int.
int32_t int32_at(const uint8_t* bytes)
{
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

uint16_t uint16_at(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// Writes the low 16 bits, low byte first, and moves the caller's pointer on. Higher bits are
// dropped, which reduces an angle to one turn.
void put_16(uint8_t*& out, uint32_t value)
{
    *out++ = uint8_t(value);
    *out++ = uint8_t(value >> 8);
}

void put_32(uint8_t*& out, int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        *out++ = uint8_t(uint32_t(value) >> shift);
}

// The operand sizes of the binary forms, or 0 for another byte.
size_t binary_operand_size(uint8_t opcode)
{
    // Made up of the fields read_binary takes: 0x12 has three 16-bit values, "r" three 32-bit
    // ones, 0x92 adds two 16-bit angles to those, and "e" has four 32-bit values and three 16-bit
    // ones. The largest, 22, sets the buffer size there.
    switch (opcode) {
    case 0x12:
        return 6;
    case 'r':
        return 12;
    case 0x92:
        return 16;
    case 'e':
        return 22;
    default:
        return 0;
    }
}

} // namespace

WT_Ellipse::Arc WT_Ellipse::transformed(const Arc& arc, const WT_Transform& transform)
{
    Arc result = arc;
    result.center = WT_Point::transform(arc.center, transform);
    result.major = scaled_radius(arc.major, transform.x_scale);
    result.minor = scaled_radius(arc.minor, transform.y_scale);
    // A quarter turn is 16,384 units, and the cast wraps the sum to one turn: a tilt of 20,000
    // rotated by 270 degrees gives 20,000 + 49,152 = 69,152, stored as 3,616. The start and end
    // angles stay as they are, being measured from the tilted axis.
    result.tilt = uint16_t(arc.tilt + uint32_t(transform.rotation / 90) * 16384u);
    return result;
}

void WT_Ellipse::transform(const WT_Transform& transform)
{
    if (_transformed)
        return;
    Arc arc = transformed({_center, _major, _minor, _start, _end, _tilt}, transform);
    _center = arc.center;
    _major = arc.major;
    _minor = arc.minor;
    _tilt = arc.tilt;
    _transformed = true;
}

WT_Result WT_Ellipse::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        // The form is chosen only at stage 0; a resumed call keeps the one it began with.
        if (_stage == 0) {
            if (opcode.token_is("(Circle"))
                _form = Circle_ASCII;
            else if (opcode.token_is("(Ellipse"))
                _form = Ellipse_ASCII;
            else
                return WT_Result::Wrong_Opcode_Form;
        }
        WT_RETURN_IF_FAILED(read_ascii(opcode, stream));
        break;
    case WT_Opcode::Single_Byte:
        if (opcode.byte() == 'R' || opcode.byte() == 'E') {
            if (_stage == 0)
                _form = opcode.byte() == 'R' ? Full_Circle_ASCII : Full_Ellipse_ASCII;
            WT_RETURN_IF_FAILED(read_ascii(opcode, stream));
        } else {
            WT_RETURN_IF_FAILED(read_binary(opcode.byte(), stream));
        }
        break;
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
    // Reached only when all the operands are in, because the readers return early on failure or
    // missing data.
    return finish_read(stream);
}

// Each binary form is read in one piece.
WT_Result WT_Ellipse::read_binary(uint8_t opcode, WT_Stream& stream)
{
    size_t size = binary_operand_size(opcode);
    if (size == 0)
        return WT_Result::Wrong_Opcode_Form;
    uint8_t bytes[22];
    // The read comes before any field is set, so a failed or incomplete one leaves the figure as
    // it was.
    WT_RETURN_IF_FAILED(stream.read(size, bytes));
    WT_Point center;
    // Defaults for the forms that carry no angles or tilt; the cases below overwrite what their
    // form holds.
    _start = 0;
    _end = Full_Turn;
    _tilt = 0;
    switch (opcode) {
    case 0x12:
        // The centre is a signed difference, so it passes through int16_t to extend the sign,
        // while the radius keeps its full unsigned range up to 65,535.
        center = WT_Point(int16_t(uint16_at(bytes)), int16_t(uint16_at(bytes + 2)));
        _major = _minor = uint16_at(bytes + 4);
        break;
    case 'r':
    case 0x92:
        center = WT_Point(int32_at(bytes), int32_at(bytes + 4));
        _major = _minor = int32_at(bytes + 8);
        if (opcode == 0x92) {
            _start = uint16_at(bytes + 12);
            _end = uint16_at(bytes + 14);
        }
        break;
    // Only "e" gets here, since other bytes had size 0 and were refused above.
    default:
        center = WT_Point(int32_at(bytes), int32_at(bytes + 4));
        _major = int32_at(bytes + 8);
        _minor = int32_at(bytes + 12);
        _start = uint16_at(bytes + 16);
        _end = uint16_at(bytes + 18);
        _tilt = uint16_at(bytes + 20);
        break;
    }
    _center = stream.absolute_from_current_point(center);
    return WT_Result::Success;
}

// Stages: 0 the form chosen, 1 the centre, 2 the radius or the radii, 3 the
// angles, 4 the tilt, 5 the rest up to ")". The short forms stop after 2.
WT_Result WT_Ellipse::read_ascii(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool extended = _form == Circle_ASCII || _form == Ellipse_ASCII;
    bool circular = _form == Circle_ASCII || _form == Full_Circle_ASCII;
    // The cases fall through, so one call runs as far as the data allows. The stage is advanced
    // after each value, so a resumed call enters at the value that was still missing.
    switch (_stage) {
    case 0:
        _start = 0;
        _end = Full_Turn;
        _tilt = 0;
        _stage = 1;
        // fall through
    case 1:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_point(_center), _stage));
        _stage = 2;
        // fall through
    case 2:
        if (circular) {
            int32_t radius = 0;
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_integer(radius), _stage));
            _major = _minor = radius;
        } else {
            WT_Point radii;
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_point(radii), _stage));
            _major = radii.x;
            _minor = radii.y;
        }
        if (!extended) {
            // The whole figure; the stream's version decides the end below.
            if (_form == Full_Circle_ASCII)
                _end = 0;
            _stage = 0;
            return WT_Result::Success;
        }
        _stage = 3;
        // fall through
    case 3: {
        WT_Point angles;
        WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_point(angles), _stage));
        if (angles.x < 0 || angles.y < 0) {
            _stage = 0;
            return WT_Result::Corrupt_Data;
        }
        _start = uint16_t(angles.x);
        // Keeps 17 bits, so an end angle beyond one turn survives: 81,920 stays 81,920, where 16
        // bits would make it 16,384.
        _end = uint32_t(angles.y) & 0x1FFFF;
        // Only the ellipse form has a tilt. A circle goes to stage 5 and passes through case 4
        // untouched because of the test there.
        _stage = _form == Ellipse_ASCII ? 4 : 5;
    }
        // fall through
    case 4:
        if (_stage == 4) {
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_uint16(_tilt), _stage));
            _stage = 5;
        }
        // fall through
    case 5:
        WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
        _stage = 0;
        return WT_Result::Success;
    default:
        _stage = 0;
        return WT_Result::Internal_Error;
    }
}

WT_Result WT_Ellipse::finish_read(WT_Stream& stream)
{
    // The operands just read are untransformed whatever the object held before, so the flag is
    // cleared to let transform run.
    _transformed = false;
    if (stream.options().apply_transform) {
        try {
            transform(stream.options().transform);
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    set_materialized(true);
    // The oldest streams hold the last angle of an arc, not the one past it.
    if (stream.decimal_revision() <= 30) {
        if (_start == _end)
            return WT_Result::Success;
        // An old arc from 0 to 16,383 becomes 0 to 16,384. An end already at Full_Turn or beyond
        // is not moved.
        if (_end < Full_Turn)
            ++_end;
    }
    // An arc that crosses angle zero gets an end beyond the turn: start 49,152 and end 16,384
    // become 49,152 and 81,920, a sweep of 32,768 or half a turn. Equal angles become one whole
    // turn.
    if (_start >= _end)
        _end += Full_Turn;
    return WT_Result::Success;
}

// Moves past the operands without changing the figure. It shares _stage with the readers, so a
// skip that was interrupted has to be finished before the object reads anything.
WT_Result WT_Ellipse::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_past_matching_paren(stream);
    case WT_Opcode::Single_Byte:
        break;
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
    WT_Point point;
    switch (opcode.byte()) {
    case 'R': {
        // Only this form needs a stage, as it takes two separate reads; a resumed call must not
        // read the centre again.
        if (_stage == 0) {
            WT_RETURN_IF_FAILED(stream.read_ascii_point(point));
            _stage = 1;
        }
        int32_t radius;
        WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_integer(radius), _stage));
        _stage = 0;
        return WT_Result::Success;
    }
    case 'E': {
        // The centre and the two radii are written as two pairs, the same layout as a box, so one
        // read passes over all four numbers.
        WT_Box box;
        return stream.read_ascii_box(box);
    }
    default: {
        size_t size = binary_operand_size(opcode.byte());
        return size ? stream.skip(int64_t(size)) : WT_Result::Wrong_Opcode_Form;
    }
    }
}

WT_Result WT_Ellipse::serialize(WT_Stream& stream, bool filled) const
{
    // Flushed first, so that the fill and the other attributes set for this figure do not reach
    // the stream ahead of the pending drawable.
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    WT_Attribute_State& desired = stream.desired_rendition();
    uint32_t required = filled ? WT_Filled_Ellipse::Required_Attributes : WT_Outline_Ellipse::Required_Attributes;
    // The fill is added to the attributes to be synced only when the stream's present one differs
    // from what this kind needs.
    if (stream.rendition().fill().fill() != filled) {
        desired.fill() = WT_Fill(filled);
        required |= WT_Attribute_State::Fill_Bit;
    }
    WT_RETURN_IF_FAILED(desired.sync(stream, required));

    // A local copy takes the transform, so the object stays unchanged and can be written again.
    Arc arc = {_center, _major, _minor, _start, _end, _tilt};
    if (stream.options().apply_transform && !_transformed) {
        try {
            arc = transformed(arc, stream.options().transform);
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    return stream.options().allow_binary_data ? write_binary(stream, arc) : write_ascii(stream, arc);
}

WT_Result WT_Ellipse::write_binary(WT_Stream& stream, const Arc& arc)
{
    WT_Point center = stream.relative_to_current_point(arc.center);
    // Room for the opcode byte and the 22 operand bytes of "e", the longest form.
    uint8_t bytes[23];
    uint8_t* out = bytes;
    if (arc.major == arc.minor && arc.start == arc.end) {
        // The 16-bit radius is read unsigned.
        if (fits_16(center.x) && fits_16(center.y) && arc.major >= 0 && arc.major <= INT16_MAX) {
            *out++ = 0x12;
            put_16(out, uint32_t(center.x));
            put_16(out, uint32_t(center.y));
            put_16(out, uint32_t(arc.major));
        } else {
            *out++ = 'r';
            put_32(out, center.x);
            put_32(out, center.y);
            put_32(out, arc.major);
        }
    } else if (arc.major == arc.minor) {
        *out++ = 0x92;
        put_32(out, center.x);
        put_32(out, center.y);
        put_32(out, arc.major);
        // This form has no tilt, and turning a circle only shifts its angles, so the tilt is added
        // to both. Start 60,000 and end 62,000 with tilt 10,000 give 70,000 and 72,000, written as
        // 4,464 and 6,464; the sweep of 2,000 is kept.
        put_16(out, uint32_t(arc.start) + arc.tilt);
        put_16(out, arc.end + arc.tilt);
    } else {
        *out++ = 'e';
        put_32(out, center.x);
        put_32(out, center.y);
        put_32(out, arc.major);
        put_32(out, arc.minor);
        put_16(out, arc.start);
        put_16(out, arc.end);
        put_16(out, arc.tilt);
    }
    return stream.write(size_t(out - bytes), bytes);
}

WT_Result WT_Ellipse::write_ascii(WT_Stream& stream, const Arc& arc)
{
    WT_RETURN_IF_FAILED(stream.write_continuation_line());
    if (arc.major == arc.minor) {
        // The tilt is folded in as in the binary arc form and both angles are cut to one turn
        // before they are compared. A circle from 0 to 65,536 therefore has equal angles and takes
        // the short "R" form.
        uint32_t start = (uint32_t(arc.start) + arc.tilt) & 0xFFFF;
        uint32_t end = (arc.end + arc.tilt) & 0xFFFF;
        WT_RETURN_IF_FAILED(stream.write_text(start == end ? "R " : "(Circle "));
        WT_RETURN_IF_FAILED(stream.write_ascii_point(arc.center));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(arc.major));
        if (start == end)
            return WT_Result::Success;
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(start));
        WT_RETURN_IF_FAILED(stream.write_text(","));
        WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(end));
        return stream.write_text(")");
    }
    // The "E" form has no place for angles or a tilt, so a tilted figure needs the long one.
    bool whole = arc.start == arc.end && arc.tilt == 0;
    WT_RETURN_IF_FAILED(stream.write_text(whole ? "E " : "(Ellipse "));
    WT_RETURN_IF_FAILED(stream.write_ascii_point(arc.center));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_point(WT_Point(arc.major, arc.minor)));
    if (whole)
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(arc.start));
    WT_RETURN_IF_FAILED(stream.write_text(","));
    // Not cut to one turn: the end may lie beyond 65,535, and read_ascii keeps 17 bits of it.
    WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(arc.end));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(arc.tilt));
    return stream.write_text(")");
}

// Adds both end points of the arc, then each of the four extreme points of the tilted ellipse that
// the arc passes through. Each goes through extend_bounds, which allows for the line weight.
void WT_Ellipse::update_bounds(WT_Stream* stream)
{
    const double pi = 3.14159265358979323846;
    auto radians = [](uint32_t angle) { return double(float(double(angle) * 6.283185308)) / 65536.0; };
    double a = _major;
    double b = _minor;
    double theta = radians(_tilt);
    double alpha = radians(_start);
    double beta = radians(_end);
    double c = std::cos(theta);
    double s = std::sin(theta);
    // Offsets from the centre at parameter t: the point (a cos t, b sin t) turned by the tilt, cut
    // to whole units.
    auto x_at = [&](double t) { return std::trunc(a * c * std::cos(t) - b * s * std::sin(t)); };
    auto y_at = [&](double t) { return std::trunc(b * c * std::sin(t) + a * s * std::cos(t)); };
    double cx = _center.x;
    double cy = _center.y;
    auto add = [this, stream](double x, double y) {
        // Clamped before the conversion, because turning a double outside the int32 range into an
        // int32 is undefined.
        auto clamp = [](double v) { return v < -2147483648.0 ? INT32_MIN : v > 2147483647.0 ? INT32_MAX : int32_t(v); };
        extend_bounds(WT_Point(clamp(x), clamp(y)), stream);
    };

    double start_x = cx + x_at(alpha);
    double start_y = cy + y_at(alpha);
    add(start_x, start_y);
    add(start_x + 1, start_y + 1);
    add(cx + x_at(beta), cy + y_at(beta));
    add(cx + x_at(beta) + 1, cy + y_at(beta) + 1);

    // Brings the start into the range from -pi to pi, the range of the atan2 results below; the
    // end is shifted by the same amount, so the sweep is unchanged.
    double first = std::atan2(std::sin(alpha), std::cos(alpha));
    double last = first - alpha + beta;
    // Moves t by whole turns to the first place at or after the start, or at or before it for a
    // falling arc, and checks that the end is not passed. For an arc from 49,152 to 81,920, first
    // is -pi/2 and last pi/2, so t = 0 lies on it and t = pi does not.
    auto on_arc = [&](double t) {
        double turn = 2 * pi;
        if (first < last)
            return t - turn * std::floor((t - first) / turn) <= last;
        return t - turn * std::ceil((t - first) / turn) >= last;
    };
    // The extreme on the other side is half a turn away, brought back into the range above -pi and
    // up to pi: 0 gives pi.
    auto opposite = [&](double t) {
        t -= pi;
        return t <= -pi ? t + 2 * pi : t;
    };

    // The largest reach of x_at over a whole turn; right is the parameter where it occurs, where
    // the derivative of x is zero. Half_height and top do the same for y. Without a tilt, radii of
    // 100 and 50 give a half width of 100 and a half height of 50.
    double half_width = std::trunc(std::sqrt(b * s * b * s + a * c * a * c));
    double right = std::atan2(-b * s, a * c);
    double half_height = std::trunc(std::sqrt(b * c * b * c + a * s * a * s));
    double top = std::atan2(b * c, a * s);
    // Only the coordinate at its extreme matters in these four calls. The other is borrowed from
    // the start point, which is in the box already, so it widens nothing.
    if (on_arc(right))
        add(cx + half_width + 1, start_y + 1);
    if (on_arc(opposite(right)))
        add(cx - half_width, start_y);
    if (on_arc(top))
        add(start_x + 1, cy + half_height + 1);
    if (on_arc(opposite(top)))
        add(start_x, cy - half_height);
}

WT_Result WT_Filled_Ellipse::process(WT_Stream& stream)
{
    return stream.filled_ellipse_action(*this, stream);
}

WT_Result WT_Outline_Ellipse::process(WT_Stream& stream)
{
    return stream.outline_ellipse_action(*this, stream);
}
