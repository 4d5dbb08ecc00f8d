// The value writers. Binary values are little-endian; ASCII numbers are
// formatted without regard to the process locale.
#include "y2d/stream/Stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

const char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

// The eight decimal digits of n < 10^8, one to a byte, the first digit in
// the lowest byte. Both halves, then all four pairs, are split at once by
// multiplying by a fixed-point reciprocal, with no division and no loop.
inline __attribute__((always_inline)) uint64_t eight_digits(uint32_t n)
{
    uint32_t high = n / 10000;
    uint64_t halves = high | (uint64_t(n - high * 10000) << 32);
    // x / 100 is (x * 10486) >> 20 for every x < 10000.
    uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
    uint64_t pairs = hundreds | ((halves - 100 * hundreds) << 16);
    // x / 10 is (x * 103) >> 10 for every x < 100.
    uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
    return tens | ((pairs - 10 * tens) << 8);
}

// Stores the eight text bytes of digits at out, the first digit first, less
// the first `drop` of them; all eight bytes are written.
void store_digits(char* out, uint64_t digits, unsigned drop)
{
    uint64_t text = (digits + 0x3030303030303030ull) >> (8 * drop);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    text = __builtin_bswap64(text);
#endif
    std::memcpy(out, &text, 8);
}

// n < 10^8 without its leading zeros (one digit for 0); returns the length.
inline __attribute__((always_inline)) size_t put_digits(char* out, uint32_t n)
{
    uint64_t digits = eight_digits(n);
    // Leading zero digits are the low zero bytes; the eighth digit always stays.
    unsigned drop = unsigned(__builtin_ctzll(digits | (1ull << 56))) >> 3;
    store_digits(out, digits, drop);
    return 8 - drop;
}

// The digits of a magnitude of 10^8 or more; returns the length.
__attribute__((noinline)) size_t put_long_digits(char* out, uint64_t magnitude)
{
    const uint64_t e8 = 100000000;
    uint64_t rest = magnitude / e8;
    size_t length;
    if (rest < e8) {
        length = put_digits(out, uint32_t(rest));
    } else {
        length = put_digits(out, uint32_t(rest / e8));
        store_digits(out + length, eight_digits(uint32_t(rest % e8)), 0);
        length += 8;
    }
    store_digits(out + length, eight_digits(uint32_t(magnitude % e8)), 0);
    return length + 8;
}

// "%d" of a value. Up to seven bytes past its end may be overwritten. A
// coordinate's magnitude is worked out in 32 bits.
template <typename Int>
inline __attribute__((always_inline)) size_t format_decimal(char* out, Int value)
{
    using Magnitude = std::make_unsigned_t<Int>;
    Magnitude magnitude = value < 0 ? Magnitude(0 - Magnitude(value)) : Magnitude(value);
    out[0] = '-';
    size_t sign = value < 0 ? 1 : 0;
    char* at = out + sign;
    if (magnitude < 100) {
        std::memcpy(at, kDigitPairs + 2 * magnitude + (magnitude < 10 ? 1 : 0), 2);
        return sign + (magnitude < 10 ? 1 : 2);
    }
    if (magnitude < 100000000)
        return sign + put_digits(at, uint32_t(magnitude));
    return sign + put_long_digits(at, magnitude);
}

// The text of every n < 10^4, the first digit in the lowest byte: as four
// digits with leading zeros, without them (zero above), and its length.
struct Short_Numbers {
    uint32_t padded[10000];
    uint32_t trimmed[10000];
    uint8_t length[10000];
};

constexpr Short_Numbers short_numbers()
{
    Short_Numbers table{};
    for (uint32_t n = 0; n < 10000; ++n) {
        uint32_t length = n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4;
        uint32_t padded = 0;
        for (uint32_t i = 0, rest = n; i < 4; ++i, rest /= 10)
            padded |= uint32_t('0' + rest % 10) << (8 * (3 - i));
        table.padded[n] = padded;
        table.trimmed[n] = padded >> (8 * (4 - length));
        table.length[n] = uint8_t(length);
    }
    return table;
}

constexpr Short_Numbers kShortNumbers = short_numbers();

inline __attribute__((always_inline)) void store_text(char* out, uint32_t text)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    text = __builtin_bswap32(text);
#endif
    std::memcpy(out, &text, 4);
}

// n < 10^8 as format_decimal has it, without its sign and range tests: by
// table, a half of four digits at a time. Up to three bytes past its end
// may be overwritten.
inline __attribute__((always_inline)) size_t put_short(char* out, uint32_t n)
{
    if (n < 10000) {
        store_text(out, kShortNumbers.trimmed[n]);
        return kShortNumbers.length[n];
    }
    uint32_t high = n / 10000;
    size_t length = kShortNumbers.length[high];
    store_text(out, kShortNumbers.trimmed[high]);
    store_text(out + length, kShortNumbers.padded[n - high * 10000]);
    return length + 4;
}

