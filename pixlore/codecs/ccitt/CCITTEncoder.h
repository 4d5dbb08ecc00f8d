#ifndef PIXLORE_CODECS_CCITT_CCITTENCODER_H
#define PIXLORE_CODECS_CCITT_CCITTENCODER_H

#include <cstdint>

namespace Pixlore {

// Codes packed bilevel rows (eight pixels to a byte, the leftmost in the
// most significant bit, a set bit black) as ITU-T T.4 or T.6 code into an
// output buffer that the caller owns and drains.
class CCITTEncoder {
public:
    enum Coding : int32_t { kOneDimensional = 0, kTwoDimensional = 1, kGroup4 = 2 };
    enum Option : int32_t {
        kEndOfLineFill = 0x0001,    // end of lines end on a byte boundary
        kRowAlignment = 0x0010,     // one-dimensional rows end on an even byte count
        kRowAlignmentToo = 0x0100,  // the same
        kNoEndOfLines = 0x1000,
    };
    static constexpr int32_t kMaxWidth = 1 << 24;

    virtual ~CCITTEncoder();
    // False for a width below 1 or beyond kMaxWidth or when the reference
    // row cannot be allocated; such an encoder must not be used.
    virtual bool setup(int32_t coding, int32_t msbFirst, int32_t options, int32_t width) = 0;
    // The whole image into the buffer; false when it overflowed.
    virtual bool encodeImage(const uint8_t* rows, int32_t byteCount, uint8_t* output, int32_t capacity,
                             int32_t& produced) = 0;
    virtual void beginEncode(uint8_t* output, int32_t capacity) = 0;
    // The next byte goes to the start of the buffer again.
    virtual void rewindOutput() = 0;
    // byteCount / rowBytes rows; produced is what this call added. False on overflow.
    virtual bool encodeRows(const uint8_t* rows, int32_t byteCount, int32_t& produced) = 0;
    // Group 4: the end-of-block; every type: the last byte completed. Answers the bytes added.
    virtual int32_t endEncode(int32_t& produced) = 0;
};

CCITTEncoder* createCCITTEncoder();

} // namespace Pixlore

#endif
