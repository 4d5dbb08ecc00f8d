/*
 * Reads, writes, compares and copies a user-defined fill pattern: an id, optionally followed by
 * two sizes, a scale and a bitmap. Reading is a state machine: materialize runs read through
 * wt_read_pattern, and _stage moves on only when a step has succeeded, so a call that ends in
 * Waiting_For_Data can be repeated and goes on at the same step. The bytes gather in _bytes and
 * become shared data only once the whole operand has been read. serialize chooses between the
 * binary and the ASCII form, and the latter depends on the scale of the rendition's current
 * pattern.
 */
#include "y2d/patterns/UserFillPattern.h"

#include "y2d/attributes/AttributeProtocol.h"
#include "y2d/patterns/PatternForms.h"

#include <algorithm>
#include <new>

namespace {

// Reading stages: 1 the id and the sizes; binary 2 the scale and the byte
// count, 3 the bytes, 4 the "}"; ASCII 10 a scale or none, 11 the scale's
// word, 12 the scale, 13 the bitmap's "(", 14 the byte count, 15 the
// bytes, 16 the bitmap's ")", 17 the closing ")".
enum Stage : int32_t {
    // Start has no case in read(), which answers Internal_Error for it; the stage has to be Head
    // or later by the time read() runs.
    Start = 0,
    Head = 1,
    Binary_Scale_And_Count = 2,
    Binary_Bytes = 3,
    Binary_Closing = 4,
    ASCII_Scale_Or_Data = 10,
    ASCII_Scale_Word = 11,
    ASCII_Scale = 12,
    ASCII_Data_Open = 13,
    ASCII_Byte_Count = 14,
    ASCII_Bytes = 15,
    ASCII_Data_Close = 16,
    ASCII_Closing = 17,
};

// Bytes are read in pieces, so that room follows what arrives.
const size_t kBytePiece = 65536;

} // namespace

WT_User_Fill_Pattern::WT_User_Fill_Pattern(int16_t pattern_number, uint16_t first_size, uint16_t second_size,
                                           uint32_t byte_count, const uint8_t* bytes)
    : _pattern_number(pattern_number)
{
    set_data(first_size, second_size, byte_count, bytes);
}

WT_User_Fill_Pattern::WT_User_Fill_Pattern(const WT_User_Fill_Pattern& other)
    : WT_Attribute(other), _pattern_number(other._pattern_number), _scale(other._scale),
      _scale_present(other._scale_present), _data(other._data)
{
}

WT_User_Fill_Pattern& WT_User_Fill_Pattern::operator=(const WT_User_Fill_Pattern& other)
{
    // Without this, assigning a pattern to itself would drop a read in progress.
    if (this == &other)
        return *this;
    WT_Attribute::operator=(other);
    _pattern_number = other._pattern_number;
    _scale = other._scale;
    _scale_present = other._scale_present;
    _data = other._data;
    _stage = Start;
    _bytes.clear();
    return *this;
}

void WT_User_Fill_Pattern::set_scale(double scale)
{
    _scale.set(scale);
    _scale_present = true;
}

