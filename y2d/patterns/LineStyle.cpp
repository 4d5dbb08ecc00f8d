/*
 * Reads and writes a line style as a set of options, each with its own bit in _options_set.
 * Reading fills just the options named in the opcode, and default_action merges those into the
 * rendition's line style. Writing goes the other way: serialize puts out the options that are set
 * and differ from the rendition, then records them there. The rendition is thus the shared record
 * of the options in force, and _stage, _option_id and _optioncode hold the progress of a read.
 */
#include "y2d/patterns/LineStyle.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <type_traits>

namespace {

// The order is binding: a word's index plus one is its option id, and materialize uses the id less
// one as the index into _options. The miter angle word at index 7 gets the id 8 and leads to
// std::get<7>.
const char* const kOptionWords[9] = {
    WT_Adapt_Patterns_Kind::Word_Token, WT_Pattern_Scale_Kind::Word_Token,   WT_Line_Join_Kind::Word_Token,
    WT_Dash_Start_Cap_Kind::Word_Token, WT_Dash_End_Cap_Kind::Word_Token,    WT_Line_Start_Cap_Kind::Word_Token,
    WT_Line_End_Cap_Kind::Word_Token,   WT_Miter_Angle_Kind::Word_Token,     WT_Miter_Length_Kind::Word_Token,
};

// Reading stages: 0 white space, 2 an empty style, 3 the next option word,
// 4 an option's value, 14 the closing ")".
enum Stage : int32_t {
    Start = 0,
    Peek = 2,
    Next_Option = 3,
    Reading_Option = 4,
    Closing = 14,
};

// The options whose writing may bring a changed block reference first.
const uint16_t kPatternOptions = WT_Adapt_Patterns_Kind::Option_Bit | WT_Pattern_Scale_Kind::Option_Bit;

} // namespace

int32_t WT_Line_Style_Optioncode::option_id_from_token() const
{
    for (int32_t i = 0; i < 9; ++i)
        if (token_is(kOptionWords[i]))
            return i + 1;
    // No error: materialize passes over an option with the id 0.
    return 0;
}

// The fields that track a read are left out, so the copy begins with their defaults.
WT_Line_Style::WT_Line_Style(const WT_Line_Style& other)
    : WT_Attribute(other), _options(other._options), _options_set(other._options_set)
{
}

WT_Line_Style& WT_Line_Style::operator=(const WT_Line_Style& other)
{
    WT_Attribute::operator=(other);
    _options = other._options;
    _options_set = other._options_set;
    // -1 stands for no option in hand; 0 cannot, as it already means an unknown word.
    _option_id = -1;
    _stage = Start;
    return *this;
}

