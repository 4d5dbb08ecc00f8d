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
    // Back to no opcodes, from position 0.
    void clear();

    uint32_t occurrences(int32_t index) const { return seen(index) ? _occurrences[index] : 0; }
    uint32_t bytes(int32_t index) const { return seen(index) ? _bytes[index] : 0; }

private:
    static bool valid(int32_t index) { return index >= 0 && index < Index_Count; }
    bool seen(int32_t index) const { return valid(index) && (_seen[index / 64] >> (index % 64) & 1) != 0; }

    int64_t _previous_position = 0;
    int32_t _previous_index = 0;
    // The kinds whose counts below are set; a stream meets few of them, so
    // only those are cleared, when first met.
    uint64_t _seen[(Index_Count + 63) / 64] = {};
    uint32_t _occurrences[Index_Count];
    uint32_t _bytes[Index_Count];
};

#endif
