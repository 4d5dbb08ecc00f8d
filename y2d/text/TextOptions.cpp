/*
 * Reads and writes the optional parts of a text: lists of character positions and the four bounds
 * corners. The option reader turns a word into an id in ASCII; in binary no word is present, and
 * the order of the fields identifies them. Each option keeps its own stage, so a read that runs
 * out of data goes on where it stopped when materialize is called again. Writing picks the form by
 * wt_text_is_binary, reading by the type of the option reader.
 */
#include "y2d/text/TextOptions.h"

#include "y2d/stream/OperandProtocol.h"

#include <new>

namespace {

// ASCII stages of a position list: 0 white space, 1 the "(", 2 the count,
// 3 the positions, 4 the rest up to the option's ")". Binary: 10 the
// count, 11 the positions.
enum List_Stage : int32_t {
    // The start is shared by both forms; the other binary stages are numbered apart, so a stage of
    // one form met in the other ends in Internal_Error.
    List_Start = 0,
    List_Paren = 1,
    List_Count = 2,
    List_Positions = 3,
    List_Closing = 4,
    Binary_Count = 10,
    Binary_Positions = 11,
};

// The order must follow the Option enum, since the id is the index plus one: "(Bounds" at index 2
// gives 3. The "(" is part of the word compared.
const char* const kOptionWords[4] = {"(Overscore", "(Underscore", "(Bounds", "(CharPos"};

bool reads_ascii(const WT_Optioncode& optioncode)
{
    return optioncode.type() == WT_Opcode::Extended_ASCII;
}

} // namespace

int32_t WT_Text_Optioncode::option_id_from_token() const
{
    for (int32_t i = 0; i < 4; ++i)
        if (token_is(kOptionWords[i]))
            return i + 1;
    return Unknown;
}

void WT_Text_Option_Position_List::set(const std::vector<uint16_t>& positions)
{
    // Cutting at 65535 keeps the size within what count() can return in 16 bits. Running out of
    // memory is reported by throwing a WT_Result, not by returning one.
    try {
        _positions.assign(positions.begin(),
                          positions.size() > Max_Count ? positions.begin() + Max_Count : positions.end());
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

WT_Result WT_Text_Option_Position_List::materialize(WT_Object&, WT_Optioncode& optioncode, WT_Stream& stream)
{
    WT_Result result = reads_ascii(optioncode) ? materialize_ascii(optioncode, stream) : materialize_binary(stream);
    // Only a wait keeps the stage and index. Success and every other failure reset them, so the
    // next read starts afresh.
    if (result == WT_Result::Waiting_For_Data)
        return result;
    _stage = List_Start;
    _index = 0;
    if (result == WT_Result::Success)
        set_materialized(true);
    return result;
}

WT_Result WT_Text_Option_Position_List::materialize_binary(WT_Stream& stream)
{
    if (_stage == List_Start)
        _stage = Binary_Count;
    if (_stage == Binary_Count) {
        int32_t count;
        WT_RETURN_IF_FAILED(stream.read_count(count));
        // The stored count is one more than the number of positions: 1 means an empty list, 4
        // means three positions, and 65536 is the largest, for 65535 positions. A 0 therefore
        // cannot occur in good data.
        if (count == 0 || count > 65536)
            return WT_Result::Corrupt_Data;
        try {
            // The list gets its full size at once, so _index alone tells which positions are still
            // to be read after a wait.
            _positions.assign(size_t(count - 1), 0);
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        }
        _index = 0;
        _stage = Binary_Positions;
    }
    if (_stage != Binary_Positions)
        return WT_Result::Internal_Error;
    for (; _index < _positions.size(); ++_index) {
        int32_t position;
        WT_RETURN_IF_FAILED(stream.read_count(position));
        if (position - 1 > 65535)
            return WT_Result::Corrupt_Data;
        // Positions are shifted by one like the count, so 65536 in the stream is position 65535,
        // the largest that fits.
        _positions[_index] = uint16_t(position - 1);
    }
    return WT_Result::Success;
}

WT_Result WT_Text_Option_Position_List::materialize_ascii(WT_Optioncode& optioncode, WT_Stream& stream)
{
    switch (_stage) {
    case List_Start:
        WT_RETURN_IF_FAILED(stream.skip_whitespace());
        _stage = List_Paren;
        // fall through
    case List_Paren:
        WT_RETURN_IF_FAILED(wt_read_paren(stream, '('));
        _stage = List_Count;
        // fall through
    case List_Count: {
        uint16_t count;
        WT_RETURN_IF_FAILED(stream.read_ascii_uint16(count));
        try {
            // The count is 16 bits wide, so it cannot exceed Max_Count and needs no check of its
            // own.
            _positions.assign(count, 0);
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        }
        _index = 0;
        _stage = List_Positions;
    }
        // fall through
    case List_Positions:
        // Each position but the first comes after a ",": the index counts
        // steps, positions at the even ones and separators at the odd.
        while (_index + 1 < 2 * _positions.size()) {
            // With three positions the steps run from 0 to 4: numbers at 0, 2 and 4 go to entries
            // 0, 1 and 2, commas are taken at 1 and 3. Counting commas as steps lets a wait
            // between a comma and its number resume without expecting the comma again. An empty
            // list takes no step.
            if (_index % 2 == 1) {
                uint8_t comma;
                WT_RETURN_IF_FAILED(stream.read_byte(comma));
                if (comma != ',')
                    return WT_Result::Corrupt_Data;
            } else {
                WT_RETURN_IF_FAILED(stream.read_ascii_uint16(_positions[_index / 2]));
            }
            ++_index;
        }
        _stage = List_Closing;
        // fall through
    case List_Closing:
        return optioncode.skip_past_matching_paren(stream);
    default:
        return WT_Result::Internal_Error;
    }
}

WT_Result WT_Text_Option_Position_List::serialize(const WT_Object&, WT_Stream& stream) const
{
    // The binary list is written even when empty, as a lone 1, because the reader has no word to
    // tell it that a list is missing. Positions 2 and 5 give 3, 3, 6 here and " (Overscore (2
    // 2,5))" in ASCII.
    if (wt_text_is_binary(stream.options())) {
        WT_RETURN_IF_FAILED(stream.write_count(int32_t(_positions.size()) + 1));
        for (uint16_t position : _positions)
            WT_RETURN_IF_FAILED(stream.write_count(int32_t(position) + 1));
        return WT_Result::Success;
    }
    if (_positions.empty())
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_text(name()));
    WT_RETURN_IF_FAILED(stream.write_text(" ("));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(int32_t(_positions.size())));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    for (size_t i = 0; i < _positions.size(); ++i) {
        if (i > 0)
            WT_RETURN_IF_FAILED(stream.write_text(","));
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(_positions[i]));
    }
    return stream.write_text("))");
}

