#include "y2d/stream/OpcodeStatistics.h"

WT_Opcode_Statistics::WT_Opcode_Statistics(WT_Stream&) {}

void WT_Opcode_Statistics::record(int32_t index, int64_t position)
{
    if (!valid(index))
        return;
    _bytes[_previous_index] += uint32_t(position - _previous_position);
    _previous_position = position;
    _previous_index = index;
    ++_occurrences[index];
}
