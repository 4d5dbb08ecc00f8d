/*
 * Codes and decodes sections as tokens of literals and references back into a ring window. Both
 * windows must hold the same recent history, since a reference is only a position in it; this is
 * why both sides add dictionary bytes and then the data. The compressor queues its input, finds
 * candidates through chains of four-byte hashes and may keep a match open between calls until more
 * input settles its length, so stop is needed to write the rest. The decoder is a state machine
 * that can pause before any input byte.
 */
#include "y2d/compression/LZCoder.h"

#include "y2d/compression/CompressionDictionary.h"
#include "y2d/stream/Stream.h"

#include <cstring>
#include <new>

namespace {

// Amounts to x0 ^ x1 << 3 ^ x2 << 5 ^ x3 << 8, which stays within 16 bits and so indexes the 65536
// heads; four '0' digits give 0x37B0. Different bytes can share a value, so agreement compares the
// bytes themselves.
uint16_t hash_of(uint8_t x0, uint8_t x1, uint8_t x2, uint8_t x3)
{
    return uint16_t(x0 ^ ((((uint32_t(x3) << 3 ^ x2) << 2) ^ x1) << 3));
}

constexpr uint16_t kLZCode = 16;

} // namespace

WT_LZ_Compressor::WT_LZ_Compressor(WT_Stream& stream) : WT_Compressor(stream)
{
    _window.reset(new (std::nothrow) uint8_t[Window]);
    _next.reset(new (std::nothrow) uint64_t[Window]);
    _heads.reset(new (std::nothrow) uint64_t[65536]);
    if (!_window || !_next || !_heads)
        throw WT_Result::Out_Of_Memory;
}

// _total counts the bytes since start and its low bits give the slot, so Window must be a power of
// two. The last four bytes then become the newest entry of their hash chain. An entry is the
// position plus 1, which leaves 0 to mean none.
void WT_LZ_Compressor::append_to_window(uint8_t byte)
{
    _window[_total & (Window - 1)] = byte;
    ++_total;
    if (_fill < Window)
        ++_fill;
    if (_fill >= 4) {
        uint64_t p = _total - 4;
        uint16_t h = hash_of(window_at(p), window_at(p + 1), window_at(p + 2), window_at(p + 3));
        _next[p & (Window - 1)] = _heads[h];
        _heads[h] = p + 1;
    }
}

WT_Result WT_LZ_Compressor::start()
{
    // _next needs no clearing, as its slots are reached only through heads set after this.
    std::memset(_heads.get(), 0, 65536 * sizeof(uint64_t));
    _total = _fill = 0;
    _input.clear();
    _input_start = 0;
    _literals.clear();
    _output.clear();
    _match_open = false;
    _candidates = 0;
    WT_RETURN_IF_FAILED(write_moniker(kLZCode));
    _compressing = true;
    // Old readers prime their window without the opening text.
    size_t first = _stream.options().target_version > 36 ? 0 : 65;
    const uint8_t* table = WT_Compression_Dictionary::bytes();
    // Priming fills the window and the chains but writes nothing out. Distances count back from
    // the newest byte, so leaving out the first 65 bytes does not shift them for a decoder that
    // holds the whole table.
    for (size_t i = first; i < WT_Compression_Dictionary::Size; ++i)
        append_to_window(table[i]);
    return WT_Result::Success;
}

// The first from bytes are taken as equal already. A match may not run past _total into bytes it
// would itself produce: a position 5 back allows at most 5 bytes, and the decoder refuses more.
int32_t WT_LZ_Compressor::agreement(uint64_t position, int32_t from) const
{
    int32_t length = from;
    size_t available = queued();
    const uint8_t* in = input();
    while (length < Max_Match && size_t(length) < available && position + uint64_t(length) < _total &&
           in[length] == window_at(position + uint64_t(length)))
        ++length;
    return length;
}

// Follows a chain from newer to older entries, where a settled match replaces the best only if it
// is longer. False with _match_open set means the queue ran out while the bytes still agreed, and
// the caller must wait for input.
bool WT_LZ_Compressor::search(uint64_t entry)
{
    size_t available = queued();
    while (in_window(entry) && _candidates < Max_Candidates) {
        uint64_t position = entry - 1;
        int32_t length = agreement(position, 0);
        bool ran_out = size_t(length) == available && length < Max_Match && position + uint64_t(length) < _total;
        ++_candidates;
        if (ran_out && length >= _best_length && length > 3) {
            _best = entry;
            _best_length = length;
            _match_open = true;
            return false;
        }
        if (length > _best_length) {
            _best = entry;
            _best_length = length;
        }
        entry = _next[position & (Window - 1)];
    }
    return _best != 0;
}

WT_Result WT_LZ_Compressor::flush_output(bool all)
{
    if (_output.empty() || (!all && _output.size() < 8192))
        return WT_Result::Success;
    WT_Result result = write_raw(_output.size(), _output.data());
    _output.clear();
    return result;
}

