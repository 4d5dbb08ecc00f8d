#ifndef PIXLORE_IMAGEREP_H
#define PIXLORE_IMAGEREP_H

#include <cstdint>

namespace Pixlore {

// The implementation behind an image handle.
class ImageRep {
public:
    virtual ~ImageRep() = default;
};

// The images the session keeps in its registry of live images.
class ImageImp : public ImageRep {
public:
    // The id under which the session registered the image.
    virtual int32_t getRegistryId() const = 0;
    virtual void setRegistryId(int32_t id) = 0;
};

} // namespace Pixlore

#endif
