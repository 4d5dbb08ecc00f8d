// The byte source of a stream being read: the all-or-nothing read over the
// put-back buffer, deferred skips, and the skip to a matching parenthesis.
#include "y2d/stream/Stream.h"

#include <cstring>
#include <limits>

namespace {

bool is_whitespace(uint8_t byte)
{
    return byte == 0 || byte == 9 || byte == 10 || byte == 13 || byte == 32;
}

} // namespace

WT_Result WT_Stream::read(size_t count, void* buffer)
{
    // A pending skip is passed first, from the put-back buffer and then at
    // the source.
    if (_logical_position > _source_position) {
        int64_t pending = _logical_position - _source_position;
        int64_t held = int64_t(_put_back.size());
        int64_t from_buffer = held < pending ? held : pending;
        _put_back.remove(size_t(from_buffer));
        _source_position += from_buffer;
        pending -= from_buffer;
        if (pending > 0) {
            int64_t moved = 0;
            WT_Result result = skip_in_source(pending, moved);
            if (moved > 0)
                _source_position += moved < pending ? moved : pending;
            if (result != WT_Result::Success)
                return result;
            if (moved < pending)
                return WT_Result::Waiting_For_Data;
        }
    }
    if (count == 0)
        return WT_Result::Success;

    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t held = _put_back.size();
    if (held >= count) {
        _put_back.take(count, out);
    } else {
        size_t wanted = count - held;
        size_t delivered = 0;
        WT_Result result = read_from_source(wanted, delivered, out + held);
        if (delivered > wanted)
            return WT_Result::Internal_Error;
        // Bytes that arrived stay buffered for the next call.
        if (result != WT_Result::Success || delivered < wanted) {
            WT_RETURN_IF_FAILED(_put_back.add(delivered, out + held));
            return result != WT_Result::Success ? result : WT_Result::Waiting_For_Data;
        }
        if (held)
            _put_back.take(held, out);
    }
    _logical_position += int64_t(count);
    _source_position = _logical_position;
    return WT_Result::Success;
}

WT_Result WT_Stream::skip(int64_t count)
{
    if (count < 0 || count > std::numeric_limits<int64_t>::max() - _logical_position)
        return WT_Result::Internal_Error;
    _logical_position += count;
    return WT_Result::Success;
}

WT_Result WT_Stream::put_back(size_t count, const void* bytes)
{
    // In front of anything a failed read left buffered: those bytes come
    // after the ones just read.
    WT_RETURN_IF_FAILED(_put_back.add_front(count, bytes));
    _logical_position -= int64_t(count);
    _source_position -= int64_t(count);
    return WT_Result::Success;
}

WT_Result WT_Stream::skip_whitespace()
{
    for (;;) {
        uint8_t byte;
        WT_RETURN_IF_FAILED(read_byte(byte));
        if (!is_whitespace(byte))
            return put_back_byte(byte);
    }
}

// The depth, the quote and escape flags and a capture in progress live in
// the stream, so a call that ran out of bytes is continued by the next one.
WT_Result WT_Stream::skip_past_matching_paren(int32_t target_depth, std::vector<uint8_t>* capture)
{
    _skipped_paren_bytes = 0;
    if (!capture && _paren_capture_pending > 0) {
        WT_RETURN_IF_FAILED(skip(_paren_capture_pending));
        _paren_capture_pending = 0;
    }
    for (;;) {
        if (_paren_capture_pending > 0) {
            uint8_t chunk[4096];
            size_t count = _paren_capture_pending < int64_t(sizeof chunk) ? size_t(_paren_capture_pending) : sizeof chunk;
            WT_RETURN_IF_FAILED(read(count, chunk));
            capture->insert(capture->end(), chunk, chunk + count);
            _paren_capture_pending -= int64_t(count);
            _skipped_paren_bytes += int64_t(count);
            continue;
        }
        uint8_t byte;
        WT_RETURN_IF_FAILED(read_byte(byte));
        ++_skipped_paren_bytes;
        if (capture)
            capture->push_back(byte);
        if (_paren_escape) {
            _paren_escape = false;
            continue;
        }
        switch (byte) {
        case '\'':
            _paren_in_quotes = !_paren_in_quotes;
            break;
        case '\\':
            _paren_escape = true;
            break;
        case '(':
            if (!_paren_in_quotes)
                increment_paren_depth();
            break;
        case ')':
            if (!_paren_in_quotes && --_paren_depth <= target_depth)
                return WT_Result::Success;
            break;
        case '{': {
            if (_paren_in_quotes)
                break;
            // Inside an ASCII operand a brace opens a counted wide string:
            // the int32 counts 16-bit characters, and the "}" after them is
            // an ordinary byte.
            uint8_t count_bytes[4];
            WT_Result result = read(4, count_bytes);
            if (result != WT_Result::Success) {
                --_skipped_paren_bytes;
                if (capture)
                    capture->pop_back();
                WT_RETURN_IF_FAILED(put_back_byte(byte));
                return result;
            }
            int32_t characters = int32_t(uint32_t(count_bytes[0]) | uint32_t(count_bytes[1]) << 8 |
                                         uint32_t(count_bytes[2]) << 16 | uint32_t(count_bytes[3]) << 24);
            if (characters < 0 || characters > WT_Stream_String::Max_Count)
                return WT_Result::Corrupt_Data;
            _skipped_paren_bytes += 4;
            if (capture) {
                capture->insert(capture->end(), count_bytes, count_bytes + 4);
                _paren_capture_pending = 2 * int64_t(characters);
            } else {
                WT_RETURN_IF_FAILED(skip(2 * int64_t(characters)));
                _skipped_paren_bytes += 2 * int64_t(characters);
            }
            break;
        }
        default:
            break;
        }
    }
}

