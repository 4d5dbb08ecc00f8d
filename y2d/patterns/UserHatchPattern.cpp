/*
 * Reads, writes, compares and copies a user-defined hatch pattern: an id, two sizes and a list of
 * lines, each with five values and its dashes. read() is a resumable state machine that builds one
 * line at a time: values and dashes gather in _values and _dashes, finish_line turns them into a
 * shared line, and _lines.size() against _line_total tells whether another follows. serialize
 * works out the binary size first and takes the ASCII form where binary is not allowed or the
 * pattern is too large for it. Copies of a pattern share its lines.
 */
#include "y2d/patterns/UserHatchPattern.h"

#include "y2d/attributes/AttributeProtocol.h"
#include "y2d/patterns/PatternForms.h"
#include "y2d/stream/Values.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Reading stages: 1 the id and the sizes; binary 2 the line count, 3 a
// line's values and dash count, 4 its dashes, 5 the "}"; ASCII 10 the line
// count, 11 a line's "(", 12 values 1 to 4, 13 the line's end or more, 14
// value 5, 15 the dash count, 16 the dashes, 17 the line's ")", 18 the
// closing ")".
enum Stage : int32_t {
    Start = 0,
    Head = 1,
    Binary_Line_Count = 2,
    Binary_Line = 3,
    Binary_Dashes = 4,
    Binary_Closing = 5,
    ASCII_Line_Count = 10,
    ASCII_Line_Open = 11,
    ASCII_Values = 12,
    ASCII_Line_End_Or_More = 13,
    ASCII_Fifth_Value = 14,
    ASCII_Dash_Count = 15,
    ASCII_Dashes = 16,
    ASCII_Line_Close = 17,
    ASCII_Closing = 18,
};

// A line's values and dash count take 24 bytes in binary.
const int64_t kLineHead = 24;
// Dashes are read in pieces, so that room follows what arrives.
const uint32_t kDashPiece = 4096;

} // namespace

WT_User_Hatch_Pattern::WT_User_Hatch_Pattern(int16_t pattern_number, uint16_t first_size, uint16_t second_size)
    : _pattern_number(pattern_number), _first_size(first_size), _second_size(second_size)
{
}

WT_User_Hatch_Pattern::WT_User_Hatch_Pattern(const WT_User_Hatch_Pattern& other)
    : WT_Attribute(other), _pattern_number(other._pattern_number), _first_size(other._first_size),
      _second_size(other._second_size), _lines(other._lines)
{
}

