#ifndef PIXLORE_IMAGECONTEXT_H
#define PIXLORE_IMAGECONTEXT_H

#include "pixlore/IdRegistry.h"
#include "pixlore/PixelRegion.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace Pixlore {

class ImageImp;

// Random access to the pixels of a region of an image.
class ImageContextRep {
public:
    virtual ~ImageContextRep();
};

// What an image and the contexts it handed out share: the image, until the
// image goes. A context deleted after its image finds it gone here instead
// of calling into freed memory.
class ImageContextAnchor {
public:
    explicit ImageContextAnchor(ImageImp* image) : _image(image) {}

    // Runs visit(image) under the anchor's lock; image is null once detached.
    template <class Visit>
    void withImage(Visit visit)
    {
        std::lock_guard<std::mutex> hold(_mutex);
        visit(_image);
    }
    void detach()
    {
        std::lock_guard<std::mutex> hold(_mutex);
        _image = nullptr;
    }

private:
    std::mutex _mutex;
    ImageImp* _image;
};

// A context as its image registers it.
class ImageContextImp : public ImageContextRep {
public:
    // Leaves the image's registry, unless the image is gone already.
    ~ImageContextImp() override;

    void setRegistryId(int32_t id) { _registryId = id; }
    int32_t getRegistryId() const { return _registryId; }
    void setAnchor(std::shared_ptr<ImageContextAnchor> anchor) { _anchor = std::move(anchor); }
    // False once the image has been deleted.
    bool isImageAlive();

protected:
    ImageContextImp() : _registryId(IdRegistry::kInvalidId) {}

private:
    int32_t _registryId;
    std::shared_ptr<ImageContextAnchor> _anchor;
};

// The contexts an image has handed out, under a lock of its own.
class ImageContextRegistry {
public:
    explicit ImageContextRegistry(ImageImp* image);
    // Detaches every context still registered.
    ~ImageContextRegistry();
    ImageContextRegistry(const ImageContextRegistry&) = delete;
    ImageContextRegistry& operator=(const ImageContextRegistry&) = delete;

    // Registers the context and hands it its id; answers it (null stays null).
    ImageContextImp* adopt(ImageContextImp* context);
    void remove(int32_t id);
    int32_t getCount();
    // Contexts still registered lose their image; they are not deleted.
    void detachAll();

private:
    IdRegistry _contexts;
    std::shared_ptr<ImageContextAnchor> _anchor;
};

// The context over a region of the image; null when none can be made.
ImageContextImp* createImageContext(ImageImp* image, int32_t accessMode, const Size& size, const PixelPoint& origin,
                                    int32_t cacheTiles);

} // namespace Pixlore

#endif
