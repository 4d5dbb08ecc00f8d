/*
 * Reads, writes and compares a named fill pattern with an optional scale. Reading steps through
 * white space, the name and a run of options in parentheses, with its progress in _stage and the
 * option word in _optioncode. _options_set records whether a scale was given, and serialize leaves
 * the scale out when it was not or when the rendition already has the same one. Both serialize and
 * default_action replace the rendition's fill pattern, so later comparisons are made against the
 * pattern last written or read.
 */
#include "y2d/patterns/FillPattern.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <string>

namespace {

const char* const kNames[WT_Fill_Pattern::Count] = {
    "",           "Solid",       "Checkerboard", "Crosshatch",    "Diamonds",     "Horizontal Bars",
    "Slant Left", "Slant Right", "Square Dots",  "Vertical Bars", "User Defined",
};

// A word longer than any name reads as solid too.
const size_t kMaxName = 65536;

// Reading stages: 0 white space, 1 the name, 2 options or none, 3 the next
// option word, 4 an option's value, 6 the closing ")".
enum Stage : int32_t {
    Start = 0,
    Name = 1,
    Peek = 2,
    Next_Option = 3,
    Reading_Option = 4,
    Closing = 6,
};

} // namespace

// The Reading_Option step of materialize accepts just the 1, so another option needs a number here
// and a branch there.
int32_t WT_Fill_Pattern_Optioncode::option_id_from_token() const
{
    return token_is(WT_Fill_Pattern_Scale_Word) ? 1 : 0;
}

// _optioncode and _stage are left out and start afresh in the copy.
WT_Fill_Pattern::WT_Fill_Pattern(const WT_Fill_Pattern& other)
    : WT_Attribute(other), _pattern_id(other._pattern_id), _scale(other._scale), _options_set(other._options_set)
{
}

WT_Fill_Pattern& WT_Fill_Pattern::operator=(const WT_Fill_Pattern& other)
{
    WT_Attribute::operator=(other);
    _pattern_id = other._pattern_id;
    _scale = other._scale;
    _options_set = other._options_set;
    _stage = Start;
    return *this;
}

const char* WT_Fill_Pattern::name(int32_t pattern_id)
{
    // The range is checked before the table is touched: 10 is the last valid index, while -1 and
    // 11 give null, which serialize turns into an error.
    return pattern_id >= 0 && pattern_id < Count ? kNames[pattern_id] : nullptr;
}

void WT_Fill_Pattern::set_scale(double scale)
{
    _scale.set(scale);
    // Without the bit serialize would leave the scale out, whatever its value.
    _options_set |= Scale_Bit;
}

WT_Result WT_Fill_Pattern::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_ascii_operand(opcode, stream, _stage, Closing, [&] {
        WT_Result result = WT_Result::Success;
        switch (_stage) {
        case Start:
            // What is read is the opcode's scale alone.
            _scale = WT_Line_Style_Pattern_Scale();
            _options_set = 0;
            result = stream.skip_whitespace();
            if (result == WT_Result::Success)
                _stage = Name;
            break;
        case Name: {
            std::string name;
            result = stream.read_ascii_token(name, kMaxName);
            if (result != WT_Result::Success)
                break;
            // Set before the search, so that a name without a match stays solid and is no error.
            _pattern_id = Solid;
            for (int32_t id = 0; id < Count; ++id) {
                // The comparison is exact: "Diamonds" stops at 4, while "diamonds" matches nothing
                // and ends as 1.
                if (name == kNames[id]) {
                    _pattern_id = id;
                    break;
                }
            }
            _stage = Peek;
            break;
        }
        case Peek:
            // Takes both possible successors: Closing for a pattern that ends after its name,
            // Next_Option when more follows.
            result = wt_peek_end(stream, _stage, Closing, Next_Option);
            break;
        case Next_Option:
            result = wt_read_option_word(_optioncode, stream, _stage, Closing, Reading_Option);
            break;
        case Reading_Option:
            // An unknown option word has the id 0 and ends the read here, whereas WT_Line_Style
            // passes over such options.
            if (_optioncode.option_id() != 1) {
                result = WT_Result::Internal_Error;
                break;
            }
            // Marked before the value is complete; when the step is repeated, the bit is set again
            // without effect.
            _options_set |= Scale_Bit;
            result = _scale.materialize(*this, _optioncode, stream);
            // Goes back for another option word, not to Closing, so a second scale would be read
            // over the first.
            if (result == WT_Result::Success)
                _stage = Next_Option;
            break;
        default:
            result = WT_Result::Internal_Error;
            break;
        }
        return result;
    }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Fill_Pattern::process(WT_Stream& stream)
{
    return stream.fill_pattern_action(*this, stream);
}

WT_Result WT_Fill_Pattern::serialize(WT_Stream& stream) const
{
    const char* pattern_name = name(_pattern_id);
    if (!pattern_name)
        return WT_Result::Internal_Error;
    // This check and the one on the name stand before the first write, so a pattern that cannot be
    // written leaves no half-finished opcode behind.
    if ((_options_set & Scale_Bit) && !_scale.writable())
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    // A reference, so the changes below reach the stream's rendition itself.
    WT_Fill_Pattern& current = stream.rendition().fill_pattern();
    bool write_scale = false;
    if (_options_set & Scale_Bit) {
        current._options_set |= Scale_Bit;
        // With a current scale of 2 and a scale of 2 here, only the name is written; with 3 here,
        // the scale option follows the name.
        write_scale = current._scale != _scale;
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(FillPattern "));
    WT_RETURN_IF_FAILED(stream.write_quoted_text(pattern_name, false));
    if (write_scale) {
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(_scale.serialize(*this, stream));
    }
    // Must come after the comparison above, which needs the old scale.
    current = *this;
    return stream.write_text(")");
}

WT_Result WT_Fill_Pattern::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_Fill_Pattern::sync(WT_Stream& stream) const
{
    return wt_sync_when_changed(*this, stream.rendition().fill_pattern(), stream);
}

bool WT_Fill_Pattern::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Fill_Pattern& pattern = static_cast<const WT_Fill_Pattern&>(other);
    // A scale set explicitly to its default still differs from one never set, because the bits are
    // compared too.
    return pattern._options_set == _options_set && pattern._scale == _scale && pattern._pattern_id == _pattern_id;
}

WT_Result WT_Fill_Pattern::default_action(WT_Fill_Pattern& fill_pattern, WT_Stream& stream)
{
    stream.rendition().fill_pattern() = fill_pattern;
    return WT_Result::Success;
}