void WT_User_Fill_Pattern::set_data(uint16_t first_size, uint16_t second_size, uint32_t byte_count,
                                    const uint8_t* bytes)
{
    try {
        // The data constructor takes the second size before the first. The new data are complete
        // before the old reference is let go, so a failed allocation leaves the previous bitmap in
        // place.
        _data = Data(new WT_Fill_Pattern_Data(second_size, first_size, byte_count, bytes));
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

WT_Result WT_User_Fill_Pattern::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    auto reset = [&] {
        _data.reset();
        _bytes.clear();
        _bytes_read = 0;
    };
    WT_Result result = wt_read_pattern(opcode, _stage, _head, _remaining, reset, [&](bool binary) {
        WT_RETURN_IF_FAILED(read(stream, binary));
        // An operand that ended after its head brings no bitmap, so no data object is made.
        // Otherwise the gathered bytes are moved, not copied.
        if (!_head.ended)
            _data = Data(new WT_Fill_Pattern_Data(_head.second_size, _head.first_size, std::move(_bytes)));
        return WT_Result::Success;
    });
    // The stage, the counters and the bytes so far must survive for the next call, so nothing is
    // tidied up here.
    if (result == WT_Result::Waiting_For_Data)
        return result;
    // A fresh vector gives the memory back, which clear() need not do; after a failure this also
    // drops a partial bitmap.
    _bytes = std::vector<uint8_t>();
    set_materialized(result == WT_Result::Success);
    return result;
}

// The bitmap from where the last read stopped, a piece at a time.
WT_Result WT_User_Fill_Pattern::read_bytes(WT_Stream& stream, bool hex)
{
    while (_bytes_read < _byte_total) {
        // Grows only when the last piece is full. After a wait the size is already ahead of
        // _bytes_read, so the same piece is asked for again. A bitmap of 100000 bytes takes pieces
        // of 65536 and 34464.
        if (_bytes.size() == _bytes_read)
            _bytes.resize(_bytes_read + std::min<size_t>(_byte_total - _bytes_read, kBytePiece));
        size_t count = _bytes.size() - _bytes_read;
        uint8_t* piece = _bytes.data() + _bytes_read;
        WT_RETURN_IF_FAILED(hex ? stream.read_hex(count, piece) : stream.read(count, piece));
        _bytes_read += count;
    }
    return WT_Result::Success;
}

WT_Result WT_User_Fill_Pattern::read(WT_Stream& stream, bool binary)
{
    for (;;) {
        switch (_stage) {
        case Head:
            WT_RETURN_IF_FAILED(_head.read(stream, binary, _remaining));
            _pattern_number = _head.id;
            if (_head.ended)
                return WT_Result::Success;
            _stage = binary ? Binary_Scale_And_Count : ASCII_Scale_Or_Data;
            break;
        case Binary_Scale_And_Count: {
            uint32_t values[2];
            // The scale and the byte count take 8 bytes and the closing "}" one more.
            if (_remaining < 9)
                return WT_Result::Corrupt_Data;
            WT_RETURN_IF_FAILED(stream.read_int32s(2, reinterpret_cast<int32_t*>(values)));
            _remaining -= 8;
            _scale.set(wt_from_fixed(values[0]));
            _byte_total = values[1];
            // The bitmap and the "}" must fit in what is left: with 22 bytes left, a count of 21
            // passes and 22 is corrupt. The sum is made in 64 bits, since 4294967295 plus 1 would
            // wrap to 0 in 32.
            if (int64_t(_byte_total) + 1 > _remaining)
                return WT_Result::Corrupt_Data;
            _stage = Binary_Bytes;
            break;
        }
        case Binary_Bytes:
            WT_RETURN_IF_FAILED(read_bytes(stream, false));
            _remaining -= int64_t(_byte_total);
            _stage = Binary_Closing;
            break;
        case Binary_Closing:
            return wt_read_closing_brace(stream);
        case ASCII_Scale_Or_Data: {
            // Looks two characters ahead and puts them back: "(F" opens a scale group, anything
            // else is left to the bitmap's "(" check. Without a scale group, _scale and
            // _scale_present keep their former values.
            uint8_t next[2];
            WT_RETURN_IF_FAILED(stream.skip_whitespace());
            WT_RETURN_IF_FAILED(stream.read(2, next));
            WT_RETURN_IF_FAILED(stream.put_back(2, next));
            _stage = next[0] == '(' && next[1] == 'F' ? ASCII_Scale_Word : ASCII_Data_Open;
            break;
        }
        case ASCII_Scale_Word:
            WT_RETURN_IF_FAILED(_optioncode.get_optioncode(stream));
            if (_optioncode.type() == WT_Opcode::Closing_Paren || _optioncode.option_id() != 1)
                return WT_Result::Corrupt_Data;
            _stage = ASCII_Scale;
            break;
        case ASCII_Scale:
            WT_RETURN_IF_FAILED(_scale.materialize(*this, _optioncode, stream));
            _scale_present = true;
            _stage = ASCII_Data_Open;
            break;
        case ASCII_Data_Open:
            WT_RETURN_IF_FAILED(wt_read_delimiter(stream, '('));
            _stage = ASCII_Byte_Count;
            break;
        case ASCII_Byte_Count:
            WT_RETURN_IF_FAILED(stream.read_ascii_unsigned(_byte_total));
            _stage = ASCII_Bytes;
            break;
        case ASCII_Bytes:
            // Each byte is two digits in the file, so room follows it.
            WT_RETURN_IF_FAILED(read_bytes(stream, true));
            _stage = ASCII_Data_Close;
            break;
        case ASCII_Data_Close:
            WT_RETURN_IF_FAILED(wt_read_delimiter(stream, ')'));
            _stage = ASCII_Closing;
            break;
        case ASCII_Closing:
            return wt_read_delimiter(stream, ')');
        default:
            return WT_Result::Internal_Error;
        }
    }
}

WT_Result WT_User_Fill_Pattern::process(WT_Stream& stream)
{
    return stream.user_fill_pattern_action(*this, stream);
}

WT_Result WT_User_Fill_Pattern::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    // Opcode, id and "}" make 5 bytes; the two sizes, the scale and the byte count add 12. A
    // bitmap of 100 bytes gives 117. The sum is 64-bit because the byte count alone may exceed
    // INT32_MAX, and it has to match what write_binary puts out.
    int64_t size = _data ? 17 + int64_t(_data->byte_count()) : 5;
    if (stream.options().allow_binary_data && size <= INT32_MAX)
        return write_binary(stream, int32_t(size));
    return write_ascii(stream);
}

