/*
 * Reads, writes, copies and compares dash patterns, each an id with a list of 16-bit lengths.
 * Reading is a state machine run inside wt_read_ascii_operand; _stage, _dash_id and _values carry
 * its progress from one call to the next. Writing brings the line style up to date first and then
 * puts out the ASCII form. default_action stores a pattern in the stream's rendition, the same
 * place sync takes its comparison from.
 */
#include "y2d/patterns/DashPattern.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <new>

namespace {

// Reading stages: 0 white space, 1 the id, 2 values or none, 4 a value,
// 5 a comma or the end of the values, 6 the rest up to ")".
enum Stage : int32_t {
    Start = 0,
    Id = 1,
    Values_Or_None = 2,
    Value = 4,
    Separator = 5,
    Closing = 6,
};

} // namespace

// The members start from their class defaults, then set checks the count and copies the values;
// when set throws, no object comes into being.
WT_Dash_Pattern::WT_Dash_Pattern(int32_t dash_id, int32_t count, const int16_t* values)
{
    set(dash_id, count, values);
}

// _stage is not in the list and so takes its default of 0: the copy starts any read of its own
// from the beginning.
WT_Dash_Pattern::WT_Dash_Pattern(const WT_Dash_Pattern& other)
    : WT_Attribute(other), _dash_id(other._dash_id), _values(other._values)
{
}

WT_Dash_Pattern& WT_Dash_Pattern::operator=(const WT_Dash_Pattern& other)
{
    // Leaving early also keeps a read in progress, which the reset of _stage below would drop.
    if (this == &other)
        return *this;
    WT_Attribute::operator=(other);
    // A pattern read may hold an odd count, which set refuses.
    try {
        // The values go before the id: when memory runs out, _dash_id and _stage still hold what
        // they held.
        _values = other._values;
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    _dash_id = other._dash_id;
    _stage = Start;
    return *this;
}

void WT_Dash_Pattern::set(int32_t dash_id, int32_t count, const int16_t* values)
{
    // Lengths come in pairs of dash and gap, so 4 values are accepted and 3 are refused. The check
    // stands before the first change, and a refused call leaves the pattern as it was.
    if (count < 0 || count > Max_Values || count % 2 != 0)
        throw WT_Result::Not_Valid_Here;
    try {
        // A valid count with a null pointer, say 4 and null, gives an empty pattern and no error;
        // value_count then answers 0, since the count is taken from the vector.
        if (count == 0 || !values)
            _values.clear();
        else
            _values.assign(values, values + count);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    _dash_id = dash_id;
    _stage = Start;
}

void WT_Dash_Pattern::set(int32_t dash_id)
{
    _dash_id = dash_id;
    _values.clear();
}

WT_Result WT_Dash_Pattern::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_ascii_operand(opcode, stream, _stage, Closing, [&] {
        WT_Result result = WT_Result::Success;
        // A step moves _stage on only when it has succeeded, so a repeated call tries the same
        // step again.
        switch (_stage) {
        case Start:
            result = stream.skip_whitespace();
            if (result == WT_Result::Success)
                _stage = Id;
            break;
        case Id:
            result = stream.read_ascii_integer(_dash_id);
            if (result == WT_Result::Success)
                _stage = Values_Or_None;
            break;
        case Values_Or_None: {
            // A blank may stand before the ")" of a pattern without values.
            uint8_t byte = 0;
            // Repeating this after a failed peek does no harm, as white space already passed over
            // is gone from the stream.
            result = stream.skip_whitespace();
            if (result == WT_Result::Success)
                result = wt_peek_byte(stream, byte);
            if (result == WT_Result::Success) {
                // Without this, an object read for the second time would add the new values to the
                // old ones.
                _values.clear();
                // The byte is looked at but left in the stream. "(DashPattern 5)" shows ")" and
                // goes to Closing; "(DashPattern 5 4,2)" shows "4", which the Value step then
                // reads as part of its number.
                _stage = byte == ')' ? Closing : Value;
            }
            break;
        }
        case Value: {
            int32_t value = 0;
            result = stream.read_ascii_integer(value);
            if (result != WT_Result::Success)
                break;
            // Checked on the 32-bit value, before the cast: 40000 would not fit and could come out
            // as a negative length. A value that arrives when 32766 are already held is refused as
            // well.
            if (value < INT16_MIN || value > INT16_MAX || value_count() >= Max_Values) {
                result = WT_Result::Corrupt_Data;
                break;
            }
            try {
                _values.push_back(int16_t(value));
            } catch (const std::bad_alloc&) {
                result = WT_Result::Out_Of_Memory;
                break;
            }
            _stage = Separator;
            break;
        }
        case Separator: {
            uint8_t byte = 0;
            result = stream.read_byte(byte);
            if (result != WT_Result::Success)
                break;
            if (byte == ',') {
                _stage = Value;
            } else {
                // A byte other than a comma belongs to what follows the values, so it goes back
                // for the closing step to find.
                result = stream.put_back_byte(byte);
                if (result == WT_Result::Success)
                    _stage = Closing;
            }
            break;
        }
        default:
            result = WT_Result::Internal_Error;
            break;
        }
        return result;
    }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Dash_Pattern::process(WT_Stream& stream)
{
    return stream.dash_pattern_action(*this, stream);
}

WT_Result WT_Dash_Pattern::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    // Has to be finished before "(DashPattern " goes out, because a changed line style is an
    // opcode of its own and may not land inside this one.
    WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, WT_Attribute_State::Line_Style_Bit));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(DashPattern "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_dash_id));
    if (!_values.empty())
        WT_RETURN_IF_FAILED(stream.write_text(" "));
    // Six values to a line; the comma stays with the value before it, so
    // that the reader sees it right after that value.
    for (size_t i = 0; i < _values.size(); ++i) {
        if (i > 0)
            WT_RETURN_IF_FAILED(stream.write_text(","));
        // Eight values break before indexes 0 and 6: the first line holds six values and ends in a
        // comma, the second holds the other two.
        if (i % 6 == 0) {
            WT_RETURN_IF_FAILED(stream.write_new_line());
            WT_RETURN_IF_FAILED(stream.write_text("\t"));
        }
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(_values[i]));
    }
    return stream.write_text(")");
}

WT_Result WT_Dash_Pattern::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_Dash_Pattern::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().dash_pattern(), stream);
}

bool WT_Dash_Pattern::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Dash_Pattern& pattern = static_cast<const WT_Dash_Pattern&>(other);
    return pattern._dash_id == _dash_id && pattern._values == _values;
}

WT_Result WT_Dash_Pattern::default_action(WT_Dash_Pattern& dash_pattern, WT_Stream& stream)
{
    // The rendition gets its own copy of the values through operator=, which reports a lack of
    // memory by throwing, not through the result returned here.
    stream.rendition().dash_pattern() = dash_pattern;
    return WT_Result::Success;
}