// With 2 literals, length 20 and distance 0x0104, the token is 0xF2; the literals, 2, 0x04 and
// 0x01 follow. A token of 0 ends the data, so a call needs literals or a match, and a match needs
// at least 4 bytes to make the high half nonzero.
WT_Result WT_LZ_Compressor::write_literals(int32_t match_length, uint16_t distance)
{
    int32_t count = int32_t(_literals.size());
    int32_t extra = match_length ? match_length - 3 : 0;
    _output.push_back(uint8_t((count < 15 ? count : 15) | (extra < 15 ? extra : 15) << 4));
    if (count >= 15)
        _output.push_back(uint8_t(count - 15));
    _output.insert(_output.end(), _literals.begin(), _literals.end());
    _literals.clear();
    if (match_length) {
        if (extra >= 15)
            _output.push_back(uint8_t(match_length - 18));
        _output.push_back(uint8_t(distance));
        _output.push_back(uint8_t(distance >> 8));
    }
    return flush_output(false);
}

WT_Result WT_LZ_Compressor::literal()
{
    uint8_t byte = input()[0];
    ++_input_start;
    append_to_window(byte);
    _literals.push_back(byte);
    // 0x0F and 0xFF announce 15 + 255 = 270 literals and no match, so Max_Literals must be 270.
    if (_literals.size() == size_t(Max_Literals)) {
        _output.push_back(0x0F);
        _output.push_back(0xFF);
        _output.insert(_output.end(), _literals.begin(), _literals.end());
        _literals.clear();
        return flush_output(false);
    }
    return WT_Result::Success;
}

WT_Result WT_LZ_Compressor::emit_match()
{
    uint64_t position = _best - 1;
    // Worked out before the loop below moves _total. The newest byte would have distance 0, and
    // the decoder adds the 1 back.
    uint16_t distance = uint16_t(_total - 1 - position);
    int32_t length = _best_length;
    WT_RETURN_IF_FAILED(write_literals(length, distance));
    for (int32_t i = 0; i < length; ++i)
        append_to_window(input()[i]);
    _input_start += size_t(length);
    _best = 0;
    _best_length = 3;
    _match_open = false;
    return WT_Result::Success;
}

WT_Result WT_LZ_Compressor::compress(size_t count, const void* bytes)
{
    // The consumed front of the queue goes before it grows much.
    if (_input_start > 65536 && _input_start * 2 > _input.size()) {
        _input.erase(_input.begin(), _input.begin() + std::ptrdiff_t(_input_start));
        _input_start = 0;
    }
    try {
        const uint8_t* in = static_cast<const uint8_t*>(bytes);
        _input.insert(_input.end(), in, in + count);
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    }
    for (;;) {
        if (_match_open) {
            uint64_t position = _best - 1;
            int32_t length = agreement(position, _best_length);
            bool can_grow = length < Max_Match && position + uint64_t(length) < _total;
            if (size_t(length) == queued() && can_grow)
                return WT_Result::Success; // wait for more input
            _best_length = length;
            _match_open = false;
            // This match is settled, but older entries of the chain may give a longer one.
            // _candidates keeps its count from earlier calls, so waiting does not extend the
            // search.
            search(_next[position & (Window - 1)]);
            if (_match_open)
                return WT_Result::Success;
            WT_RETURN_IF_FAILED(emit_match());
            continue;
        }
        // The hash takes 4 bytes; fewer stay queued for the next call or for stop.
        if (queued() < 4)
            return WT_Result::Success;
        const uint8_t* head = input();
        uint64_t entry = _heads[hash_of(head[0], head[1], head[2], head[3])];
        _best = 0;
        _best_length = 3;
        _candidates = 0;
        if (!in_window(entry) || !search(entry)) {
            if (_match_open)
                return WT_Result::Success;
            WT_RETURN_IF_FAILED(literal());
            continue;
        }
        WT_RETURN_IF_FAILED(emit_match());
    }
}

WT_Result WT_LZ_Compressor::stop()
{
    // An open match covers the whole queue. Without one, at most 3 bytes are left, and they go out
    // as literals.
    if (_best != 0)
        WT_RETURN_IF_FAILED(emit_match());
    while (queued() > 0)
        WT_RETURN_IF_FAILED(literal());
    if (!_literals.empty())
        WT_RETURN_IF_FAILED(write_literals(0, 0));
    // The decoder ends at the 0 token and leaves the "}" to the stream.
    _output.push_back(0);
    _output.push_back('}');
    WT_RETURN_IF_FAILED(flush_output(true));
    _total = _fill = 0;
    _compressing = false;
    return WT_Result::Success;
}

