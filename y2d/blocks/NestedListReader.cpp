/*
 * Reads a nested list's count and its closing, the two steps that need none of the list's
 * callbacks.
 */
#include "y2d/blocks/NestedListReader.h"

#include "y2d/stream/OperandProtocol.h"

WT_Result WT_Nested_List_Reader::read_count(WT_Stream& stream, bool binary)
{
    return binary ? stream.read_int32(_count) : stream.read_ascii_integer(_count);
}

WT_Result WT_Nested_List_Reader::read_end(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_read_operand_close(opcode, stream);
}
