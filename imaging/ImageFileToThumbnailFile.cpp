// The imaging-services library: the thumbnail of an image file, read by
// whichever codec knows the file, reduced by area averaging and written as PNG.
#include "imaging/ImageThumbnail.h"

using namespace Pixlore::Imaging;

// Writes the thumbnail of the image file as a PNG file and reports its
// width, height and colour depth. Negative on failure; nothing escapes.
extern "C" __attribute__((visibility("default"))) int32_t
ImageFileToThumbnailFile(const char16_t* imagePath, const char16_t* thumbnailPath, int* width, int* height,
                         int* colorDepth)
{
    if (!imagePath || !thumbnailPath || !width || !height || !colorDepth)
        return kPointer;
    try {
        int w = 0, h = 0, depth = 0;
        const int32_t result = writeThumbnail(imagePath, thumbnailPath, w, h, depth);
        if (result < 0)
            return result;
        *width = w;
        *height = h;
        *colorDepth = depth;
        return kOk;
    } catch (...) {
        return kFail;
    }
}