// "x,y", with format_decimal's overrun after it; returns its end.
inline __attribute__((always_inline)) char* format_point(char* at, WT_Point point)
{
    uint32_t x = uint32_t(point.x);
    uint32_t y = uint32_t(point.y);
    // Or-ing lowers neither, so both are below 10^8 and not negative: the
    // common case, and the sign and the long form need no test.
    if ((x | y) < 100000000) {
        at += put_short(at, x);
        *at++ = ',';
        return at + put_short(at, y);
    }
    at += format_decimal(at, point.x);
    *at++ = ',';
    return at + format_decimal(at, point.y);
}

// The printf forms the stream uses, built on to_chars, which never consults
// the locale. Returns the length written into out (at least 40 bytes, of
// which more than the length may be overwritten).
size_t format_integer(char* out, int64_t value, int width, char pad)
{
    if (width <= 0)
        return format_decimal(out, value);
    char digits[24];
    std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    size_t length = size_t(end.ptr - digits);
    size_t padding = width > 0 && size_t(width) > length ? size_t(width) - length : 0;
    size_t at = 0;
    if (pad == '0' && value < 0) {
        out[at++] = '-';
        std::memset(out + at, '0', padding);
        at += padding;
        std::memcpy(out + at, digits + 1, length - 1);
        return at + length - 1;
    }
    std::memset(out + at, pad, padding);
    at += padding;
    std::memcpy(out + at, digits, length);
    return at + length;
}

// "%.<precision>g", zero-padded to width (after the sign) when width > 0;
// infinities and NaN are padded with blanks, as printf does.
size_t format_double(char* out, double value, int precision, int width)
{
    char text[64];
    std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    size_t length = size_t(end.ptr - text);
    size_t padding = width > 0 && size_t(width) > length ? size_t(width) - length : 0;
    size_t at = 0;
    if (!std::isfinite(value)) {
        std::memset(out, ' ', padding);
        at = padding;
    } else {
        size_t sign = text[0] == '-' ? 1 : 0;
        std::memcpy(out, text, sign);
        at = sign;
        std::memset(out + at, '0', padding);
        at += padding;
        std::memcpy(out + at, text + sign, length - sign);
        return at + length - sign;
    }
    std::memcpy(out + at, text, length);
    return at + length;
}

void put_int32(uint8_t* out, int32_t value)
{
    uint32_t raw = uint32_t(value);
    out[0] = uint8_t(raw);
    out[1] = uint8_t(raw >> 8);
    out[2] = uint8_t(raw >> 16);
    out[3] = uint8_t(raw >> 24);
}

// Streams up to version 0.32 hold blue first, as their readers expect.
void put_rgba(uint8_t* out, const WT_Color_Value& color, bool blue_first)
{
    out[0] = blue_first ? color.blue() : color.red();
    out[1] = color.green();
    out[2] = blue_first ? color.red() : color.blue();
    out[3] = color.alpha();
}

// Besides the bytes that the Y2D readers treat specially, the ones that end
// a token or are passed over before one: written bare they would cut the
// text short when it is read back.
bool needs_quotes(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        switch (text[i]) {
        case '\0':
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '(':
        case ')':
        case '{':
        case '}':
        case '\\':
        case '\'':
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

WT_Result WT_Stream::write_text(const char* text)
{
    return text ? write(std::strlen(text), text) : WT_Result::Success;
}

WT_Result WT_Stream::write_int16(int32_t value)
{
    uint8_t bytes[2] = {uint8_t(value), uint8_t(uint32_t(value) >> 8)};
    return write(2, bytes);
}

WT_Result WT_Stream::write_int32(int32_t value)
{
    uint8_t bytes[4];
    put_int32(bytes, value);
    return write(4, bytes);
}

WT_Result WT_Stream::write_int32s(size_t count, const int32_t* values)
{
    if (count > std::numeric_limits<size_t>::max() / 4)
        return WT_Result::Internal_Error;
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i)
        put_int32(&bytes[4 * i], values[i]);
    return write(bytes.size(), bytes.data());
}

WT_Result WT_Stream::write_points(size_t count, const WT_Point* points)
{
    if (count > std::numeric_limits<size_t>::max() / 8)
        return WT_Result::Internal_Error;
    std::vector<uint8_t> bytes(count * 8);
    for (size_t i = 0; i < count; ++i) {
        put_int32(&bytes[8 * i], points[i].x);
        put_int32(&bytes[8 * i + 4], points[i].y);
    }
    return write(bytes.size(), bytes.data());
}

WT_Result WT_Stream::write_count(int32_t count)
{
    // Out of range a count cannot be read back as written.
    if (count < 1 || count > 65791)
        return WT_Result::Internal_Error;
    if (count < 256)
        return write_byte(uint8_t(count));
    uint8_t bytes[3] = {0, uint8_t(count - 256), uint8_t((count - 256) >> 8)};
    return write(3, bytes);
}

WT_Result WT_Stream::write_rgba(const WT_Color_Value& color)
{
    uint8_t bytes[4];
    put_rgba(bytes, color, _options.target_version <= 32);
    return write(4, bytes);
}

WT_Result WT_Stream::write_rgbas(size_t count, const WT_Color_Value* colors)
{
    if (count > std::numeric_limits<size_t>::max() / 4)
        return WT_Result::Internal_Error;
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i)
        put_rgba(&bytes[4 * i], colors[i], _options.target_version <= 32);
    return write(bytes.size(), bytes.data());
}

