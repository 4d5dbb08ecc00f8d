// The resumable ASCII readers. Each keeps its stage and partial value in the
// stream's reader scratch, so a read that returns Waiting_For_Data continues
// where it stopped; a reader clears its stage when it completes or fails.
#include "y2d/stream/ASCIIScan.h"
#include "y2d/stream/Stream.h"

#include <cmath>

namespace {

bool is_digit(uint8_t byte)
{
    return WT_ASCII_Scan::is_digit(byte);
}

int hex_digit(uint8_t byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    return -1;
}

double power_of_ten(int32_t exponent)
{
    uint32_t remaining = exponent < 0 ? 0u - uint32_t(exponent) : uint32_t(exponent);
    double power = 1.0;
    double base = 10.0;
    while (remaining) {
        if (remaining & 1)
            power *= base;
        base *= base;
        remaining >>= 1;
    }
    return exponent < 0 ? 1.0 / power : power;
}

// The value times 10 to the exponent. Past 1e-308 the power itself is
// infinite and its reciprocal 0, though the product may still be a small
// double: that is scaled in two steps instead.
double scaled_by_power_of_ten(double value, int32_t exponent)
{
    double power = power_of_ten(exponent);
    if (power != 0 || !std::isfinite(value))
        return value * power;
    return value * power_of_ten(-300) * power_of_ten(exponent + 300);
}

// Runs a reader step; a failure other than waiting also resets the stage.
#define WT_READ_STEP(stage, expression)                                      \
    do {                                                                     \
        WT_Result wt_step_ = (expression);                                   \
        if (wt_step_ != WT_Result::Success) {                                \
            if (wt_step_ != WT_Result::Waiting_For_Data)                     \
                stage = 0;                                                   \
            return wt_step_;                                                 \
        }                                                                    \
    } while (0)

// Stages 0 to 2 of a signed number: white space, a sign or none (a byte
// that is none is read again), white space; stage 3 follows.
template <typename Sign>
WT_Result read_sign(WT_Stream& stream, int32_t& stage, Sign& sign)
{
    switch (stage) {
    case 0:
        WT_READ_STEP(stage, stream.skip_whitespace());
        stage = 1;
        // fall through
    case 1: {
        uint8_t byte;
        WT_READ_STEP(stage, stream.read_byte(byte));
        sign = byte == '-' ? Sign(-1) : Sign(1);
        if (byte != '-' && byte != '+')
            WT_READ_STEP(stage, stream.put_back_byte(byte));
        stage = 2;
    }
        // fall through
    default:
        WT_READ_STEP(stage, stream.skip_whitespace());
        stage = 3;
        return WT_Result::Success;
    }
}

// Digits after the first, accumulated unsigned and checked against the
// limit; the byte that ends them is put back.
WT_Result read_digits(WT_Stream& stream, uint32_t limit, uint32_t& value)
{
    for (;;) {
        uint8_t byte;
        WT_RETURN_IF_FAILED(stream.read_byte(byte));
        if (!is_digit(byte))
            return stream.put_back_byte(byte);
        uint64_t next = uint64_t(value) * 10 + uint64_t(byte - '0');
        if (next > limit)
            return WT_Result::Corrupt_Data;
        value = uint32_t(next);
    }
}

// Stages 3 and 4 of an integer: a digit that must come, then the digits
// that follow it, up to the limit.
WT_Result read_magnitude(WT_Stream& stream, int32_t& stage, uint32_t limit, uint32_t& value)
{
    if (stage == 3) {
        uint8_t byte;
        WT_READ_STEP(stage, stream.read_byte(byte));
        if (!is_digit(byte)) {
            stage = 0;
            return WT_Result::Corrupt_Data;
        }
        value = uint32_t(byte - '0');
        stage = 4;
    }
    WT_READ_STEP(stage, read_digits(stream, limit, value));
    return WT_Result::Success;
}

// A byte that must be the one expected.
WT_Result read_expected(WT_Stream& stream, int32_t& stage, uint8_t expected)
{
    uint8_t byte;
    WT_READ_STEP(stage, stream.read_byte(byte));
    if (byte != expected) {
        stage = 0;
        return WT_Result::Corrupt_Data;
    }
    return WT_Result::Success;
}

} // namespace

