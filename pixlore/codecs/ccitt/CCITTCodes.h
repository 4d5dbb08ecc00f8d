#ifndef PIXLORE_CODECS_CCITT_CCITTCODES_H
#define PIXLORE_CODECS_CCITT_CCITTCODES_H

#include <cstdint>

namespace Pixlore {
namespace CCITTCodes {

// What a decoding table entry stands for.
enum State : uint8_t {
    kInvalid,
    kPass,
    kHorizontal,
    kV0,
    kVerticalRight,
    kVerticalLeft,
    kExtension,
    kWhiteTerminating,
    kBlackTerminating,
    kWhiteMakeUp,
    kBlackMakeUp,
    kSharedMakeUp,
    kEndOfLine,
};

struct Entry {
    uint8_t state;
    uint8_t width; // bits of the code
    uint32_t param; // run length, or the offset of a vertical code
};

// Indexed by the next 7, 12 or 13 code bits, the first code bit in bit 0.
const int kMainBits = 7;
const int kWhiteBits = 12;
const int kBlackBits = 13;
extern const Entry* const mainTable;  // 128 entries: the modes
extern const Entry* const whiteTable; // 4096 entries
extern const Entry* const blackTable; // 8192 entries

// The codes the encoder writes, most significant code bit first.
struct Code {
    uint16_t bits;
    uint8_t length;
};
// Index 0 to 63 the terminating codes, 63 + n the make-up code of 64 x n (n 1 to 40).
extern const Code* const whiteCodes;
extern const Code* const blackCodes;
const Code kPassCode = {0x1, 4};
const Code kHorizontalCode = {0x1, 3};
// Indexed by b1 - a1 + 3: VR3, VR2, VR1, V0, VL1, VL2, VL3.
extern const Code verticalCodes[7];
const Code kEndOfLineCode = {0x001, 12};

// Each byte with its bits in the other order.
extern const uint8_t* const reversedBits;

} // namespace CCITTCodes
} // namespace Pixlore

#endif
