#ifndef Y2D_MARKERFORMS_H
#define Y2D_MARKERFORMS_H

// The forms that the marker attributes share with the macro attributes
// that took their opcodes over from stream version 6.01.
#include "y2d/stream/Opcode.h"
#include "y2d/stream/Result.h"

#include <cstdint>

class WT_Stream;

// Marker size and macro scale: 's' and an int32 in binary output, "S " and
// the decimal value in ASCII.
WT_Result wt_write_scale_form(WT_Stream& stream, int32_t value);
// 's' or 'S'; any other form is Wrong_Opcode_Form. The value is stored
// only once it is read whole.
WT_Result wt_read_scale_form(const WT_Opcode& opcode, WT_Stream& stream, int32_t& value);

// Marker glyph and macro index: "G " and the decimal value in every output,
// on a continuation line in ASCII.
WT_Result wt_write_glyph_form(WT_Stream& stream, int32_t value);
WT_Result wt_read_glyph_form(const WT_Opcode& opcode, WT_Stream& stream, int32_t& value);

// The marker pair belongs to targets up to 6.00, the macro pair to later ones.
inline bool wt_writes_macros(int32_t target_version)
{
    return target_version > 600;
}

#endif
