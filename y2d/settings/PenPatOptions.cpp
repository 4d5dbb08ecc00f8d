/*
 * Reads, writes and compares four on/off flags kept as one byte each. Reading runs as a small
 * state machine whose position lives in the object, so a call that stops early can be followed by
 * one that goes on from the same flag. Writing fills the digits into a fixed text, and the default
 * action copies the flags into the stream's rendition, which is also what sync compares against.
 */
#include "y2d/settings/PenPatOptions.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <cstring>

WT_PenPat_Options::WT_PenPat_Options(bool first, bool second, bool third, bool fourth)
{
    set_option(0, first);
    set_option(1, second);
    set_option(2, third);
    set_option(3, fourth);
}

// Stages: 0 white space, 1 to 4 the four flags, 5 the rest up to ")", 6 done.
WT_Result WT_PenPat_Options::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    // Each pass handles one stage; stage n from 1 to 4 fills flag n - 1, so "1 0 1 1" sets flags
    // 0, 2 and 3.
    for (;;) {
        WT_Result result = WT_Result::Success;
        if (_stage == 0) {
            result = stream.skip_whitespace();
        } else if (_stage <= 4) {
            int32_t value = 0;
            result = stream.read_ascii_integer(value);
            if (result == WT_Result::Success)
                set_option(_stage - 1, value != 0);
        } else if (_stage == 5) {
            result = opcode.skip_past_matching_paren(stream);
        } else {
            return WT_Result::Internal_Error;
        }
        if (result != WT_Result::Success)
            return wt_reader_step(result, _stage);
        // The stage advances only after a success, so a flag that failed to read is not skipped.
        if (++_stage == 6) {
            set_materialized(true);
            return WT_Result::Success;
        }
    }
}

WT_Result WT_PenPat_Options::process(WT_Stream& stream)
{
    return stream.penpat_options_action(*this, stream);
}

WT_Result WT_PenPat_Options::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    // The first digit stands at index 16 and the others two apart, so flag 3 lands at 22; changing
    // this text means changing that offset.
    char text[] = "(PenPat_Options 0 0 0 0 )";
    for (int i = 0; i < 4; ++i)
        text[16 + 2 * i] = option(i) ? '1' : '0';
    return stream.write_text(text);
}

WT_Result WT_PenPat_Options::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_PenPat_Options::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().drawing_settings().penpat_options(), stream);
}

bool WT_PenPat_Options::operator==(const WT_Attribute& other) const
{
    // The id check must come first, as it makes the cast valid. Comparing bytes works because
    // set_option stores nothing but 0 or 0xFF.
    return other.object_id() == Object_Id &&
           std::memcmp(static_cast<const WT_PenPat_Options&>(other)._options, _options, sizeof _options) == 0;
}

WT_Result WT_PenPat_Options::default_action(WT_PenPat_Options& options, WT_Stream& stream)
{
    stream.rendition().drawing_settings().penpat_options() = options;
    return WT_Result::Success;
}
