#ifndef PIXLORE_CODECS_CCITT_CCITTDECODER_H
#define PIXLORE_CODECS_CCITT_CCITTDECODER_H

#include <cstdint>

namespace Pixlore {

class DataStreamInterface;

// Decodes ITU-T T.4 (group 3, one- or two-dimensional) and T.6 (group 4)
// code into packed bilevel rows, eight pixels to a byte, the leftmost in
// the most significant bit, a set bit black. Corrupt code never raises:
// the row is completed with white, a message goes to standard error, and
// decoding goes on with the next row; the end of the data (or a group 4
// end-of-block) ends a call with false, and every later row is white.
class CCITTDecoder {
public:
    // Coding types; any other value counts as the first.
    enum Coding : int32_t { kOneDimensional = 0, kTwoDimensional = 1, kGroup4 = 2 };
    // The widest row decoded.
    static constexpr int32_t kMaxWidth = 1 << 24;

    virtual ~CCITTDecoder();
    // msbFirst 1: the first code bit of a byte is its most significant.
    // Answers the run arrays, or null for a width below 1 or beyond
    // kMaxWidth, or when they cannot be allocated; such a decoder must not
    // be used.
    virtual uint32_t* setup(int32_t coding, int32_t msbFirst, int32_t width) = 0;
    // A new image from a block in memory: byteCount / rowBytes rows.
    virtual bool decodeBlock(const uint8_t* block, int32_t size, uint8_t* rows, int32_t byteCount) = 0;
    // A new image read from the stream one byte at a time.
    virtual void beginDecode(DataStreamInterface* stream) = 0;
    // byteCount / rowBytes rows; true when all were decoded.
    virtual bool decodeRows(uint8_t* rows, int32_t byteCount) = 0;
};

// Null when memory runs out; the caller owns the decoder.
CCITTDecoder* createCCITTDecoder();

} // namespace Pixlore

#endif
