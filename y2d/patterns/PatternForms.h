#ifndef Y2D_PATTERNFORMS_H
#define Y2D_PATTERNFORMS_H

// What the user fill and hatch patterns share on the wire.
#include "y2d/stream/Opcode.h"
#include "y2d/stream/Result.h"

#include <cstdint>
#include <new>

class WT_Stream;

// The 16.16 fixed-point values: the value times 65536, truncated toward
// zero. A hatch value goes through single precision first; one outside the
// signed range is written as the lowest value.
int32_t wt_hatch_fixed(double value);
// A fill scale is unsigned; what lies below or above is held at the ends.
uint32_t wt_scale_fixed(double scale);
inline double wt_from_fixed(double fixed)
{
    return fixed / 65536.0;
}

// The start both pattern operands share: the id, then the end of the
// opcode (an id alone) or the two sizes. In binary, what is left of the
// operand is counted down, and an operand too short is corrupt data; in
// ASCII an id outside -32767 to 32767 is.
class WT_Pattern_Head {
public:
    int16_t id = -1;
    uint16_t first_size = 0;
    uint16_t second_size = 0;
    bool ended = false;

    void start();
    // Resumable; the head is complete when it answers Success.
    WT_Result read(WT_Stream& stream, bool binary, int64_t& remaining);

private:
    int32_t _stage = 0;
};

// Runs a pattern's reader: on a new read, reset empties the object, the
// head starts and the binary operand's length is taken; read then reads
// from the stage reached (1 is the head). Allocation failures are
// answered; the stage is 0 again unless data are awaited.
template <typename Reset, typename Read>
WT_Result wt_read_pattern(const WT_Opcode& opcode, int32_t& stage, WT_Pattern_Head& head, int64_t& remaining,
                          Reset reset, Read read)
{
    bool binary = opcode.type() == WT_Opcode::Extended_Binary;
    if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_Result result = WT_Result::Success;
    if (stage == 0) {
        reset();
        head.start();
        if (binary)
            result = opcode.binary_remainder(remaining);
        stage = 1;
    }
    if (result == WT_Result::Success) {
        try {
            result = read(binary);
        } catch (const std::bad_alloc&) {
            result = WT_Result::Out_Of_Memory;
        } catch (WT_Result thrown) {
            result = thrown;
        }
    }
    if (result != WT_Result::Waiting_For_Data)
        stage = 0;
    return result;
}

// Skips white space, then reads the byte, which must be the one given; a
// parenthesis counts in the stream's depth.
WT_Result wt_read_delimiter(WT_Stream& stream, uint8_t delimiter);
// After white space: ended with the ")" taken when it comes next, else not
// ended with the byte left in the stream.
WT_Result wt_read_end(WT_Stream& stream, bool& ended);

#endif
