/*
 * Turns lists of numbers into byte strings, zeros included, for comparison with written streams.
 */
#ifndef KVX_TESTS_Y2D_BYTESTRINGS_H
#define KVX_TESTS_Y2D_BYTESTRINGS_H

// Expected stream bytes, spelt as numbers.
#include <cstdint>
#include <initializer_list>
#include <string>

inline std::string y2dBytes(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values)
        text += char(value);
    return text;
}

// Little-endian int32 values.
inline std::string y2dInt32s(std::initializer_list<int32_t> values)
{
    std::string text;
    // Lowest byte first: 258 gives 02 01 00 00, and -1 gives four FF.
    for (int32_t value : values)
        for (int shift = 0; shift < 32; shift += 8)
            text += char(uint32_t(value) >> shift);
    return text;
}

#endif