WT_LZ_Uncompressor::WT_LZ_Uncompressor(WT_Stream& stream) : WT_Uncompressor(stream)
{
    _window.reset(new (std::nothrow) uint8_t[Window]);
    if (!_window)
        throw WT_Result::Out_Of_Memory;
}

void WT_LZ_Uncompressor::append(uint8_t byte)
{
    _window[_total & (Window - 1)] = byte;
    ++_total;
    if (_fill < Window)
        ++_fill;
}

WT_Result WT_LZ_Uncompressor::start()
{
    // The oldest streams count positions from the window's start and do
    // not prime it.
    _distances = _stream.decimal_revision() > 22;
    if (_distances) {
        const uint8_t* table = WT_Compression_Dictionary::bytes();
        for (size_t i = 0; i < WT_Compression_Dictionary::Size; ++i)
            append(table[i]);
    }
    return WT_Result::Success;
}

WT_Result WT_LZ_Uncompressor::next_byte(uint8_t& byte)
{
    if (_in_used == _in_length) {
        _in_used = _in_length = 0;
        size_t got = 0;
        WT_Result result = _stream.read_raw(sizeof _in, got, _in);
        _in_length = got;
        // The result counts only when no bytes came; otherwise they are used first.
        if (got == 0)
            return result == WT_Result::Success ? WT_Result::Waiting_For_Data : result;
    }
    byte = _in[_in_used++];
    return WT_Result::Success;
}

WT_Result WT_LZ_Uncompressor::uncompress(size_t wanted, size_t& produced, void* buffer)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    produced = 0;
    // Waiting becomes Success once something was produced. Other results pass unchanged, with
    // produced telling how much of the buffer is valid.
    auto stopped = [&produced](WT_Result result) {
        return produced > 0 && result == WT_Result::Waiting_For_Data ? WT_Result::Success : result;
    };
    while (produced < wanted) {
        uint8_t byte = 0;
        switch (_state) {
        case Token: {
            WT_Result result = next_byte(byte);
            if (result != WT_Result::Success)
                return stopped(result);
            // If the last data byte fills the buffer, this token is met only at the next call,
            // which then produces nothing.
            if (byte == 0) {
                _stream.set_pending_uncompression(0);
                // What was read past the end belongs to the stream.
                WT_Result given = _stream.put_back_raw(_in_length - _in_used, _in + _in_used);
                _in_used = _in_length = 0;
                return given == WT_Result::Success ? WT_Result::Section_Ended : given;
            }
            _literals = byte & 15;
            _match = byte >> 4;
            _state = _literals == 0 ? After_Literals : _literals == 15 ? Literal_Extension : Literals;
            break;
        }
        case Literal_Extension: {
            WT_Result result = next_byte(byte);
            if (result != WT_Result::Success)
                return stopped(result);
            _literals += byte;
            _state = Literals;
            break;
        }
        case Literals:
            while (_literals > 0 && produced < wanted) {
                WT_Result result = next_byte(byte);
                if (result != WT_Result::Success)
                    return stopped(result);
                out[produced++] = byte;
                append(byte);
                --_literals;
            }
            if (_literals == 0)
                _state = After_Literals;
            break;
        case After_Literals:
            if (_match == 0) {
                _state = Token;
            } else if (_match == 15) {
                // 18 is the token's 15 plus 3; the next byte adds 0 to 255, for lengths up to 273.
                _length = 18;
                _state = Match_Extension;
            } else {
                _length = _match + 3;
                _state = Position_Low;
            }
            break;
        case Match_Extension: {
            WT_Result result = next_byte(byte);
            if (result != WT_Result::Success)
                return stopped(result);
            _length += byte;
            _state = Position_Low;
            break;
        }
        case Position_Low: {
            WT_Result result = next_byte(byte);
            if (result != WT_Result::Success)
                return stopped(result);
            _position_value = byte;
            _state = Position_High;
            break;
        }
        case Position_High: {
            WT_Result result = next_byte(byte);
            if (result != WT_Result::Success)
                return stopped(result);
            _position_value |= uint32_t(byte) << 8;
            // The match must lie within what the window holds.
            uint64_t back = _distances ? uint64_t(_position_value) + 1 : _fill - _position_value;
            // A value of 4 means 5 bytes back with distances, and otherwise the fifth of the bytes
            // held. The first test refuses a value at or past _fill before back is used; the
            // second keeps the source from running into bytes this match has yet to write.
            if (_position_value >= _fill || uint64_t(_length) > back)
                return WT_Result::Corrupt_Data;
            _source = _total - back;
            _state = Copy;
            break;
        }
        case Copy:
            while (_length > 0 && produced < wanted) {
                // The byte is read before append writes: for a match a full window back, source
                // and target are the same slot.
                byte = _window[_source & (Window - 1)];
                ++_source;
                out[produced++] = byte;
                append(byte);
                --_length;
            }
            if (_length == 0)
                _state = Token;
            break;
        }
    }
    return WT_Result::Success;
}
