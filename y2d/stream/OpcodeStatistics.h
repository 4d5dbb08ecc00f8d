#ifndef Y2D_OPCODESTATISTICS_H
#define Y2D_OPCODESTATISTICS_H

#include <cstdint>

class WT_Stream;

// How often each kind of opcode occurs in a stream being read and how many
// bytes the opcodes of each kind take, indexed by the object id of the kind.
class WT_Opcode_Statistics {
public:
    static constexpr int32_t Index_Count = 388;

    explicit WT_Opcode_Statistics(WT_Stream& stream);

    // An opcode of kind index begins at position: the bytes since the
    // previous one are counted to the previous kind.
    void record(int32_t index, int64_t position);

    uint32_t occurrences(int32_t index) const { return valid(index) ? _occurrences[index] : 0; }
    uint32_t bytes(int32_t index) const { return valid(index) ? _bytes[index] : 0; }

private:
    static bool valid(int32_t index) { return index >= 0 && index < Index_Count; }

    int64_t _previous_position = 0;
    int32_t _previous_index = 0;
    uint32_t _occurrences[Index_Count] = {};
    uint32_t _bytes[Index_Count] = {};
};

#endif