WT_User_Hatch_Pattern& WT_User_Hatch_Pattern::operator=(const WT_User_Hatch_Pattern& other)
{
    if (this == &other)
        return *this;
    WT_Attribute::operator=(other);
    try {
        // Copied before the id and sizes are changed, so that running out of memory leaves those
        // as they were. Only references are added; the lines themselves are not duplicated.
        _lines = other._lines;
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    set(other._pattern_number, other._first_size, other._second_size);
    return *this;
}

// Also abandons a read in progress, but leaves the lines alone.
void WT_User_Hatch_Pattern::set(int16_t pattern_number, uint16_t first_size, uint16_t second_size)
{
    _pattern_number = pattern_number;
    _first_size = first_size;
    _second_size = second_size;
    _stage = Start;
    _dashes.clear();
}

void WT_User_Hatch_Pattern::add_line(const Line& line)
{
    // An empty pointer is ignored, so that code walking _lines, such as write_binary and
    // operator==, can dereference the entries unchecked.
    if (!line)
        return;
    try {
        _lines.push_back(line);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

void WT_User_Hatch_Pattern::add_line(double value_1, double value_2, double value_3, double value_4,
                                     double value_5, uint32_t dash_count, const double* dashes)
{
    try {
        // The temporary Line holds the new data at once, so if the list cannot grow, the data are
        // destroyed with it. A WT_Result thrown inside passes this handler unchanged.
        add_line(Line(new WT_Hatch_Pattern_Line(value_1, value_2, value_3, value_4, value_5, dash_count, dashes)));
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

// Answers Success whenever it returns; running out of memory leaves it as an exception. A
// successful call adds exactly one line, on which the line counting in read() depends.
WT_Result WT_User_Hatch_Pattern::finish_line()
{
    add_line(Line(new WT_Hatch_Pattern_Line(_values, std::move(_dashes))));
    // A moved-from vector has no promised contents, and the dash loops take the size of _dashes as
    // the number already read.
    _dashes = std::vector<double>();
    return WT_Result::Success;
}

WT_Result WT_User_Hatch_Pattern::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    auto reset = [&] {
        _lines.clear();
        _dashes.clear();
    };
    WT_Result result = wt_read_pattern(opcode, _stage, _head, _remaining, reset,
                                       [&](bool binary) { return read(stream, binary); });
    // The lines finished so far and the dashes of the current one are needed by the next call.
    if (result == WT_Result::Waiting_For_Data)
        return result;
    _dashes = std::vector<double>();
    set_materialized(result == WT_Result::Success);
    return result;
}

WT_Result WT_User_Hatch_Pattern::read(WT_Stream& stream, bool binary)
{
    for (;;) {
        switch (_stage) {
        case Head:
            WT_RETURN_IF_FAILED(_head.read(stream, binary, _remaining));
            _pattern_number = _head.id;
            _first_size = _head.first_size;
            _second_size = _head.second_size;
            if (_head.ended)
                return WT_Result::Success;
            _stage = binary ? Binary_Line_Count : ASCII_Line_Count;
            break;
        case Binary_Line_Count: {
            uint16_t count = 0;
            if (_remaining < 3)
                return WT_Result::Corrupt_Data;
            WT_RETURN_IF_FAILED(stream.read_int16(count));
            _remaining -= 2;
            _line_total = count;
            // Each line needs at least its 24-byte head, so 2 lines need 49 bytes with the "}".
            // Checked before the reserve, so that a count alone cannot claim room the operand does
            // not back.
            if (_line_total * kLineHead + 1 > _remaining)
                return WT_Result::Corrupt_Data;
            _lines.reserve(_line_total);
            _stage = _line_total == 0 ? Binary_Closing : Binary_Line;
            break;
        }
        case Binary_Line: {
            int32_t head[6];
            WT_RETURN_IF_FAILED(stream.read_int32s(6, head));
            _remaining -= kLineHead;
            for (int i = 0; i < 5; ++i)
                _values[i] = wt_from_fixed(head[i]);
            // This line's dashes, the heads of the lines after it and "}".
            int64_t lines_after = int64_t(_line_total) - int64_t(_lines.size()) - 1;
            // Take two lines and 37 bytes left after the first head: 3 dashes need 12 + 24 + 1 =
            // 37 and pass, 4 need 41 and are corrupt. The count is widened before the
            // multiplication, which could overflow 32 bits.
            if (head[5] < 0 || int64_t(head[5]) * 4 + lines_after * kLineHead + 1 > _remaining)
                return WT_Result::Corrupt_Data;
            _dash_total = uint32_t(head[5]);
            _dashes.clear();
            _dashes.reserve(std::min(_dash_total, kDashPiece));
            _stage = Binary_Dashes;
            break;
        }
        case Binary_Dashes:
            while (_dashes.size() < _dash_total) {
                int32_t piece[kDashPiece];
                // Dashes are appended only after their piece has been read, so a repeated call
                // works out the same piece again. 5000 dashes come as 4096 and 904.
                uint32_t count = std::min<uint32_t>(_dash_total - uint32_t(_dashes.size()), kDashPiece);
                WT_RETURN_IF_FAILED(stream.read_int32s(count, piece));
                _remaining -= int64_t(count) * 4;
                for (uint32_t i = 0; i < count; ++i)
                    _dashes.push_back(wt_from_fixed(piece[i]));
            }
            WT_RETURN_IF_FAILED(finish_line());
            _stage = _lines.size() < _line_total ? Binary_Line : Binary_Closing;
            break;
        case Binary_Closing:
            return wt_read_closing_brace(stream);
        case ASCII_Line_Count:
            WT_RETURN_IF_FAILED(stream.read_ascii_unsigned(_line_total));
            // The ASCII path checks the count against Max_Lines, not against the bytes left as the
            // binary one does.
            if (_line_total > Max_Lines)
                return WT_Result::Corrupt_Data;
            _stage = _line_total == 0 ? ASCII_Closing : ASCII_Line_Open;
            break;
        case ASCII_Line_Open:
            WT_RETURN_IF_FAILED(wt_read_delimiter(stream, '('));
            _value_index = 0;
            _dashes.clear();
            _stage = ASCII_Values;
            break;
        case ASCII_Values:
            // The index is a member and is not reset here, so after a wait reading goes on with
            // the value that was missing; ASCII_Line_Open sets it to 0 for each line.
            for (; _value_index < 4; ++_value_index)
                WT_RETURN_IF_FAILED(stream.read_ascii_double(_values[_value_index]));
            _stage = ASCII_Line_End_Or_More;
            break;
        case ASCII_Line_End_Or_More: {
            // A line may stop after four values: "(1 2 3 4)" gives 1, 2, 3, 4, 0 and no dashes.
            // Otherwise a fifth value and a dash count must follow, as in "(1 2 3 4 5 2 6 7)" with
            // the dashes 6 and 7.
            bool ended = false;
            WT_RETURN_IF_FAILED(wt_read_end(stream, ended));
            if (ended) {
                // _values may still hold the fifth value of the line before, so it must be set.
                _values[4] = 0;
                WT_RETURN_IF_FAILED(finish_line());
                _stage = _lines.size() < _line_total ? ASCII_Line_Open : ASCII_Closing;
            } else {
                _stage = ASCII_Fifth_Value;
            }
            break;
        }
        case ASCII_Fifth_Value:
            WT_RETURN_IF_FAILED(stream.read_ascii_double(_values[4]));
            _stage = ASCII_Dash_Count;
            break;
        case ASCII_Dash_Count:
            WT_RETURN_IF_FAILED(stream.read_ascii_unsigned(_dash_total));
            _stage = ASCII_Dashes;
            break;
        case ASCII_Dashes:
            // Each dash is appended as it arrives.
            while (_dashes.size() < _dash_total) {
                // A local takes the number first, so a read that has to wait adds nothing to
                // _dashes.
                double dash = 0;
                WT_RETURN_IF_FAILED(stream.read_ascii_double(dash));
                _dashes.push_back(dash);
            }
            _stage = ASCII_Line_Close;
            break;
        case ASCII_Line_Close:
            WT_RETURN_IF_FAILED(wt_read_delimiter(stream, ')'));
            WT_RETURN_IF_FAILED(finish_line());
            _stage = _lines.size() < _line_total ? ASCII_Line_Open : ASCII_Closing;
            break;
        case ASCII_Closing:
            return wt_read_delimiter(stream, ')');
        default:
            return WT_Result::Internal_Error;
        }
    }
}

WT_Result WT_User_Hatch_Pattern::process(WT_Stream& stream)
{
    return stream.user_hatch_pattern_action(*this, stream);
}

WT_Result WT_User_Hatch_Pattern::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    // Opcode, id and "}" make 5 bytes; the two sizes and the line count add 6. Lines with 0 and 3
    // dashes then add 24 and 36, which gives 71. The total must stay in step with write_binary,
    // which hands it to wt_write_binary_opening before the lines are written.
    int64_t size = 5;
    if (has_body()) {
        size = 11;
        for (const Line& line : _lines)
            size += kLineHead + 4 * int64_t(line->dash_count());
    }
    // The size limit also keeps each dash count within int32_t for write_binary.
    if (stream.options().allow_binary_data && size <= INT32_MAX && _lines.size() <= Max_Lines)
        return write_binary(stream, int32_t(size));
    return write_ascii(stream);
}

WT_Result WT_User_Hatch_Pattern::write_binary(WT_Stream& stream, int32_t size) const
{
    WT_RETURN_IF_FAILED(wt_write_binary_opening(stream, size, Binary_Code));
    WT_RETURN_IF_FAILED(stream.write_int16(_pattern_number));
    if (has_body()) {
        WT_RETURN_IF_FAILED(stream.write_int16(_first_size));
        WT_RETURN_IF_FAILED(stream.write_int16(_second_size));
        WT_RETURN_IF_FAILED(stream.write_int16(int32_t(_lines.size())));
        std::vector<int32_t> fixed;
        for (const Line& line : _lines) {
            try {
                // One buffer serves all lines: five values, the dash count, then the dashes from
                // index 6, the order in which Binary_Line and Binary_Dashes read them back.
                fixed.resize(6 + size_t(line->dash_count()));
            } catch (const std::bad_alloc&) {
                return WT_Result::Out_Of_Memory;
            }
            for (int i = 0; i < 5; ++i)
                fixed[size_t(i)] = wt_hatch_fixed(line->value(i));
            fixed[5] = int32_t(line->dash_count());
            for (uint32_t i = 0; i < line->dash_count(); ++i)
                fixed[6 + i] = wt_hatch_fixed(line->dashes()[i]);
            WT_RETURN_IF_FAILED(stream.write_int32s(fixed.size(), fixed.data()));
        }
    }
    return stream.write_byte('}');
}

WT_Result WT_User_Hatch_Pattern::write_ascii(WT_Stream& stream) const
{
    // An ASCII reader takes ids from -32767 only; -32768 stays binary.
    if (_pattern_number < -32767)
        return WT_Result::Internal_Error;
    // "inf" and "nan" are no numbers to a reader.
    for (const Line& line : _lines) {
        // All lines are checked before the first character is written, so a value with no decimal
        // form leaves no partial operand.
        bool finite = std::all_of(line->dashes(), line->dashes() + line->dash_count(), wt_decimal_writable);
        for (int i = 0; i < 5; ++i)
            finite = finite && wt_decimal_writable(line->value(i));
        if (!finite)
            return WT_Result::Internal_Error;
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(UserHatchPattern "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_pattern_number));
    if (has_body()) {
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(_first_size));
        WT_RETURN_IF_FAILED(stream.write_text(","));
        WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(_second_size));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(uint32_t(_lines.size())));
        for (const Line& line : _lines) {
            WT_RETURN_IF_FAILED(stream.write_text(" ("));
            for (int i = 0; i < 4; ++i) {
                if (i > 0)
                    WT_RETURN_IF_FAILED(stream.write_text(" "));
                WT_RETURN_IF_FAILED(stream.write_ascii_double(line->value(i)));
            }
            // Without dashes the fifth value is left out only when it is 0,
            // which a reader takes it for.
            if (line->dash_count() > 0 || line->value(4) != 0) {
                WT_RETURN_IF_FAILED(stream.write_text(" "));
                WT_RETURN_IF_FAILED(stream.write_ascii_double(line->value(4)));
                // The count is written even when it is 0, since the reader expects one after a
                // fifth value: a fifth value of 3 without dashes is followed by a 0.
                WT_RETURN_IF_FAILED(stream.write_text(" "));
                WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(line->dash_count()));
                for (uint32_t i = 0; i < line->dash_count(); ++i) {
                    WT_RETURN_IF_FAILED(stream.write_text(" "));
                    WT_RETURN_IF_FAILED(stream.write_ascii_double(line->dashes()[i]));
                }
            }
            WT_RETURN_IF_FAILED(stream.write_text(")"));
        }
    }
    return stream.write_text(")");
}

WT_Result WT_User_Hatch_Pattern::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

WT_Result WT_User_Hatch_Pattern::sync(WT_Stream& stream) const
{
    // Neither written form looks at the rendition's pattern, so the order of writing and updating
    // does not matter here as it does for the user fill pattern.
    return wt_sync_attribute(*this, stream.rendition().user_hatch_pattern(), stream);
}

bool WT_User_Hatch_Pattern::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_User_Hatch_Pattern& pattern = static_cast<const WT_User_Hatch_Pattern&>(other);
    if (pattern._pattern_number != _pattern_number || pattern._first_size != _first_size ||
        pattern._second_size != _second_size || pattern._lines.size() != _lines.size())
        return false;
    // Lines are compared in order, so the same lines in another order are unequal. Shared lines
    // count as equal without a look inside, even if they hold a NaN, which would make two separate
    // copies differ.
    for (size_t i = 0; i < _lines.size(); ++i)
        if (pattern._lines[i].get() != _lines[i].get() && *pattern._lines[i] != *_lines[i])
            return false;
    return true;
}

WT_Result WT_User_Hatch_Pattern::default_action(WT_User_Hatch_Pattern& user_hatch_pattern, WT_Stream& stream)
{
    try {
        // The assignment copies the list of lines and may throw Out_Of_Memory, which is handed on
        // here as a result.
        stream.rendition().user_hatch_pattern() = user_hatch_pattern;
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}
