#ifndef PIXLORE_BITRUN_H
#define PIXLORE_BITRUN_H

namespace Pixlore {

// Runs of bits in a row: bit x lies in byte x >> 3 under the mask 0x80 >> (x & 7).

// Sets (value non-zero) or clears count bits of the row from bit firstBit.
void setBitRun(void* row, int value, int firstBit, int count);

} // namespace Pixlore

#endif
