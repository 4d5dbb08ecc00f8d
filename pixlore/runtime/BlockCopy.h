#ifndef PIXLORE_RUNTIME_BLOCKCOPY_H
#define PIXLORE_RUNTIME_BLOCKCOPY_H

#include <cstdint>

namespace Pixlore {

// Which moves the copy and fill routines may use: 2 until
// detectProcessorFeatures has run, then 0 when the extension is usable and
// 1 when it is not (or detection failed). Set once, before any image exists.
extern int processorLacksMmx;
extern int processorLacksSse;
extern int processorLacksSse2;

// Settles every flag that still holds 2; the others are left alone.
void detectProcessorFeatures();

// Forward copy of non-overlapping ranges.
void fastCopy(void* dst, const void* src, unsigned byteCount);

// Runs of pixels; counts are in pixels and nothing happens for 0 or less.
void copyBytes(void* dst, const void* src, int count);
void fillBytes(void* dst, int value, int count);
void copyWords(void* dst, const void* src, int count);
void fillWords(void* dst, uint32_t value, int count);
void fillShorts(void* dst, uint16_t value, int count);
// count 64-bit pixels, each the low word followed by the high word.
void fillDoubleWords(void* dst, uint32_t low, uint32_t high, int count);
// Sets (value non-zero) or clears the first count bits of the row.
void fillBits(void* row, int value, int count);

} // namespace Pixlore

#endif