WT_Result WT_Stream::write_ascii_number(int64_t value, int width, char pad)
{
    char text[40];
    return write(format_integer(text, value, width, pad), text);
}

WT_Result WT_Stream::write_ascii_unsigned(uint32_t value)
{
    return write_ascii_number(value, 0, ' ');
}

WT_Result WT_Stream::write_ascii_integer(int32_t value)
{
    return write_ascii_number(value, 0, ' ');
}

WT_Result WT_Stream::write_ascii_padded_integer(int32_t value)
{
    return write_ascii_number(value, 11, '0');
}

WT_Result WT_Stream::write_ascii_padded_unsigned(uint32_t value)
{
    return write_ascii_number(value, 11, '0');
}

WT_Result WT_Stream::write_ascii_short(int16_t value)
{
    return write_ascii_number(value, 6, ' ');
}

WT_Result WT_Stream::write_ascii_double(double value)
{
    if (!wt_decimal_writable(value))
        return WT_Result::Internal_Error;
    char text[80];
    return write(format_double(text, value, 11, 0), text);
}

WT_Result WT_Stream::write_ascii_padded_double(double value)
{
    if (!std::isfinite(value))
        return WT_Result::Internal_Error;
    char text[80];
    return write(format_double(text, value, 6, 11), text);
}

WT_Result WT_Stream::write_ascii_points_as(size_t count, const WT_Point* points, bool padded)
{
    // The points go out in one write, formatted in place: a point takes at
    // most two numbers of 12 bytes, a comma and a blank, and the last
    // number has the room format_integer asks for.
    const size_t per_point = 26;
    const size_t on_stack = 16;
    char small[on_stack * per_point + 40];
    std::string large;
    char* text = small;
    if (count > on_stack) {
        try {
            large.resize(count * per_point + 40);
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        }
        text = &large[0];
    }
    int width = padded ? 11 : 0;
    char pad = padded ? '0' : ' ';
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            text[at++] = ' ';
        at += format_integer(text + at, points[i].x, width, pad);
        text[at++] = ',';
        at += format_integer(text + at, points[i].y, width, pad);
    }
    return write(at, text);
}

WT_Result WT_Stream::write_ascii_point_groups(size_t count, const WT_Point* points)
{
    // Whole groups at a time: a point takes at most two numbers of 11
    // bytes, a comma and four blanks, and the spare byte of each point
    // leaves room for the last number's overrun. A run is formatted
    // straight into the output buffer where its bytes would only be
    // gathered there (the room it did not take is given back), else on
    // the stack and written.
    const size_t per_run = 256;
    const size_t per_point = 28;
    char text[per_run * per_point];
    for (size_t done = 0; done < count; done += per_run) {
        size_t run = std::min(per_run, count - done);
        size_t most = run * per_point;
        uint8_t* room = gathering_room(most);
        char* start = room ? reinterpret_cast<char*>(room) : text;
        char* at = start;
        // Runs start on a group; four blanks before a group, one between
        // its points. The blanks are always stored, and passed over only
        // where they belong.
        const WT_Point* point = points + done;
        const WT_Point* end = point + run;
        size_t separator = done == 0 ? 0 : 4;
        for (; end - point >= 4; point += 4) {
            std::memcpy(at, "    ", 4);
            at = format_point(at + separator, point[0]);
            *at = ' ';
            at = format_point(at + 1, point[1]);
            *at = ' ';
            at = format_point(at + 1, point[2]);
            *at = ' ';
            at = format_point(at + 1, point[3]);
            separator = 4;
        }
        if (point != end) {
            std::memcpy(at, "    ", 4);
            at = format_point(at + separator, *point++);
            for (; point != end; ++point) {
                *at = ' ';
                at = format_point(at + 1, *point);
            }
        }
        size_t length = size_t(at - start);
        if (room)
            _output_used -= most - length;
        else
            WT_RETURN_IF_FAILED(write(length, text));
    }
    return WT_Result::Success;
}

