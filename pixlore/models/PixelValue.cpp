/*
 * Resets a pixel value in place, with the pixel type deciding how many low bits are zeroed.
 */
#include "pixlore/models/PixelValue.h"

namespace Pixlore {

void PixelValue::clear()
{
    switch (pixelType) {
    case 0:
    case 1:
    case 5:
    case 6:
    case 7:
        // 0x12345678 becomes 0x12345600.
        lowWord &= ~0xFFu;
        break;
    case 2:
        lowWord &= ~0xFFFFu;
        break;
    case 3:
    case 8:
        lowWord = 0;
        break;
    case 4:
        lowWord = 0;
        highWord = 0;
        break;
    default:
        // An unknown type leaves both words alone.
        break;
    }
}

} // namespace Pixlore
