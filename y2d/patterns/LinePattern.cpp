/*
 * Reads and writes a line pattern id, either as a count after a single byte or as a name in ASCII.
 * The name table serves both directions: reading accepts either column, writing uses the first, so
 * a pattern read by its second name is written back under its first. The binary form is read in
 * one go, and only the ASCII form keeps progress in _stage. After a read, default_action puts the
 * pattern into the stream's rendition and resets the dash pattern there.
 */
#include "y2d/patterns/LinePattern.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <string>

namespace {

// Each pattern's name and the second name it is also read by.
const char* const kNames[WT_Line_Pattern::Count][2] = {
    {"", ""},
    {"Solid", "----"},
    {"Dashed", "- -"},
    {"Dotted", "...."},
    {"Dash_Dot", "-.-."},
    {"Short_Dash", "- - "},
    {"Medium_Dash", "Medium_Dash"},
    {"Long_Dash", "Long_Dash"},
    {"Short_Dash_X2", "..."},
    {"Medium_Dash_X2", "Medium_Dash_X2"},
    {"Long_Dash_X2", "-- --"},
    {"Medium_Long_Dash", "Medium_Long_Dash"},
    {"Medium_Dash_Short_Dash_Short_Dash", "-..."},
    {"Long_Dash_Short_Dash", "Long_Dash_Short_Dash"},
    {"Long_Dash_Dot_Dot", "-..-.."},
    {"Long_Dash_Dot", "-.."},
    {"Medium_Dash_Dot_Short_Dash_Dot", "center"},
    {"Sparse_Dot", "phantom"},
    {"ISO_Dash", "__ __"},
    {"ISO_Dash_Space", "__    __"},
    {"ISO_Long_Dash_Dot", "____ . ____"},
    {"ISO_Long_Dash_Double_Dot", "____ .. ____"},
    {"ISO_Long_Dash_Triple_Dot", "____ ... ____"},
    {"ISO_Dot", ". . . . . . ."},
    {"ISO_Long_Dash_Short_Dash", "____ __ ____"},
    {"ISO_Long_Dash_Double_Short_Dash", "____ __ __ ____"},
    {"ISO_Dash_Dot", "__ . __"},
    {"ISO_Double_Dash_Dot", "__ __ . __ __"},
    {"ISO_Dash_Double_Dot", "__ . . __ . ."},
    {"ISO_Double_Dash_Double_Dot", "__ __ . . __ __"},
    {"ISO_Dash_Triple_Dot", "__ . . . __ . . ."},
    {"ISO_Double_Dash_Triple_Dot", "__ __ . . . __ __"},
    {"Decorated_Tracks", ""},
    {"Decorated_Wide_Tracks", ""},
    {"Decorated_Circle_Fence", ""},
    {"Decorated_Square_Fence", ""},
};

// A word longer than any name reads as solid too, up to the longest text
// the toolkit reads.
const size_t kMaxName = 65536;

// Walks the table in id order, so the lowest id wins where a text occurs twice. Whole strings are
// compared, blanks included: "- -" is 2, but "- - " with a blank at the end is 5.
int32_t id_of_name(const std::string& name)
{
    for (int32_t id = 0; id < WT_Line_Pattern::Count; ++id)
        if (name == kNames[id][0] || name == kNames[id][1])
            return id;
    return WT_Line_Pattern::Solid;
}

} // namespace

const char* WT_Line_Pattern::name(int32_t pattern_id)
{
    // The range check keeps the index inside the table: 35 is the last valid id, 36 and -1 give
    // null.
    return pattern_id >= 0 && pattern_id < Count ? kNames[pattern_id][0] : nullptr;
}

// ASCII stages: 0 white space, 1 the name, 2 the rest up to ")".
WT_Result WT_Line_Pattern::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte: {
        if (opcode.byte() != 0xCC)
            return WT_Result::Corrupt_Data;
        // Read into a local, so that a failed read or an id out of range leaves _value unchanged.
        int32_t id = 0;
        WT_RETURN_IF_FAILED(stream.read_count(id));
        // Stricter than the ASCII form: an id of 36 fails, while an unknown name becomes solid.
        if (id >= Count)
            return WT_Result::Corrupt_Data;
        _value = id;
        break;
    }
    case WT_Opcode::Extended_ASCII:
        WT_RETURN_IF_FAILED(wt_read_spaced_value(opcode, stream, _stage, [&] {
            // _value changes only once the whole name has been read; a partly read name does not
            // touch it.
            std::string name;
            WT_RETURN_IF_FAILED(stream.read_ascii_token(name, kMaxName));
            _value = id_of_name(name);
            return WT_Result::Success;
        }));
        break;
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Line_Pattern::process(WT_Stream& stream)
{
    return stream.line_pattern_action(*this, stream);
}

WT_Result WT_Line_Pattern::serialize(WT_Stream& stream) const
{
    // Looked up before anything is written, so an invalid id leaves the output as it was, in
    // binary output too.
    const char* pattern_name = name(_value);
    if (!pattern_name)
        return WT_Result::Internal_Error;
    // This and the line style below must be finished before the first byte of the opcode, since
    // both may write opcodes of their own.
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    // The line style shapes every pattern but solid.
    if (_value >= Dashed)
        WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, WT_Attribute_State::Line_Style_Bit));
    // Id 2 goes out as 0xCC and the count 2; id 0 falls through to the name form below.
    if (stream.options().allow_binary_data && _value >= 1) {
        WT_RETURN_IF_FAILED(stream.write_byte(0xCC));
        return stream.write_count(_value);
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(LinePattern "));
    WT_RETURN_IF_FAILED(stream.write_quoted_text(pattern_name, false));
    return stream.write_text(")");
}

WT_Result WT_Line_Pattern::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte: {
        // Passed over whatever the id.
        int32_t id = 0;
        // Read only to move the stream on. The range is not checked, so an id of 200, which
        // materialize refuses, can still be skipped.
        return stream.read_count(id);
    }
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_past_matching_paren(stream);
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
}

WT_Result WT_Line_Pattern::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().line_pattern(), stream);
}

WT_Result WT_Line_Pattern::default_action(WT_Line_Pattern& line_pattern, WT_Stream& stream)
{
    WT_Attribute_State& current = stream.rendition();
    // A default dash pattern has the id -1 and no values. Without this reset the rendition would
    // go on holding a dash pattern that the new line pattern has ended.
    current.dash_pattern() = WT_Dash_Pattern();
    current.line_pattern() = line_pattern;
    return WT_Result::Success;
}