// Stages: 0 white space, 1 sign, 2 white space, 3 first digit, 4 digits.
WT_Result WT_Stream::read_ascii_integer(int32_t& value)
{
    int32_t& stage = _scratch.integer_stage;
    if (stage == 0 && !reading_around_buffer()) {
        const uint8_t* begin = _input.get() + _input_begin;
        const uint8_t* at = begin;
        if (WT_ASCII_Scan::integer(at, _input.get() + _input_end, value)) {
            consume_input(size_t(at - begin));
            return WT_Result::Success;
        }
    }
    if (stage < 0 || stage > 4) {
        stage = 0;
        return WT_Result::Internal_Error;
    }
    if (stage < 3)
        WT_RETURN_IF_FAILED(read_sign(*this, stage, _scratch.integer_sign));
    uint32_t limit = _scratch.integer_sign < 0 ? 0x80000000u : 0x7FFFFFFFu;
    WT_RETURN_IF_FAILED(read_magnitude(*this, stage, limit, _scratch.integer_value));
    uint32_t magnitude = _scratch.integer_value;
    value = _scratch.integer_sign < 0 ? int32_t(0u - magnitude) : int32_t(magnitude);
    stage = 0;
    _scratch.integer_sign = 1;
    _scratch.integer_value = 0;
    return WT_Result::Success;
}

// Shares the integer reader's stages 0, 3 and 4; no sign is accepted.
WT_Result WT_Stream::read_ascii_unsigned(uint32_t& value)
{
    int32_t& stage = _scratch.integer_stage;
    switch (stage) {
    case 0:
        WT_READ_STEP(stage, skip_whitespace());
        stage = 3;
        // fall through
    case 3:
    case 4:
        WT_RETURN_IF_FAILED(read_magnitude(*this, stage, 0xFFFFFFFFu, _scratch.integer_value));
        value = _scratch.integer_value;
        stage = 0;
        _scratch.integer_value = 0;
        return WT_Result::Success;
    default:
        stage = 0;
        return WT_Result::Internal_Error;
    }
}

WT_Result WT_Stream::read_ascii_uint16(uint16_t& value)
{
    int32_t wide;
    WT_RETURN_IF_FAILED(read_ascii_integer(wide));
    if (wide < 0 || wide > 65535)
        return WT_Result::Corrupt_Data;
    value = uint16_t(wide);
    return WT_Result::Success;
}

WT_Result WT_Stream::read_ascii_int16(int16_t& value)
{
    int32_t wide;
    WT_RETURN_IF_FAILED(read_ascii_integer(wide));
    if (wide < -32767 || wide > 32767)
        return WT_Result::Corrupt_Data;
    value = int16_t(wide);
    return WT_Result::Success;
}

// Stages: 0 white space, 1 sign, 2 white space, 3 first byte, 4 integer
// digits, 5 fraction digits, 6 exponent. A point or comma may stand for the
// decimal separator.
WT_Result WT_Stream::read_ascii_double(double& value)
{
    int32_t& stage = _scratch.double_stage;
    uint8_t byte;
    switch (stage) {
    case 0:
    case 1:
    case 2:
        WT_RETURN_IF_FAILED(read_sign(*this, stage, _scratch.double_sign));
        // fall through
    case 3:
        WT_READ_STEP(stage, read_byte(byte));
        if (is_digit(byte)) {
            _scratch.double_value = byte - '0';
        } else if (byte == '.' || byte == ',') {
            WT_READ_STEP(stage, put_back_byte(byte));
            _scratch.double_value = 0;
        } else {
            stage = 0;
            return WT_Result::Corrupt_Data;
        }
        stage = 4;
        // fall through
    case 4:
        for (;;) {
            WT_READ_STEP(stage, read_byte(byte));
            if (is_digit(byte)) {
                _scratch.double_value = _scratch.double_value * 10 + (byte - '0');
                continue;
            }
            if (byte == '.' || byte == ',') {
                _scratch.double_weight = 0.1;
                stage = 5;
                break;
            }
            if (byte == 'e' || byte == 'E') {
                // Read again where it ends the empty fraction.
                WT_READ_STEP(stage, put_back_byte(byte));
                _scratch.double_weight = 0.1;
                stage = 5;
                break;
            }
            WT_READ_STEP(stage, put_back_byte(byte));
            value = _scratch.double_sign * _scratch.double_value;
            stage = 0;
            return WT_Result::Success;
        }
        // fall through
    case 5:
        for (;;) {
            WT_READ_STEP(stage, read_byte(byte));
            if (is_digit(byte)) {
                _scratch.double_value += (byte - '0') * _scratch.double_weight;
                _scratch.double_weight *= 0.1;
                continue;
            }
            if (byte == 'e' || byte == 'E') {
                stage = 6;
                break;
            }
            WT_READ_STEP(stage, put_back_byte(byte));
            value = _scratch.double_sign * _scratch.double_value;
            stage = 0;
            return WT_Result::Success;
        }
        // fall through
    case 6: {
        int32_t exponent;
        WT_READ_STEP(stage, read_ascii_integer(exponent));
        value = _scratch.double_sign * scaled_by_power_of_ten(_scratch.double_value, exponent);
        stage = 0;
        return WT_Result::Success;
    }
    default:
        stage = 0;
        return WT_Result::Internal_Error;
    }
}

