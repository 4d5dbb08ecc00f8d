#include "y2d/stream/Opcode.h"

#include "y2d/stream/Stream.h"

#include <cstring>

namespace {

bool ends_name(uint8_t byte)
{
    return byte == 0 || byte == 9 || byte == 10 || byte == 13 || byte == 32 || byte == '(' || byte == ')';
}

bool is_name_byte(uint8_t byte)
{
    return byte >= '!' && byte <= 'z' && byte != '(' && byte != ')';
}

// The bytes that are an opcode by themselves where an opcode begins: all
// but white space and the bytes that open or close the extended forms.
struct Single_Byte_Opcodes {
    bool has[256];
    constexpr Single_Byte_Opcodes() : has()
    {
        for (int byte = 0; byte < 256; ++byte)
            has[byte] = !(byte == 0 || byte == 9 || byte == 10 || byte == 13 || byte == 32 || byte == '(' ||
                          byte == ')' || byte == '{');
    }
};
constexpr Single_Byte_Opcodes single_byte_opcodes;

} // namespace

WT_Opcode::WT_Opcode()
{
    reset();
}

WT_Opcode::~WT_Opcode() = default;

void WT_Opcode::reset()
{
    _type = Single_Byte;
    std::memset(_token, 0, sizeof _token);
    _size = 0;
    _stage = 0;
    _start_depth = 0;
}

WT_Result WT_Opcode::skip_past_matching_paren(WT_Stream& stream) const
{
    return stream.skip_past_matching_paren(_start_depth);
}

int32_t WT_Opcode::binary_size() const
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(_token) + 1;
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

uint16_t WT_Opcode::binary_code() const
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(_token) + 5;
    return uint16_t(bytes[0] | bytes[1] << 8);
}

WT_Result WT_Opcode::binary_remainder(int64_t& remaining) const
{
    int32_t size = binary_size();
    if (size < 0)
        return WT_Result::Corrupt_Data;
    if (size < 2)
        return WT_Result::Unusable_Data;
    remaining = int64_t(size) - 2;
    return WT_Result::Success;
}

// Most opcodes are a single byte that follows the last operand directly in
// the input buffer: read here with no call, anything else by the stages.
WT_Result WT_Opcode::get_opcode(WT_Stream& stream, bool allow_option_words)
{
    uint8_t byte;
    if (stream.peek_buffered_byte(byte) && single_byte_opcodes.has[byte] && _stage <= 1 && !allow_option_words &&
        stream.header_seen()) {
        stream.take_peeked_byte();
        _start_depth = stream.paren_depth();
        // The byte and its terminator, in one store: the bytes after these
        // belong to no single-byte token.
        uint64_t word = byte;
        std::memcpy(_token, &word, sizeof word);
        _size = 1;
        _type = Single_Byte;
        _stage = 1;
        return WT_Result::Success;
    }
    return get_opcode_in_stages(stream, allow_option_words);
}

// Stages: 1 (or 0) a new opcode, 2 white space, 3 the first byte, 4 the
// rest of an extended opcode or option word.
WT_Result WT_Opcode::get_opcode_in_stages(WT_Stream& stream, bool allow_option_words)
{
    // The first opcode of a stream is its header: exactly six bytes.
    if (!stream.header_seen()) {
        char prefix[6];
        WT_RETURN_IF_FAILED(stream.read(6, prefix));
        bool y2d = std::memcmp(prefix, "(Y2D V", 6) == 0;
        if (!y2d && std::memcmp(prefix, "(KVX V", 6) != 0)
            return WT_Result::Not_A_Stream;
        if (y2d)
            stream.options().y2d_header_seen = true;
        std::memset(_token, 0, sizeof _token);
        std::memcpy(_token, prefix, 6);
        _size = 6;
        _type = Extended_ASCII;
        _start_depth = stream.paren_depth();
        stream.increment_paren_depth();
        _stage = 1;
        stream.set_header_seen(true);
        return WT_Result::Success;
    }

    switch (_stage) {
    case 0:
    case 1:
        _stage = 2;
        _start_depth = stream.paren_depth();
        // fall through
    case 2:
    case 3: {
        // Most opcodes follow the last operand directly, in the buffer.
        uint8_t byte;
        if (!stream.take_leading_byte(byte)) {
            if (_stage == 2) {
                WT_RETURN_IF_FAILED(stream.skip_whitespace());
                _stage = 3;
            }
            WT_RETURN_IF_FAILED(stream.read_byte(byte));
        }
        std::memset(_token, 0, sizeof _token);
        _token[0] = char(byte);
        _size = 1;
        switch (byte) {
        case '(':
            _type = Extended_ASCII;
            stream.increment_paren_depth();
            break;
        case ')':
            if (!allow_option_words)
                return WT_Result::Corrupt_Data;
            _type = Closing_Paren;
            WT_RETURN_IF_FAILED(stream.put_back_byte(byte));
            _token[0] = 0;
            _size = 0;
            _stage = 1;
            return WT_Result::Success;
        case '{':
            _type = Extended_Binary;
            break;
        default:
            if (!allow_option_words) {
                _type = Single_Byte;
                _stage = 1;
                return WT_Result::Success;
            }
            _type = Option_Word;
            break;
        }
        _stage = 4;
    }
        // fall through
    case 4:
        if (_type == Extended_Binary) {
            WT_RETURN_IF_FAILED(stream.read(6, _token + 1));
            _stage = 1;
            return WT_Result::Success;
        }
        for (;;) {
            uint8_t byte;
            WT_RETURN_IF_FAILED(stream.read_byte(byte));
            if (is_name_byte(byte)) {
                _token[_size++] = char(byte);
                if (_size > Max_Name_Size)
                    return WT_Result::Corrupt_Data;
                continue;
            }
            if (!ends_name(byte))
                return WT_Result::Corrupt_Data;
            _token[_size] = 0;
            // The delimiter is the operand's first byte.
            WT_RETURN_IF_FAILED(stream.put_back_byte(byte));
            _stage = 1;
            return WT_Result::Success;
        }
    default:
        return WT_Result::Internal_Error;
    }
}

WT_Result WT_Optioncode::get_optioncode(WT_Stream& stream)
{
    _option_id = -1;
    return get_opcode(stream, true);
}

int32_t WT_Optioncode::option_id()
{
    if (_option_id == -1)
        _option_id = option_id_from_token();
    return _option_id;
}