namespace {

// A little-endian value of the width of T, signed or not.
template <typename T>
WT_Result read_little_endian(WT_Stream& stream, T& value)
{
    uint8_t bytes[sizeof(T)];
    WT_RETURN_IF_FAILED(stream.read(sizeof bytes, bytes));
    uint32_t raw = 0;
    for (size_t i = sizeof bytes; i-- > 0;)
        raw = raw << 8 | bytes[i];
    value = T(raw);
    return WT_Result::Success;
}

} // namespace

WT_Result WT_Stream::read_int16(int16_t& value)
{
    return read_little_endian(*this, value);
}

WT_Result WT_Stream::read_int16(uint16_t& value)
{
    return read_little_endian(*this, value);
}

WT_Result WT_Stream::read_int32(int32_t& value)
{
    return read_little_endian(*this, value);
}

WT_Result WT_Stream::read_int32(uint32_t& value)
{
    return read_little_endian(*this, value);
}

WT_Result WT_Stream::read_int32s(size_t count, int32_t* values)
{
    if (count > std::numeric_limits<size_t>::max() / 4)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(read(count * 4, values));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(values);
    for (size_t i = 0; i < count; ++i, bytes += 4)
        values[i] = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                            uint32_t(bytes[3]) << 24);
    return WT_Result::Success;
}

WT_Result WT_Stream::read_int16s(size_t count, int16_t* values)
{
    if (count > std::numeric_limits<size_t>::max() / 2)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(read(count * 2, values));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(values);
    for (size_t i = 0; i < count; ++i, bytes += 2)
        values[i] = int16_t(uint16_t(bytes[0] | bytes[1] << 8));
    return WT_Result::Success;
}

WT_Result WT_Stream::read_points(size_t count, WT_Point* points)
{
    static_assert(sizeof(WT_Point) == 8, "a point is two int32 values");
    if (count > std::numeric_limits<size_t>::max() / 16)
        return WT_Result::Internal_Error;
    return read_int32s(count * 2, reinterpret_cast<int32_t*>(points));
}

WT_Result WT_Stream::read_count(int32_t& count)
{
    if (_scratch.count_stage == 0) {
        uint8_t first;
        WT_RETURN_IF_FAILED(read_byte(first));
        if (first != 0) {
            count = first;
            return WT_Result::Success;
        }
        _scratch.count_stage = 1;
    }
    uint16_t extended;
    WT_Result result = read_int16(extended);
    if (result != WT_Result::Success) {
        if (result != WT_Result::Waiting_For_Data)
            _scratch.count_stage = 0;
        return result;
    }
    _scratch.count_stage = 0;
    count = int32_t(extended) + 256;
    return WT_Result::Success;
}

WT_Result WT_Stream::read_rgba(WT_Color_Value& color)
{
    uint8_t bytes[4];
    WT_RETURN_IF_FAILED(read(4, bytes));
    if (decimal_revision() >= 33)
        color = WT_Color_Value(bytes[0], bytes[1], bytes[2], bytes[3]);
    else
        color = WT_Color_Value(bytes[2], bytes[1], bytes[0], bytes[3]);
    return WT_Result::Success;
}

WT_Result WT_Stream::read_rgbas(size_t count, WT_Color_Value* colors)
{
    return read_elements(_scratch.color_element, count, [&](size_t i) { return read_rgba(colors[i]); });
}
