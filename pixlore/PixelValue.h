#ifndef PIXLORE_PIXELVALUE_H
#define PIXLORE_PIXELVALUE_H

#include <cstdint>

namespace Pixlore {

// One pixel value or key colour of a pixel type. Only the low bits of the
// type's width carry the value: the low byte for types 0, 1, 5, 6 and 7, 16
// bits for 2, 32 bits for 3 and 8 (an RGB word), both words for 4.
class PixelValue {
public:
    // A zero value of that type.
    explicit PixelValue(int32_t pixelType = 0) : low(0), high(0), pixelType(pixelType) {}

    // Zeroes the bits the pixel type uses and leaves the others.
    void clear()
    {
        switch (pixelType) {
        case 0: case 1: case 5: case 6: case 7:
            low &= ~uint32_t(0xFF);
            break;
        case 2:
            low &= ~uint32_t(0xFFFF);
            break;
        case 3: case 8:
            low = 0;
            break;
        case 4:
            low = 0;
            high = 0;
            break;
        default:
            break;
        }
    }

    uint32_t low;
    uint32_t high;
    int32_t pixelType;
};

} // namespace Pixlore

#endif