// Stages: 0 x, 1 the comma that must follow it directly, 2 y.
WT_Result WT_Stream::read_ascii_point(WT_Point& point)
{
    int32_t& stage = _scratch.point_stage;
    if (take_ascii_points(1, &point) == 1)
        return WT_Result::Success;
    switch (stage) {
    case 0:
        WT_READ_STEP(stage, read_ascii_integer(_scratch.point.x));
        stage = 1;
        // fall through
    case 1:
        WT_RETURN_IF_FAILED(read_expected(*this, stage, ','));
        stage = 2;
        // fall through
    case 2:
        WT_READ_STEP(stage, read_ascii_integer(_scratch.point.y));
        point = _scratch.point;
        stage = 0;
        return WT_Result::Success;
    default:
        stage = 0;
        return WT_Result::Internal_Error;
    }
}

size_t WT_Stream::take_ascii_points(size_t count, WT_Point* points)
{
    if (_scratch.point_stage != 0 || _scratch.integer_stage != 0 || reading_around_buffer())
        return 0;
    const uint8_t* begin = _input.get() + _input_begin;
    const uint8_t* end = _input.get() + _input_end;
    const uint8_t* at = begin;
    size_t taken = WT_ASCII_Scan::take_points(WT_ASCII_Scan::best_path(), at, end, count, points);
    consume_input(size_t(at - begin));
    return taken;
}

WT_Result WT_Stream::read_ascii_box(WT_Box& box)
{
    int32_t& stage = _scratch.box_stage;
    switch (stage) {
    case 0:
        WT_READ_STEP(stage, read_ascii_point(_scratch.box_first));
        stage = 1;
        // fall through
    case 1: {
        WT_Point second;
        WT_READ_STEP(stage, read_ascii_point(second));
        box = WT_Box(_scratch.box_first, second);
        stage = 0;
        return WT_Result::Success;
    }
    default:
        stage = 0;
        return WT_Result::Internal_Error;
    }
}

// Stages: 0 the first part, 1 the byte after it (a comma, or the end of a
// lone index); then parts and commas: part n at stage 2n, the comma before
// part n + 1 at stage 2n + 1.
WT_Result WT_Stream::read_ascii_color(WT_Color_Value& color, int32_t& index, bool allow_index)
{
    int32_t& stage = _scratch.color_stage;
    int32_t* parts = _scratch.color_parts;
    switch (stage) {
    case 0:
        WT_READ_STEP(stage, read_ascii_integer(parts[0]));
        stage = 1;
        // fall through
    case 1: {
        uint8_t byte;
        WT_READ_STEP(stage, read_byte(byte));
        if (byte != ',') {
            stage = 0;
            if (!allow_index || parts[0] < 0 || parts[0] >= rendition().color_map().size())
                return WT_Result::Corrupt_Data;
            WT_RETURN_IF_FAILED(put_back_byte(byte));
            color = rendition().color_map().map(parts[0]);
            index = parts[0];
            return WT_Result::Success;
        }
        if (parts[0] < 0 || parts[0] > 255) {
            stage = 0;
            return WT_Result::Corrupt_Data;
        }
        stage = 2;
        break;
    }
    default:
        if (stage > 6) {
            stage = 0;
            return WT_Result::Internal_Error;
        }
        break;
    }
    for (; stage <= 6; ++stage) {
        if (stage % 2 == 0) {
            int32_t& part = parts[stage / 2];
            WT_READ_STEP(stage, read_ascii_integer(part));
            if (part < 0 || part > 255) {
                stage = 0;
                return WT_Result::Corrupt_Data;
            }
        } else {
            WT_RETURN_IF_FAILED(read_expected(*this, stage, ','));
        }
    }
    stage = 0;
    color = WT_Color_Value(uint8_t(parts[0]), uint8_t(parts[1]), uint8_t(parts[2]), uint8_t(parts[3]));
    index = -1;
    return WT_Result::Success;
}

