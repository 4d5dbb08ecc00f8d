// The byte source of a stream being read: the all-or-nothing read over the
// put-back buffer, deferred skips, and the skip to a matching parenthesis.
#include "y2d/stream/Stream.h"

#include "y2d/stream/PlainBlocks.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// The input block and read scratch of the stream this thread dropped last,
// for its next stream: a thread reading file after file asks the heap for
// neither. Scratches past Kept_Scratch_Limit go back to the heap.
struct Kept_Read_Blocks {
    static constexpr size_t Kept_Scratch_Limit = size_t(1) << 20;
    std::unique_ptr<uint8_t[]> input;
    std::unique_ptr<uint8_t[]> scratch;
    size_t scratch_size = 0;
};

Kept_Read_Blocks* kept_read_blocks()
{
#ifdef WT_PLAIN_BLOCKS
    return nullptr;
#else
    static thread_local Kept_Read_Blocks kept;
    return &kept;
#endif
}

bool is_whitespace(uint8_t byte)
{
    return byte == 0 || byte == 9 || byte == 10 || byte == 13 || byte == 32;
}

} // namespace

WT_Result WT_Stream::read_through_source(size_t count, void* buffer, const uint8_t** in_place)
{
    // Inside, the positions are kept as the buffer's start moves.
    settle_positions();
    WT_Result result = read_around_buffer(count, buffer, in_place);
    _position_mark = _input_begin;
    note_reading_around();
    return result;
}