WT_Result WT_User_Fill_Pattern::write_binary(WT_Stream& stream, int32_t size) const
{
    WT_RETURN_IF_FAILED(wt_write_binary_opening(stream, size, Binary_Code));
    WT_RETURN_IF_FAILED(stream.write_int16(_pattern_number));
    if (_data) {
        WT_RETURN_IF_FAILED(stream.write_int16(_data->first_size()));
        WT_RETURN_IF_FAILED(stream.write_int16(_data->second_size()));
        // Written whether or not the scale is marked present, because the binary layout has a
        // fixed place for it.
        WT_RETURN_IF_FAILED(stream.write_int32(int32_t(wt_scale_fixed(_scale.value()))));
        WT_RETURN_IF_FAILED(stream.write_int32(int32_t(_data->byte_count())));
        WT_RETURN_IF_FAILED(stream.write(_data->byte_count(), _data->bytes()));
    }
    return stream.write_byte('}');
}

// The refusals come before the first character, so an id or scale that ASCII cannot carry leaves
// no half-written operand behind.
WT_Result WT_User_Fill_Pattern::write_ascii(WT_Stream& stream) const
{
    // An ASCII reader takes ids from -32767 only; -32768 stays binary.
    if (_pattern_number < -32767 || (_data && _scale_present && !_scale.writable()))
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(UserFillPattern "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_pattern_number));
    if (_data) {
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(_data->first_size()));
        WT_RETURN_IF_FAILED(stream.write_text(","));
        WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(_data->second_size()));
        if (_scale_present) {
            // The rendition's pattern is marked as having a scale, but the scale is written only
            // if it differs from that pattern's: with 2 current and 2 here it is left out. The
            // current pattern must therefore not be updated before this runs.
            WT_User_Fill_Pattern& current = stream.rendition().user_fill_pattern();
            current._scale_present = true;
            if (current._scale != _scale) {
                WT_RETURN_IF_FAILED(stream.write_text(" "));
                WT_RETURN_IF_FAILED(_scale.serialize(*this, stream));
            }
        }
        WT_RETURN_IF_FAILED(stream.write_text(" ("));
        WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(_data->byte_count()));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_hex(_data->byte_count(), _data->bytes()));
        WT_RETURN_IF_FAILED(stream.write_text(")"));
    }
    return stream.write_text(")");
}

WT_Result WT_User_Fill_Pattern::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

// Serialized before the current pattern takes its value: the ASCII form
// leaves out a scale equal to the current one.
WT_Result WT_User_Fill_Pattern::sync(WT_Stream& stream) const
{
    return wt_sync_written_first(*this, stream.rendition().user_fill_pattern(), stream);
}

bool WT_User_Fill_Pattern::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_User_Fill_Pattern& pattern = static_cast<const WT_User_Fill_Pattern&>(other);
    // The scales count even when neither pattern has a bitmap, although neither form writes the
    // scale then.
    if (pattern._pattern_number != _pattern_number || !pattern._data != !_data || pattern._scale != _scale)
        return false;
    // Copies that share one bitmap are equal without a look at the bytes.
    return !_data || _data.get() == pattern._data.get() || *_data == *pattern._data;
}

WT_Result WT_User_Fill_Pattern::default_action(WT_User_Fill_Pattern& user_fill_pattern, WT_Stream& stream)
{
    stream.rendition().user_fill_pattern() = user_fill_pattern;
    return WT_Result::Success;
}