void WT_Text_Option_Bounds::set_bounds(const WT_Point* corners)
{
    // A null pointer clears the bounds and also resets the corners, so no old values stay behind.
    _has_points = corners != nullptr;
    for (int i = 0; i < 4; ++i)
        _points[i] = corners ? corners[i] : WT_Point();
}

void WT_Text_Option_Bounds::transform(const WT_Transform& transform)
{
    if (_has_points)
        for (WT_Point& point : _points)
            WT_Point::transform_in_place(point, transform);
}

void WT_Text_Option_Bounds::relativize(WT_Stream& stream)
{
    // The order of the corners matters, as each is taken relative to the one before: from a
    // current point of 10,10 the corners 12,10 and 12,15 become 2,0 and 0,5. The text's position
    // has to be handled first.
    if (_has_points)
        for (WT_Point& point : _points)
            point = stream.relative_to_current_point(point);
}

void WT_Text_Option_Bounds::de_relativize(WT_Stream& stream)
{
    if (_has_points)
        for (WT_Point& point : _points)
            point = stream.absolute_from_current_point(point);
}

WT_Result WT_Text_Option_Bounds::materialize(WT_Object&, WT_Optioncode& optioncode, WT_Stream& stream)
{
    if (!reads_ascii(optioncode)) {
        WT_RETURN_IF_FAILED(stream.read_points(4, _reading));
    } else {
        // Corners go to _reading first, so the present bounds stay whole until all four have
        // arrived. At stage 4 a resumed call skips this loop and goes straight on to the closing
        // parenthesis.
        for (; _stage < 4; ++_stage)
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_point(_reading[_stage]), _stage));
        WT_RETURN_IF_FAILED(wt_reader_step(optioncode.skip_past_matching_paren(stream), _stage));
        _stage = 0;
    }
    set_bounds(_reading);
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Text_Option_Bounds::serialize(const WT_Object&, WT_Stream& stream) const
{
    // The binary form has no way to say that there are no corners, so their absence is an error
    // here, while ASCII simply leaves the option out.
    if (wt_text_is_binary(stream.options()))
        return _has_points ? stream.write_points(4, _points) : WT_Result::Not_Valid_Here;
    if (!_has_points)
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(stream.write_text(" (Bounds "));
    WT_RETURN_IF_FAILED(stream.write_ascii_points(4, _points));
    return stream.write_text(")");
}
