#ifndef TESTS_CODECS_NATIVE_RASTERTRAILERFIXTURE_H
#define TESTS_CODECS_NATIVE_RASTERTRAILERFIXTURE_H

// The 344-byte trailer of IG4 and RLC files, built byte by byte.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace NativeTest {

inline void putLittle(std::string& bytes, size_t at, uint64_t value, int count)
{
    for (int index = 0; index < count; ++index)
        bytes[at + index] = char(value >> (8 * index));
}

// A trailer of the file kind (5 IG4, 2 RLC) with entries {type, records, offset, size};
// a count of 0 or more is written as the entry count in place of the real one.
inline std::string rasterTrailer(int16_t kind, const std::vector<std::array<int32_t, 4>>& entries,
                                 int16_t count = -1)
{
    std::string bytes(344, '\0');
    const char signature[8] = {0x1A, 0x1A, 0x55, 0x64, 0x73, char(0x82), 0x43, 0x4A};
    std::memcpy(&bytes[8], signature, 8);
    putLittle(bytes, 22, count < 0 ? entries.size() : uint16_t(count), 2);
    for (size_t index = 0; index < entries.size() && index < 20; ++index) {
        const size_t at = 24 + 16 * index;
        putLittle(bytes, at, uint32_t(entries[index][0]), 2);
        if (index == 0)
            putLittle(bytes, at + 2, uint32_t(kind), 2);
        putLittle(bytes, at + 6, uint32_t(entries[index][1]), 2);
        putLittle(bytes, at + 8, uint32_t(entries[index][2]), 4);
        putLittle(bytes, at + 12, uint32_t(entries[index][3]), 4);
    }
    return bytes;
}

} // namespace NativeTest

#endif
