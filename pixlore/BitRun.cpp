/*
 * Changes a run of bits in three steps: a mask for the partial first byte, memset for the whole
 * bytes, and a mask for what is left. applyMask keeps the neighbouring bits of a shared byte as
 * they were.
 */
#include "pixlore/BitRun.h"

#include <cstring>

namespace Pixlore {

namespace {

void applyMask(unsigned char& byte, unsigned mask, bool set)
{
    if (set)
        byte = static_cast<unsigned char>(byte | mask);
    else
        byte = static_cast<unsigned char>(byte & ~mask);
}

} // namespace

void setBitRun(void* row, int value, int firstBit, int count)
{
    if (count <= 0 || firstBit < 0)
        return;
    unsigned char* bytes = static_cast<unsigned char*>(row) + (firstBit >> 3);
    int offset = firstBit & 7;
    bool set = value != 0;
    if (count <= 8 - offset) {
        // The run ends inside its first byte: firstBit 2 and count 3 give 0xFF >> 5 = 0x07,
        // shifted left by 3 to 0x38, which is bits 2 to 4.
        applyMask(*bytes, (0xFFu >> (8 - count)) << (8 - offset - count), set);
        return;
    }
    applyMask(*bytes++, 0xFFu >> offset, set);
    int whole = (count - (8 - offset)) >> 3;
    std::memset(bytes, set ? 0xFF : 0x00, static_cast<size_t>(whole));
    bytes += whole;
    // Added as unsigned, so a large firstBit plus count cannot overflow int. A rest of 0 leaves
    // the byte after the run untouched.
    int rest = static_cast<int>((static_cast<unsigned>(firstBit) + static_cast<unsigned>(count)) & 7u);
    if (rest > 0)
        applyMask(*bytes, (0xFFu << (8 - rest)) & 0xFFu, set);
}

} // namespace Pixlore
