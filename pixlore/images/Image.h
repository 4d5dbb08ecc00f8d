#ifndef PIXLORE_IMAGES_IMAGE_H
#define PIXLORE_IMAGES_IMAGE_H

#include "pixlore/models/PixelRegion.h"

#include <cstdint>

namespace Pixlore {

class DataModel;
class ImageRep;

// The caller's handle on an image: it owns one implementation, registered
// with the session for as long as the handle lives.
class Image {
public:
    // A static image over the caller's pixels, which stay the caller's.
    // Raises the static image's construction errors; nothing is registered then.
    Image(void* pixels, int32_t bufferBytes, int32_t rowStride, const Size& size, const DataModel& model);
    // Takes an implementation already built, and registers it.
    explicit Image(ImageRep* representation);
    // Unregisters the image, then deletes the implementation.
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    ImageRep* getRepresentation() const { return _representation; }

private:
    ImageRep* _representation;
};

} // namespace Pixlore

#endif
