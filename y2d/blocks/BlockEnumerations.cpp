/*
 * Reads and writes the block values that are one choice out of a short list, as a 16-bit number in
 * binary and as a padded name in ASCII. The base class does the work and asks each kind for its
 * table through names() and for its handling of unknown entries through two virtual answers. The
 * macro at the end supplies process and names() for each kind.
 */
#include "y2d/blocks/BlockEnumerations.h"

#include "y2d/stream/OperandProtocol.h"

#include <cstring>
#include <string>

namespace {

// The names of one table have equal width, 9 characters here, and the padding takes part in the
// comparison when a name is read.
const WT_Block_Value_Name WT_Block_Meaning_names[] = {
    {1, "None     "},  {2, "Seal     "},     {4, "Stamp    "},     {8, "Label    "},
    {16, "Redline  "}, {32, "Reserved1"}, {64, "Reserved2"},
};
const WT_Block_Value_Name WT_Encryption_names[] = {
    {1, "None     "}, {2, "Reserved1"}, {4, "Reserved2"}, {8, "Reserved3"},
};
const WT_Block_Value_Name WT_Orientation_names[] = {
    {1, "Always_In_Sync  "}, {2, "Always_Different"}, {4, "Decoupled       "},
};
const WT_Block_Value_Name WT_Alignment_names[] = {
    {1, "Align_Center      "},     {2, "Align_Title_Block "},   {4, "Align_Top         "},
    {8, "Align_Bottom      "},     {16, "Align_Left        "},  {32, "Align_Right       "},
    {64, "Align_Top_Left    "},    {128, "Align_Top_Right   "}, {256, "Align_Bottom_Left "},
    {512, "Align_Bottom_Right"}, {1024, "Align_None        "},
};

// Taking the array by reference lets the compiler supply the count, 7 for the meanings and 11 for
// the alignments, so no number has to be kept in step with a table.
template <size_t N>
const WT_Block_Value_Name* table(const WT_Block_Value_Name (&names)[N], size_t& count)
{
    count = N;
    return names;
}

// Stages: 0 the value (a name in ASCII), 1 the end: ")" or "}".
enum Stage : int32_t { Value = 0, End = 1, Stages = 2 };

} // namespace

// _stage is not assigned: how far a read has come belongs to the object that is reading.
WT_Block_Enumeration& WT_Block_Enumeration::operator=(const WT_Block_Enumeration& other)
{
    WT_Block_Property::operator=(other);
    _value = other._value;
    return *this;
}

const char* WT_Block_Enumeration::name_of(int32_t value) const
{
    size_t count = 0;
    const WT_Block_Value_Name* table = names(count);
    for (size_t i = 0; i < count; ++i)
        if (table[i].value == value)
            return table[i].name;
    return nullptr;
}

bool WT_Block_Enumeration::same_value(const WT_Block_Property& other) const
{
    // The id comes first because the cast is valid only for the same kind.
    return other.object_id() == object_id() && static_cast<const WT_Block_Enumeration&>(other)._value == _value;
}

WT_Result WT_Block_Enumeration::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool binary = opcode.type() == WT_Opcode::Extended_Binary;
    if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_in_stages(_stage, Stages, [&](int32_t stage) {
        if (stage == End)
            return wt_read_operand_close(opcode, stream);
        if (binary) {
            uint16_t value = 0;
            WT_RETURN_IF_FAILED(stream.read_int16(value));
            // A number the table lacks is refused in binary, even for a kind that passes over an
            // unknown name.
            if (!known(value))
                return WT_Result::Internal_Error;
            _value = value;
            return WT_Result::Success;
        }
        std::string name;
        WT_RETURN_IF_FAILED(stream.read_ascii_token(name, 40));
        size_t count = 0;
        const WT_Block_Value_Name* table = names(count);
        // Whole names only: a name without its padding is another name.
        for (size_t i = 0; i < count; ++i) {
            if (name == table[i].name) {
                _value = table[i].value;
                return WT_Result::Success;
            }
        }
        // Where the kind keeps its value, _value stays as it was and reading goes on to the close.
        // Of the four kinds only the block meaning does so.
        return keeps_value_for_unknown_name() ? WT_Result::Success : WT_Result::Internal_Error;
    }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Block_Enumeration::write_form(WT_Stream& stream) const
{
    if (stream.options().allow_binary_data) {
        // The binary form holds 16 bits: a larger value would read back
        // as another one.
        if (_value < 0 || _value > 0xFFFF)
            return WT_Result::Internal_Error;
        // Low byte first: 1024, the default alignment, is 0x0400 and goes out as 00 04.
        uint8_t payload[2] = {uint8_t(_value), uint8_t(_value >> 8)};
        return write_binary(stream, payload);
    }
    const char* name = name_of(_value);
    // Checked before the opcode is begun, so that a refusal leaves no
    // opcode open.
    if (!name && refuses_unnamed_value())
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(begin_ascii(stream));
    if (name)
        WT_RETURN_IF_FAILED(stream.write_quoted_text(name, true));
    return stream.write_text(")");
}

// The table is found by pasting _names to the class name, so a new kind needs an array of exactly
// that name above.
#define WT_DEFINE_BLOCK_ENUMERATION(Kind, Id, Code, Token, action, Default, Keeps, Refuses) \
    WT_Result Kind::process(WT_Stream& stream) { return stream.action(*this, stream); }    \
    const WT_Block_Value_Name* Kind::names(size_t& count) const { return table(Kind##_names, count); }
WT_BLOCK_ENUMERATIONS(WT_DEFINE_BLOCK_ENUMERATION)
#undef WT_DEFINE_BLOCK_ENUMERATION
