/*
 * Charges the bytes between two opcode starts to the earlier opcode's kind, and zeroes a kind's
 * counts only when it is first met.
 */
#include "y2d/stream/OpcodeStatistics.h"

WT_Opcode_Statistics::WT_Opcode_Statistics(WT_Stream&)
{
    clear();
}

void WT_Opcode_Statistics::clear()
{
    _previous_position = 0;
    _previous_index = 0;
    for (uint64_t& word : _seen)
        word = 0;
    // The bytes before the first opcode count to kind 0.
    _seen[0] = 1;
    _occurrences[0] = _bytes[0] = 0;
}

void WT_Opcode_Statistics::record(int32_t index, int64_t position)
{
    if (!valid(index))
        return;
    // Kind 7 at 0, then kind 9 at 12, gives kind 7 12 bytes; kind 9 gets its own at the next call.
    _bytes[_previous_index] += uint32_t(position - _previous_position);
    _previous_position = position;
    _previous_index = index;
    uint64_t& word = _seen[index / 64];
    uint64_t bit = uint64_t(1) << (index % 64);
    if (!(word & bit)) {
        word |= bit;
        _occurrences[index] = _bytes[index] = 0;
    }
    ++_occurrences[index];
}
