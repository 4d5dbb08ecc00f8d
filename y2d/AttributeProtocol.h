#ifndef Y2D_ATTRIBUTEPROTOCOL_H
#define Y2D_ATTRIBUTEPROTOCOL_H

// What the attribute classes share when they are read, written and synced.
#include "y2d/Stream.h"

// Every attribute writer starts here: the drawable held back goes first,
// then a changed block reference and, with it, the changed drawing
// settings, so that both stand in front of the attribute.
WT_Result wt_write_attribute_preamble(WT_Stream& stream);

// The sync of an attribute: nothing when the current rendition holds an
// equal value; otherwise the value becomes the current one and is written.
template <typename Kind>
WT_Result wt_sync_attribute(const Kind& desired, Kind& current, WT_Stream& stream)
{
    if (desired == current)
        return WT_Result::Success;
    current = desired;
    return desired.serialize(stream);
}

// Passes over the operand of an extended opcode: ASCII up to the matching
// ")", binary by its size; a single-byte opcode is Wrong_Opcode_Form.
WT_Result wt_skip_extended_operand(const WT_Opcode& opcode, WT_Stream& stream);

// Reads the ")" that closes an ASCII opcode or option right after its
// operand, keeping the stream's parenthesis depth.
WT_Result wt_read_closing_paren(WT_Stream& stream);

#endif