WT_Result WT_Stream::write_ascii_point(const WT_Point& point)
{
    return write_ascii_points_as(1, &point, false);
}

WT_Result WT_Stream::write_ascii_padded_point(const WT_Point& point)
{
    return write_ascii_points_as(1, &point, true);
}

WT_Result WT_Stream::write_ascii_points(size_t count, const WT_Point* points)
{
    return write_ascii_points_as(count, points, false);
}

WT_Result WT_Stream::write_ascii_padded_points(size_t count, const WT_Point* points)
{
    return write_ascii_points_as(count, points, true);
}

WT_Result WT_Stream::write_ascii_rgba(const WT_Color_Value& color)
{
    char text[40];
    size_t at = format_integer(text, color.red(), 0, ' ');
    text[at++] = ',';
    at += format_integer(text + at, color.green(), 0, ' ');
    text[at++] = ',';
    at += format_integer(text + at, color.blue(), 0, ' ');
    text[at++] = ',';
    at += format_integer(text + at, color.alpha(), 0, ' ');
    return write(at, text);
}

WT_Result WT_Stream::write_hex_byte(uint8_t value)
{
    char digits[2] = {kHexDigits[value >> 4], kHexDigits[value & 15]};
    return write(2, digits);
}

WT_Result WT_Stream::write_hex(size_t count, const uint8_t* bytes)
{
    std::string line;
    for (size_t start = 0; start < count; start += 30) {
        WT_RETURN_IF_FAILED(write_new_line());
        size_t end = count - start < 30 ? count : start + 30;
        line.assign(1, '\t');
        for (size_t i = start; i < end; ++i) {
            line += kHexDigits[bytes[i] >> 4];
            line += kHexDigits[bytes[i] & 15];
        }
        WT_RETURN_IF_FAILED(write(line.size(), line.data()));
    }
    return WT_Result::Success;
}

WT_Result WT_Stream::write_new_line()
{
    if (_options.allow_binary_data)
        return WT_Result::Success;
    std::string text = "\r\n";
    text.append(size_t(_tab_level > 0 ? _tab_level : 0), ' ');
    return write(text.size(), text.data());
}

WT_Result WT_Stream::write_continuation_line()
{
    if (_options.allow_binary_data)
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(write_new_line());
    return write(3, "   ");
}

WT_Result WT_Stream::write_quoted_text(const char* text, bool always_quote)
{
    return write_quoted_text(text, text ? std::strlen(text) : 0, always_quote);
}

WT_Result WT_Stream::write_quoted_text(const char* text, size_t length, bool always_quote)
{
    if (!text || length == 0)
        return write(2, "''");
    if (!always_quote && text[0] != '"' && !needs_quotes(text, length))
        return write(length, text);
    std::string quoted(1, '\'');
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\\' || text[i] == '\'')
            quoted += '\\';
        quoted += text[i];
    }
    quoted += '\'';
    return write(quoted.size(), quoted.data());
}

WT_Result WT_Stream::write_wide_text(const char16_t* text)
{
    return write_wide_text(size_t(WT_Stream_String::wide_length(text)), text);
}

WT_Result WT_Stream::write_wide_text(size_t count, const char16_t* text)
{
    std::vector<uint8_t> bytes;
    if (_options.allow_binary_data) {
        if (count > size_t(INT32_MAX))
            return WT_Result::Internal_Error;
        bytes.resize(6 + 2 * count);
        bytes[0] = '{';
        put_int32(&bytes[1], int32_t(count));
        for (size_t i = 0; i < count; ++i) {
            bytes[5 + 2 * i] = uint8_t(text[i]);
            bytes[6 + 2 * i] = uint8_t(text[i] >> 8);
        }
        bytes.back() = '}';
    } else {
        bytes.reserve(2 + 4 * count);
        bytes.push_back('"');
        for (size_t i = 0; i < count; ++i)
            for (int shift = 12; shift >= 0; shift -= 4)
                bytes.push_back(uint8_t(kHexDigits[text[i] >> shift & 15]));
        bytes.push_back('"');
    }
    return write(bytes.size(), bytes.data());
}