WT_Result WT_Line_Style::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_ascii_operand(opcode, stream, _stage, Closing, [&] {
        WT_Result result = WT_Result::Success;
        switch (_stage) {
        case Start:
            // What is read is the opcode's options alone.
            _options = Options();
            _options_set = 0;
            result = stream.skip_whitespace();
            if (result == WT_Result::Success)
                _stage = Peek;
            break;
        case Peek:
            result = wt_peek_end(stream, _stage, Closing, Next_Option);
            break;
        case Next_Option:
            // Forgets the previous option, so that the Reading_Option step takes the id of the
            // word read here.
            _option_id = -1;
            result = wt_read_option_word(_optioncode, stream, _stage, Closing, Reading_Option);
            break;
        case Reading_Option:
            // Fetched once per option and then kept, so that a repeated call goes on with the same
            // option.
            if (_option_id == -1)
                _option_id = _optioncode.option_id();
            if (_option_id == 0) {
                // An option of a later version is passed over.
                result = wt_skip_option(_optioncode, stream);
            } else if (_option_id >= 1 && _option_id <= int32_t(Option_Count)) {
                // std::get needs an index known at compile time, so every index is visited and all
                // but the matching one return at once. Id 3 is handled at I = 2, the line join.
                for_each_option([&](auto index) {
                    constexpr size_t I = decltype(index)::value;
                    if (int32_t(I) + 1 != _option_id)
                        return;
                    auto& option = std::get<I>(_options);
                    // decltype gives a reference type here, and a static member can be named only
                    // through the class itself.
                    _options_set |= std::remove_reference_t<decltype(option)>::Option_Bit;
                    result = option.materialize(*this, _optioncode, stream);
                });
            } else {
                result = WT_Result::Internal_Error;
            }
            // After a failure the stage stays at Reading_Option, and the next call takes up the
            // same option again.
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

WT_Result WT_Line_Style::process(WT_Stream& stream)
{
    return stream.line_style_action(*this, stream);
}

WT_Result WT_Line_Style::serialize(WT_Stream& stream) const
{
    // Comes before the comparison and the writing, so that what is still pending goes out ahead of
    // the new style.
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    WT_Line_Style& current = stream.rendition().line_style();
    uint16_t due = 0;
    bool valid = true;
    // The first pass writes nothing: it collects the changed options in due and checks that they
    // can be written.
    for_each_option([&](auto index) {
        constexpr size_t I = decltype(index)::value;
        const auto& mine = std::get<I>(_options);
        uint16_t bit = std::remove_reference_t<decltype(mine)>::Option_Bit;
        // An option that was never set stays out, even when its default differs from the
        // rendition.
        if (!(_options_set & bit))
            return;
        current._options_set |= bit;
        if (mine != std::get<I>(current._options)) {
            due |= bit;
            // Only changed options count here; a value that cannot be written but equals the
            // current one does not stop the others.
            valid = valid && mine.writable();
        }
    });
    // If scale and join are set and only the join has changed, just the join is written. With
    // nothing changed, no empty opcode appears.
    if (due == 0)
        return WT_Result::Success;
    if (!valid)
        return WT_Result::Internal_Error;
    // A changed block reference goes in front of the opcode, never inside it.
    if (due & kPatternOptions)
        WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    // Has no blank at the end because each option below brings its own in front.
    WT_RETURN_IF_FAILED(stream.write_text("(LineStyle"));
    WT_Result result = WT_Result::Success;
    for_each_option([&](auto index) {
        constexpr size_t I = decltype(index)::value;
        const auto& mine = std::get<I>(_options);
        // The visit cannot be broken off, so after a failure the remaining options return here
        // without writing.
        if (result != WT_Result::Success || !(due & std::remove_reference_t<decltype(mine)>::Option_Bit))
            return;
        result = stream.write_text(" ");
        if (result == WT_Result::Success)
            result = mine.serialize(*this, stream);
        // Recorded one by one: if a later option fails, the rendition has taken over only the
        // values that were written before it.
        if (result == WT_Result::Success)
            std::get<I>(current._options) = mine;
    });
    WT_RETURN_IF_FAILED(result);
    return stream.write_text(")");
}

WT_Result WT_Line_Style::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_Line_Style::sync(WT_Stream& stream) const
{
    return wt_sync_when_changed(*this, stream.rendition().line_style(), stream);
}

bool WT_Line_Style::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Line_Style& style = static_cast<const WT_Line_Style&>(other);
    // The whole tuple is compared, including options whose bits are not set.
    return style._options_set == _options_set && style._options == _options;
}

WT_Result WT_Line_Style::default_action(WT_Line_Style& line_style, WT_Stream& stream)
{
    WT_Line_Style& current = stream.rendition().line_style();
    // Bits are added, not replaced: a style that sets only the scale leaves a join already in
    // force marked as set.
    current._options_set |= line_style._options_set;
    for_each_option([&](auto index) {
        constexpr size_t I = decltype(index)::value;
        const auto& read = std::get<I>(line_style._options);
        // Options not named in the opcode hold defaults after a read; copying them too would wipe
        // out values set earlier.
        if (line_style._options_set & std::remove_reference_t<decltype(read)>::Option_Bit)
            std::get<I>(current._options) = read;
    });
    return WT_Result::Success;
}