WT_Result WT_Stream::read_ascii_rgba(WT_Color_Value& color)
{
    int32_t index;
    return read_ascii_color(color, index, false);
}

WT_Result WT_Stream::read_ascii_rgbas(size_t count, WT_Color_Value* colors)
{
    return read_elements(_scratch.color_element, count, [&](size_t i) { return read_ascii_rgba(colors[i]); });
}

WT_Result WT_Stream::read_hex_byte(uint8_t& value)
{
    int32_t& stage = _scratch.hex_byte_stage;
    if (stage == 0) {
        WT_READ_STEP(stage, skip_whitespace());
        stage = 1;
    }
    uint8_t digits[2];
    WT_READ_STEP(stage, read(2, digits));
    stage = 0;
    int high = hex_digit(digits[0]);
    int low = hex_digit(digits[1]);
    if (high < 0 || low < 0)
        return WT_Result::Corrupt_Data;
    value = uint8_t(high << 4 | low);
    return WT_Result::Success;
}

WT_Result WT_Stream::read_hex(size_t count, uint8_t* bytes)
{
    return read_elements(_scratch.hex_element, count, [&](size_t i) { return read_hex_byte(bytes[i]); });
}

// The partial token lives in the token buffer, so the reader resumes after
// Waiting_For_Data. The buffer holds at most max_length bytes, the closing
// delimiter or quote included.
WT_Result WT_Stream::read_ascii_token(std::string& text, size_t max_length, bool allow_paren)
{
    auto finish = [this, &text](bool put_delimiter_back) -> WT_Result {
        size_t length = _token_buffer.size() - 1;
        uint8_t last;
        _token_buffer.peek(1, length, &last);
        try {
            text.assign(length, '\0');
        } catch (...) {
            _token_buffer.clear();
            return WT_Result::Out_Of_Memory;
        }
        _token_buffer.take(length, length ? &text[0] : nullptr);
        _token_buffer.clear();
        _token_quoting = false;
        _token_quote = 0;
        return put_delimiter_back ? put_back_byte(last) : WT_Result::Success;
    };
    auto fail = [this]() {
        _token_buffer.clear();
        _token_quoting = _token_escape = false;
        _token_quote = 0;
        return WT_Result::Corrupt_Data;
    };

    if (_token_buffer.empty() && !_token_quoting && !_token_escape)
        WT_RETURN_IF_FAILED(skip_whitespace());
    for (;;) {
        uint8_t byte;
        WT_RETURN_IF_FAILED(read_byte(byte));
        WT_RETURN_IF_FAILED(_token_buffer.add(1, &byte));
        if (_token_buffer.size() > max_length)
            return fail();
        if (_token_escape) {
            _token_escape = false;
            continue;
        }
        switch (byte) {
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case ')':
            if (_token_quoting)
                break;
            return finish(true);
        case '\'':
        case '"':
            if (_token_quoting) {
                if (byte == uint8_t(_token_quote))
                    return finish(false);
                break;
            }
            if (_token_buffer.size() == 1) {
                _token_quote = char(byte);
                _token_quoting = true;
                _token_buffer.clear();
                break;
            }
            if (byte == '\'')
                return fail();
            break;
        case '(':
            if (_token_quoting)
                break;
            if (_token_buffer.size() == 1 && allow_paren)
                break;
            return fail();
        case '\\':
            // The backslash itself is dropped; the next byte is taken as it is.
            _token_buffer.drop_last(1);
            _token_escape = true;
            break;
        case '{':
            if (_token_quoting)
                break;
            return fail();
        default:
            break;
        }
    }
}
