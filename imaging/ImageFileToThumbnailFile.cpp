// The imaging-services library: the thumbnail of an image file, read by
// whichever codec knows the file, reduced by area averaging and written as PNG.
#include "imaging/ImageThumbnail.h"

#include <algorithm>
#include <cstring>

using namespace Pixlore::Imaging;

namespace {

int32_t thumbnailFile(const char16_t* imagePath, const char16_t* thumbnailPath, int* width, int* height,
                      int* colorDepth, std::string& failure)
{
    if (!imagePath || !thumbnailPath || !width || !height || !colorDepth)
        return kPointer;
    try {
        int w = 0, h = 0, depth = 0;
        const int32_t result = writeThumbnail(imagePath, thumbnailPath, w, h, depth, failure);
        if (result < 0)
            return result;
        *width = w;
        *height = h;
        *colorDepth = depth;
        return kOk;
    } catch (...) {
        failure = "the thumbnail cannot be made";
        return kFail;
    }
}

} // namespace

// Writes the thumbnail of the image file as a PNG file and reports its
// width, height and colour depth. Negative on failure; nothing escapes.
extern "C" __attribute__((visibility("default"))) int32_t
ImageFileToThumbnailFile(const char16_t* imagePath, const char16_t* thumbnailPath, int* width, int* height,
                         int* colorDepth)
{
    std::string failure;
    return thumbnailFile(imagePath, thumbnailPath, width, height, colorDepth, failure);
}

// The same; on failure also why, as UTF-8 text cut to fit reasonCapacity
// bytes with its terminator (reason may be null when reasonCapacity is 0).
extern "C" __attribute__((visibility("default"))) int32_t
ImageFileToThumbnailFileWithReason(const char16_t* imagePath, const char16_t* thumbnailPath, int* width, int* height,
                                   int* colorDepth, char* reason, int32_t reasonCapacity)
{
    std::string failure;
    const int32_t result = thumbnailFile(imagePath, thumbnailPath, width, height, colorDepth, failure);
    if (reason && reasonCapacity > 0) {
        const size_t n = std::min(failure.size(), size_t(reasonCapacity) - 1);
        std::memcpy(reason, failure.data(), n);
        reason[n] = '\0';
    }
    return result;
}
