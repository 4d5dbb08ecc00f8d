#ifndef PIXLORE_RUNTIME_BITRUN_H
#define PIXLORE_RUNTIME_BITRUN_H

#include <cstdint>

namespace Pixlore {

// Runs of bits in a row: bit x lies in byte x >> 3 under the mask 0x80 >> (x & 7).
// Bit indices are absolute, counted from the first bit of the row handed over.

// A position in a row of bits: a byte and a bit offset 0 to 7 in it.
struct BitCursor {
    BitCursor(const void* row, int64_t bitIndex)
        : byte(static_cast<const uint8_t*>(row) + (bitIndex >> 3)), bit(static_cast<int>(bitIndex & 7))
    {
    }

    const uint8_t* byte;
    int bit;
};

// The length, at most maxCount, of the run of equal bits that starts at the
// cursor; value receives the run's bit and the cursor moves just past the run.
// Whole words and bytes of equal bits are passed without looking at single
// bits. Reads nothing beyond the maxCount bits from the cursor.
int scanBitRun(BitCursor& cursor, int maxCount, int& value);

// Sets (value non-zero) or clears count bits of the row from bit firstBit.
void setBitRun(void* row, int value, int firstBit, int count);

// Copies count bits; the ranges must not overlap.
void copyBits(void* dst, int dstBit, const void* src, int srcBit, int count);
// Copies count bits from the cursor one run at a time, leaving the cursor past them.
void copyBitsByRuns(BitCursor& src, void* dst, int dstBit, int count);
// Sets the destination bits whose source bits are 1; 0 bits change nothing.
// The cursor is left past the count bits.
void paintOneBits(BitCursor& src, void* dst, int dstBit, int count);

} // namespace Pixlore

#endif