WT_Result WT_Stream::read_around_buffer(size_t count, void* buffer, const uint8_t** in_place)
{
    // A pending skip is passed first: from the bytes held, then at the
    // source.
    if (_logical_position > _source_position) {
        int64_t pending = _logical_position - _source_position;
        size_t from_ring = uint64_t(pending) < _put_back.size() ? size_t(pending) : _put_back.size();
        _put_back.remove(from_ring);
        pending -= int64_t(from_ring);
        size_t from_buffer = uint64_t(pending) < buffered_input() ? size_t(pending) : buffered_input();
        _input_begin += from_buffer;
        pending -= int64_t(from_buffer);
        _source_position += int64_t(from_ring + from_buffer);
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
    size_t held = held_input();
    if (held < count) {
        // A read the bytes held cannot serve asks the source, which gives
        // some bytes or none: first those read ahead of the reads so far.
        size_t ahead = ahead_input();
        size_t delivered = 0;
        WT_Result result;
        if (count - held > Input_Block / 2 || count > Input_Block) {
            // A large read goes straight to the caller's buffer; what
            // arrives of it is kept only when it is not enough. So does
            // one the input block could never hold whole.
            size_t from_ring = _put_back.size();
            _put_back.take(from_ring, out);
            if (buffered_input())
                std::memcpy(out + from_ring, _input.get() + _input_begin, buffered_input());
            _input_begin = _input_end = _ahead_from = Input_Headroom;
            size_t wanted = count - held;
            result = _source_failure;
            _source_failure = WT_Result::Success;
            if (result == WT_Result::Success)
                result = read_from_source(wanted, delivered, out + held);
            if (delivered > wanted)
                return WT_Result::Internal_Error;
            if (result == WT_Result::Success && delivered == wanted) {
                _logical_position += int64_t(count);
                _source_position = _logical_position;
                return WT_Result::Success;
            }
            WT_RETURN_IF_FAILED(_put_back.add(held + delivered, out));
        } else {
            size_t before = buffered_input();
            result = fill_input();
            delivered = buffered_input() - before;
            if (held_input() >= count) {
                // The source gave what this read lacked; the rest is ahead.
                // Bytes that now stand whole in the buffer stay there when
                // the caller reads them in place.
                if (in_place && _put_back.empty()) {
                    *in_place = _input.get() + _input_begin;
                    _input_begin += count;
                    _logical_position += int64_t(count);
                    _source_position = _logical_position;
                } else {
                    take_held(count, out);
                }
                _ahead_from = _input_begin;
                return WT_Result::Success;
            }
        }
        // The source has given all it holds so far.
        _ahead_from = _input_end;
        if (ahead + delivered > 0)
            return WT_Result::Waiting_For_Data;
        return result != WT_Result::Success ? result : WT_Result::Waiting_For_Data;
    }
    take_held(count, out);
    return WT_Result::Success;
}

void WT_Stream::take_held(size_t count, uint8_t* out)
{
    size_t from_ring = count < _put_back.size() ? count : _put_back.size();
    _put_back.take(from_ring, out);
    if (count > from_ring) {
        std::memcpy(out + from_ring, _input.get() + _input_begin, count - from_ring);
        _input_begin += count - from_ring;
    }
    _logical_position += int64_t(count);
    _source_position = _logical_position;
}

size_t WT_Stream::ahead_input() const
{
    return _input_end - (_ahead_from > _input_begin ? _ahead_from : _input_begin);
}

WT_Result WT_Stream::read_into_scratch(size_t count, const uint8_t*& bytes)
{
    // Grown, never shrunk: it is as large as the largest operand read. What
    // it held need not stay: a read that ends part way leaves its bytes
    // with the stream, and writes the scratch only when it is whole.
    if (_read_scratch_size < count) {
        Kept_Read_Blocks* kept = kept_read_blocks();
        if (kept && kept->scratch && kept->scratch_size >= count) {
            _read_scratch = std::move(kept->scratch);
            _read_scratch_size = kept->scratch_size;
            kept->scratch_size = 0;
        } else {
            uint8_t* grown = new (std::nothrow) uint8_t[count];
            if (!grown)
                return WT_Result::Out_Of_Memory;
            _read_scratch.reset(grown);
            _read_scratch_size = count;
        }
    }
    // The bytes the buffer did not hold whole are read through the source
    // (read's own path); the scratch takes them unless the buffer then
    // holds them whole.
    const uint8_t* in_place = nullptr;
    WT_RETURN_IF_FAILED(read_through_source(count, _read_scratch.get(), &in_place));
    bytes = in_place ? in_place : _read_scratch.get();
    return WT_Result::Success;
}

WT_Result WT_Stream::fill_input()
{
    if (_source_failure != WT_Result::Success) {
        WT_Result failure = _source_failure;
        _source_failure = WT_Result::Success;
        return failure;
    }
    if (!_input) {
        // Not zeroed: only the bytes a scanner may read past the end are
        // set, here and after each fill, so none it reads is left unset.
        Kept_Read_Blocks* kept = kept_read_blocks();
        if (kept && kept->input)
            _input = std::move(kept->input);
        else
            _input.reset(new (std::nothrow) uint8_t[Input_Headroom + Input_Block + Input_Slack]);
        if (!_input)
            return WT_Result::Out_Of_Memory;
        std::memset(_input.get(), 0, Input_Headroom + Input_Slack);
        std::memset(_input.get() + Input_Headroom + Input_Block, 0, Input_Slack);
        _input_begin = _input_end = _ahead_from = Input_Headroom;
    }
    // The unread bytes move to the front, behind room for a few put back.
    size_t unread = buffered_input();
    if (_input_begin != Input_Headroom) {
        size_t ahead = ahead_input();
        std::memmove(_input.get() + Input_Headroom, _input.get() + _input_begin, unread);
        _input_begin = Input_Headroom;
        _input_end = Input_Headroom + unread;
        _ahead_from = _input_end - ahead;
    }
    size_t room = Input_Headroom + Input_Block - _input_end;
    if (room == 0)
        return WT_Result::Success;
    size_t delivered = 0;
    WT_Result result = read_from_source(room, delivered, _input.get() + _input_end);
    if (delivered > room)
        return WT_Result::Internal_Error;
    if (ahead_input() == 0)
        _ahead_from = _input_end;
    _input_end += delivered;
    std::memset(_input.get() + _input_end, 0, Input_Slack);
    if (delivered > 0 && result != WT_Result::Success) {
        _source_failure = result;
        return WT_Result::Success;
    }
    return result;
}

WT_Result WT_Stream::put_back_in_ring(size_t count, const void* bytes)
{
    // In front of anything held: those bytes come after the ones just read.
    WT_RETURN_IF_FAILED(_put_back.add_front(count, bytes));
    _logical_position -= int64_t(count);
    _source_position -= int64_t(count);
    note_reading_around();
    return WT_Result::Success;
}

void WT_Stream::hand_on_read_blocks()
{
    Kept_Read_Blocks* kept = kept_read_blocks();
    if (!kept)
        return;
    if (!kept->input)
        kept->input = std::move(_input);
    if (_read_scratch_size > kept->scratch_size && _read_scratch_size <= Kept_Read_Blocks::Kept_Scratch_Limit) {
        kept->scratch = std::move(_read_scratch);
        kept->scratch_size = _read_scratch_size;
    }
}

void WT_Stream::drop_input()
{
    settle_positions();
    _put_back.clear();
    _input_begin = _input_end = _ahead_from = _position_mark = Input_Headroom;
    _source_failure = WT_Result::Success;
    note_reading_around();
}

WT_Result WT_Stream::hand_input_to_decoder()
{
    settle_positions();
    if (buffered_input())
        WT_RETURN_IF_FAILED(put_back_raw(buffered_input(), _input.get() + _input_begin));
    _input_begin = _input_end = _ahead_from = _position_mark = Input_Headroom;
    while (!_put_back.empty()) {
        uint8_t chunk[4096];
        size_t tail = _put_back.size() < sizeof chunk ? _put_back.size() : sizeof chunk;
        _put_back.peek(tail, _put_back.size() - tail, chunk);
        WT_RETURN_IF_FAILED(put_back_raw(tail, chunk));
        _put_back.drop_last(tail);
        note_reading_around();
    }
    return WT_Result::Success;
}

WT_Result WT_Stream::skip(int64_t count)
{
    if (count < 0 || count > std::numeric_limits<int64_t>::max() - logical_position())
        return WT_Result::Internal_Error;
    _logical_position += count;
    note_reading_around();
    return WT_Result::Success;
}

WT_Result WT_Stream::skip_whitespace()
{
    for (;;) {
        if (!reading_around_buffer()) {
            const uint8_t* begin = _input.get() + _input_begin;
            const uint8_t* end = _input.get() + _input_end;
            const uint8_t* at = begin;
            while (at < end && is_whitespace(*at))
                ++at;
            consume_input(size_t(at - begin));
            if (at < end)
                return WT_Result::Success;
        }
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
        if (!reading_around_buffer() && buffered_input() > 0) {
            // The bytes that change nothing are passed over in the buffer.
            size_t length = plain_paren_run(_input.get() + _input_begin, buffered_input(), target_depth);
            if (length) {
                if (capture)
                    capture->insert(capture->end(), _input.get() + _input_begin,
                                    _input.get() + _input_begin + length);
                _skipped_paren_bytes += int64_t(length);
                consume_input(length);
                if (_paren_done) {
                    _paren_done = false;
                    return WT_Result::Success;
                }
                continue;
            }
        }
        uint8_t byte;
        WT_RETURN_IF_FAILED(read_byte(byte));
        ++_skipped_paren_bytes;
        if (capture)
            capture->push_back(byte);
        switch (paren_step(byte, target_depth)) {
        case Paren_Closed:
            return WT_Result::Success;
        case Paren_Brace: {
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

WT_Stream::Paren_Step WT_Stream::paren_step(uint8_t byte, int32_t target_depth)
{
    if (_paren_escape) {
        _paren_escape = false;
        return Paren_Passed;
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
            return Paren_Closed;
        break;
    case '{':
        if (!_paren_in_quotes)
            return Paren_Brace;
        break;
    default:
        break;
    }
    return Paren_Passed;
}

// The run of bytes from the start that needs no more than the depth and
// the quote and escape flags: up to a "{" outside quotes (which is left
// out), the end, or the ")" that reaches the target (taken in, and
// _paren_done set).
size_t WT_Stream::plain_paren_run(const uint8_t* bytes, size_t count, int32_t target_depth)
{
    for (size_t at = 0; at < count; ++at) {
        switch (paren_step(bytes[at], target_depth)) {
        case Paren_Closed:
            _paren_done = true;
            return at + 1;
        case Paren_Brace:
            // A brace changes nothing of the state when it is met.
            return at;
        default:
            break;
        }
    }
    return count;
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
