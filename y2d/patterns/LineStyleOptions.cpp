/*
 * Reads and writes the value of a line style option in ASCII, with one template for the nine
 * kinds. What differs between kinds is left to overloads of read_value, write_value,
 * value_writable and word_for, picked by the kind tag or by the value's type. A read goes through
 * materialize, which keeps its stage in the option so that it can go on when more data arrive; a
 * write goes through serialize, which checks the value before the first byte goes out.
 */
#include "y2d/patterns/LineStyleOptions.h"

#include "y2d/patterns/FillPattern.h"
#include "y2d/patterns/UserFillPattern.h"
#include "y2d/stream/OperandProtocol.h"
#include "y2d/stream/Values.h"

#include <cmath>
#include <string>
#include <type_traits>

namespace {

// The index of a word is the value stored, so the order must stay that of
// WT_Line_Style::Join_Style, and that of kCapWords the order of Cap_Style; "round" is 2 in both.
const char* const kJoinWords[4] = {"miter", "bevel", "round", "diamond"};
const char* const kCapWords[4] = {"butt", "square", "round", "diamond"};

// No word of the options is longer; a longer one matches nothing anyway.
const size_t kMaxWord = 16;

// The plain overload for joins is preferred to this template, which leaves the cap words to the
// four cap kinds.
template <typename Kind>
const char* const* words_of(Kind)
{
    return kCapWords;
}

const char* const* words_of(WT_Line_Join_Kind)
{
    return kJoinWords;
}

// Serves joins and caps, as int32_t& binds to no other value type used here. The match is exact,
// case included: "bevel" gives a join 1, while "Bevel" or the cap word "butt" is corrupt data for
// it.
template <typename Kind>
WT_Result read_value(Kind kind, WT_Stream& stream, int32_t& value)
{
    std::string word;
    WT_RETURN_IF_FAILED(stream.read_ascii_token(word, kMaxWord));
    const char* const* words = words_of(kind);
    for (int32_t i = 0; i < 4; ++i) {
        if (word == words[i]) {
            value = i;
            return WT_Result::Success;
        }
    }
    return WT_Result::Corrupt_Data;
}

WT_Result read_value(WT_Adapt_Patterns_Kind, WT_Stream& stream, bool& value)
{
    std::string word;
    WT_RETURN_IF_FAILED(stream.read_ascii_token(word, kMaxWord));
    if (word == "true" || word == "TRUE" || word == "1")
        value = true;
    else if (word == "false" || word == "FALSE" || word == "0")
        value = false;
    else
        return WT_Result::Corrupt_Data;
    return WT_Result::Success;
}

WT_Result read_value(WT_Pattern_Scale_Kind, WT_Stream& stream, double& value)
{
    return stream.read_ascii_double(value);
}

template <typename Kind>
WT_Result read_value(Kind, WT_Stream& stream, uint16_t& value)
{
    return stream.read_ascii_uint16(value);
}

// The value indexes the table unchecked, so serialize has to ask writable() first.
template <typename Kind>
WT_Result write_value(Kind kind, WT_Stream& stream, int32_t value)
{
    return stream.write_text(words_of(kind)[value]);
}

WT_Result write_value(WT_Adapt_Patterns_Kind, WT_Stream& stream, bool value)
{
    return stream.write_text(value ? "true" : "false");
}

WT_Result write_value(WT_Pattern_Scale_Kind, WT_Stream& stream, double value)
{
    return stream.write_ascii_double(value);
}

template <typename Kind>
WT_Result write_value(Kind, WT_Stream& stream, uint16_t value)
{
    return stream.write_ascii_integer(value);
}

bool value_writable(const bool&)
{
    return true;
}

bool value_writable(const uint16_t&)
{
    return true;
}

bool value_writable(const int32_t& word_index)
{
    return word_index >= 0 && word_index <= 3;
}

bool value_writable(const double& value)
{
    return wt_decimal_writable(value);
}

template <typename Kind>
const char* word_for(Kind, const WT_Object&)
{
    return Kind::Word_Token;
}

// The owner decides the word: a scale held by either fill pattern goes out as "(FillPatternScale",
// one held by a line style as "(LinePatternScale".
const char* word_for(WT_Pattern_Scale_Kind, const WT_Object& owner)
{
    int32_t id = owner.object_id();
    return id == WT_Fill_Pattern::Object_Id || id == WT_User_Fill_Pattern::Object_Id ? WT_Fill_Pattern_Scale_Word
                                                                                      : WT_Pattern_Scale_Kind::Word_Token;
}

} // namespace

// Stages: 0 white space, 1 the value, 2 the rest up to the option's ")".
template <typename Kind>
WT_Result WT_Line_Style_Option<Kind>::materialize(WT_Object&, WT_Optioncode& optioncode, WT_Stream& stream)
{
    if (optioncode.type() != WT_Opcode::Extended_ASCII)
        return std::is_same<Kind, WT_Adapt_Patterns_Kind>::value ? WT_Result::Corrupt_Data
                                                                 : WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_spaced_value(optioncode, stream, _stage, [&] {
        // Stored only once it is whole and known.
        Value value = _value;
        WT_RETURN_IF_FAILED(read_value(Kind(), stream, value));
        _value = value;
        return WT_Result::Success;
    }));
    // The new value is stored before the rest up to ")" is read, so only this flag tells that the
    // whole option has been taken.
    this->set_materialized(true);
    return WT_Result::Success;
}

template <typename Kind>
bool WT_Line_Style_Option<Kind>::writable() const
{
    return value_writable(_value);
}

template <typename Kind>
WT_Result WT_Line_Style_Option<Kind>::serialize(const WT_Object& owner, WT_Stream& stream) const
{
    if (!writable())
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text(word_for(Kind(), owner)));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(write_value(Kind(), stream, _value));
    return stream.write_text(")");
}

// The member bodies are visible only here, so a new kind needs its line in this list as well as
// the extern one in the header.
template class WT_Line_Style_Option<WT_Adapt_Patterns_Kind>;
template class WT_Line_Style_Option<WT_Pattern_Scale_Kind>;
template class WT_Line_Style_Option<WT_Line_Join_Kind>;
template class WT_Line_Style_Option<WT_Dash_Start_Cap_Kind>;
template class WT_Line_Style_Option<WT_Dash_End_Cap_Kind>;
template class WT_Line_Style_Option<WT_Line_Start_Cap_Kind>;
template class WT_Line_Style_Option<WT_Line_End_Cap_Kind>;
template class WT_Line_Style_Option<WT_Miter_Angle_Kind>;
template class WT_Line_Style_Option<WT_Miter_Length_Kind>;
