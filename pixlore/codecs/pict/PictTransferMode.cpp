/*
 * Works out the colour left when a source colour is drawn over a destination colour under a
 * numbered mode. One switch picks the rule: some modes test whether the whole source is exactly
 * black or white and choose a whole colour, while the arithmetic ones give a lambda to a helper
 * that runs it on red, green and blue separately. No state is kept between calls.
 */
#include "pixlore/codecs/pict/PictTransferMode.h"

#include <algorithm>

namespace Pixlore {

namespace {

enum TransferMode : int32_t {
    kOr = 1,
    kXor = 2,
    kBic = 3,
    kNotCopy = 4,
    kNotOr = 5,
    kNotXor = 6,
    kNotBic = 7,
    kBlend = 32,
    kAddPin = 33,
    kAddOver = 34,
    kSubPin = 35,
    kTransparent = 36,
    kMaximum = 37,
    kSubOver = 38,
    kMinimum = 39,
};

const PictColor kBlack = {0, 0, 0};
const PictColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};

bool isBlack(const PictColor& c)
{
    return c.red == 0 && c.green == 0 && c.blue == 0;
}

bool isWhite(const PictColor& c)
{
    return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF;
}

// The lambdas take their channels as uint32_t, so a sum can pass 0xFFFF without wrapping. The cast
// back keeps only the low 16 bits, so combine must return a value already in range.
template <class Combine>
PictColor each(const PictColor& s, const PictColor& d, const PictColor& op, Combine combine)
{
    PictColor result;
    result.red = static_cast<uint16_t>(combine(s.red, d.red, op.red));
    result.green = static_cast<uint16_t>(combine(s.green, d.green, op.green));
    result.blue = static_cast<uint16_t>(combine(s.blue, d.blue, op.blue));
    return result;
}

} // namespace

PictColor applyTransferMode(int32_t mode, const PictColor& s, const PictColor& d, const PictColor& op)
{
    switch (mode) {
    case kOr:
        return isBlack(s) ? kBlack : d;
    case kXor:
        return each(s, d, op, [](uint32_t a, uint32_t b, uint32_t) { return b ^ (~a & 0xFFFF); });
    case kBic:
        return isBlack(s) ? kWhite : d;
    case kNotCopy:
        return isWhite(s) ? kBlack : isBlack(s) ? kWhite : d;
    case kNotOr:
        return isWhite(s) ? kBlack : d;
    case kNotXor:
        return each(s, d, op, [](uint32_t a, uint32_t b, uint32_t) { return b ^ a; });
    case kNotBic:
        return isWhite(s) ? kWhite : d;
    case kBlend:
        // The operation colour is the source's share out of 65536: w = 0x8000, a = 0xFFFF and b =
        // 0 give 32767. The 64-bit products cannot overflow.
        return each(s, d, op, [](uint32_t a, uint32_t b, uint32_t w) {
            return uint64_t(w) * a / 65536 + uint64_t(65536 - w) * b / 65536;
        });
    case kAddPin:
        return each(s, d, op, [](uint32_t a, uint32_t b, uint32_t pin) { return std::min(a + b, pin); });
    case kAddOver:
        return each(s, d, op, [](uint32_t a, uint32_t b, uint32_t) { return (a + b) & 0xFFFF; });
    case kSubPin:
        // The subtraction is signed so that a negative difference can be compared with the pin: b
        // = 10, a = 30 and pin = 0 give -20, raised to 0.
        return each(s, d, op, [](uint32_t a, uint32_t b, uint32_t pin) {
            return uint32_t(std::max(int32_t(b) - int32_t(a), int32_t(pin)));
        });
    case kTransparent:
        return isWhite(s) ? d : s;
    case kMaximum:
        return each(s, d, op, [](uint32_t a, uint32_t b, uint32_t) { return std::max(a, b); });
    case kSubOver:
        return each(s, d, op, [](uint32_t a, uint32_t b, uint32_t) { return (b - a) & 0xFFFF; });
    case kMinimum:
        return each(s, d, op, [](uint32_t a, uint32_t b, uint32_t) { return std::min(a, b); });
    default:
        return isBlack(s) ? kBlack : kWhite;
    }
}

} // namespace Pixlore
