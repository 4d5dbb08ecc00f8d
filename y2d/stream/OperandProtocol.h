#ifndef Y2D_OPERANDPROTOCOL_H
#define Y2D_OPERANDPROTOCOL_H

// What every object shares when it reads and writes its operand.
#include "y2d/stream/Stream.h"

// Every writer starts here: the drawable held back goes first, then a
// changed block reference and, with it, the changed drawing settings, so
// that both stand in front of what the writer writes.
WT_Result wt_write_attribute_preamble(WT_Stream& stream);

// The opening of an extended binary opcode: "{", the size (which counts
// the code, the operand and the closing "}") and the code.
WT_Result wt_write_binary_opening(WT_Stream& stream, int32_t size, int32_t code);

// Passes over the operand of an extended opcode: ASCII up to the matching
// ")", binary by its size; a single-byte opcode is Wrong_Opcode_Form.
WT_Result wt_skip_extended_operand(const WT_Opcode& opcode, WT_Stream& stream);
// The same for the kinds that have only the ASCII form.
WT_Result wt_skip_ascii_operand(const WT_Opcode& opcode, WT_Stream& stream);

// Reads one byte that must be "(" or ")" (else Corrupt_Data), counting it
// in the stream's parenthesis depth.
WT_Result wt_read_paren(WT_Stream& stream, uint8_t paren);

// Reads the next byte and leaves it in the stream.
WT_Result wt_peek_byte(WT_Stream& stream, uint8_t& byte);

// Reads the "}" that closes an extended binary opcode (else Corrupt_Data).
WT_Result wt_read_closing_brace(WT_Stream& stream);

// Reads the end of an extended operand: "}" in binary, the matching ")" in
// ASCII.
WT_Result wt_read_operand_close(const WT_Opcode& opcode, WT_Stream& stream);

// A stage of an ASCII operand that may end where it stands: the next byte,
// left in the stream, leads on to closing when it is ")", else to next.
WT_Result wt_peek_end(WT_Stream& stream, int32_t& stage, int32_t closing, int32_t next);

// Reads the next option word of a compound opcode: the stage goes on to
// closing at the opcode's ")", else to reading (the option's value).
WT_Result wt_read_option_word(WT_Optioncode& optioncode, WT_Stream& stream, int32_t& stage, int32_t closing,
                              int32_t reading);

// Passes over an option: one whose token begins with "(" up to its ")"; a
// bare word has nothing after it.
WT_Result wt_skip_option(const WT_Optioncode& optioncode, WT_Stream& stream);

// The end of one step of a staged reader: a failure other than waiting for
// data starts the next read over.
inline WT_Result wt_reader_step(WT_Result result, int32_t& stage)
{
    if (result != WT_Result::Success && result != WT_Result::Waiting_For_Data)
        stage = 0;
    return result;
}

// A reader of a fixed run of stages: step reads the part of each stage;
// the stage is kept while data are awaited and is 0 again at the end.
template <typename Step>
WT_Result wt_read_in_stages(int32_t& stage, int32_t stages, Step step)
{
    while (stage < stages) {
        WT_Result result = step(stage);
        if (result != WT_Result::Success)
            return wt_reader_step(result, stage);
        ++stage;
    }
    stage = 0;
    return WT_Result::Success;
}

// A staged ASCII operand whose last stage passes over the rest up to the
// opcode's ")": step reads the part of the stage it stands at and moves the
// stage on, to closing once the parts are read. The stage is 0 again when
// the read completes or fails.
template <typename Step>
WT_Result wt_read_ascii_operand(const WT_Opcode& opcode, WT_Stream& stream, int32_t& stage, int32_t closing, Step step)
{
    for (;;) {
        if (stage == closing) {
            WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), stage));
            stage = 0;
            return WT_Result::Success;
        }
        WT_RETURN_IF_FAILED(wt_reader_step(step(), stage));
    }
}

// An ASCII operand of one word or number: stage 0 white space, stage 1
// the value with read (which stores it only once it is whole), stage 2 the
// rest up to the opcode's ")".
template <typename Read>
WT_Result wt_read_spaced_value(const WT_Opcode& opcode, WT_Stream& stream, int32_t& stage, Read read)
{
    return wt_read_in_stages(stage, 3, [&](int32_t at) {
        if (at == 0)
            return stream.skip_whitespace();
        if (at == 2)
            return opcode.skip_past_matching_paren(stream);
        return read();
    });
}

// The common ASCII operand: a value, then the rest up to the opcode's ")".
// Stage 0 reads the value with read (which stores it only once it is
// whole), stage 1 passes over the rest.
template <typename Read>
WT_Result wt_read_ascii_value(const WT_Opcode& opcode, WT_Stream& stream, int32_t& stage, Read read)
{
    if (stage == 0) {
        WT_RETURN_IF_FAILED(read());
        stage = 1;
    }
    WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), stage));
    stage = 0;
    return WT_Result::Success;
}

#endif
