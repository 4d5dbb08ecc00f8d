#ifndef PIXLORE_MODELS_PIXELVALUE_H
#define PIXLORE_MODELS_PIXELVALUE_H

#include <cstdint>

namespace Pixlore {

// One pixel value or key colour, passed by value. Only the low bits of the
// pixel type's width carry the value: the low byte for types 0, 1, 5, 6 and
// 7 (for the one-bit types its lowest bit), 16 bits for 2, the low word for
// 3 and 8 (an RGB word), both words for 4.
struct PixelValue {
    explicit PixelValue(int32_t pixelType = 0) : lowWord(0), highWord(0), pixelType(pixelType) {}
    PixelValue(int32_t pixelType, uint32_t lowWord, uint32_t highWord = 0)
        : lowWord(lowWord), highWord(highWord), pixelType(pixelType)
    {
    }

    // Zeroes the value over the width of its pixel type; other bits stay.
    void clear();
    uint8_t lowByte() const { return static_cast<uint8_t>(lowWord); }

    uint32_t lowWord;
    uint32_t highWord;
    int32_t pixelType;
};

} // namespace Pixlore

#endif
