#ifndef PIXLORE_IMAGES_IMAGECONTEXT_H
#define PIXLORE_IMAGES_IMAGECONTEXT_H

#include "pixlore/models/PixelRegion.h"
#include "pixlore/models/PixelValue.h"
#include "pixlore/runtime/IdRegistry.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace Pixlore {

class ImageImp;

// Random access to the pixels of a region of an image. The get and set
// operations of one width count x in units of that width (bits, bytes, 16,
// 32 or 64 bits of a row); runs count whole pixels. Failures raise
// ImageContextException: 0 a tile is lent already, 1 a write through a
// read-only context, 2 outside the region; nothing changes then.
class ImageContextRep {
public:
    virtual ~ImageContextRep();

    virtual int32_t getPixelType() = 0;
    // Reads outside the region answer the fill value unless strict; the
    // fill value becomes zero. Answers it.
    virtual PixelValue* setBoundsChecking(bool strict) = 0;
    virtual void setFillValue(PixelValue value) = 0;
    virtual int32_t getBit(int32_t x, int32_t y) = 0;
    virtual uint8_t getByte(int32_t x, int32_t y) = 0;
    virtual int16_t getShort(int32_t x, int32_t y) = 0;
    virtual int32_t getInt(int32_t x, int32_t y) = 0;
    virtual int64_t getLong(int32_t x, int32_t y) = 0;
    // Any value but 0 sets the bit.
    virtual void setBit(int32_t x, int32_t y, uint8_t value) = 0;
    virtual void setByte(int32_t x, int32_t y, uint8_t value) = 0;
    virtual void setShort(int32_t x, int32_t y, int16_t value) = 0;
    virtual void setInt(int32_t x, int32_t y, int32_t value) = 0;
    virtual void setLong(int32_t x, int32_t y, int64_t value) = 0;
    // Stores every changed tile back into the image.
    virtual void flush() = 0;
    virtual PixelValue getPixel(int32_t x, int32_t y) = 0;
    virtual void setPixel(int32_t x, int32_t y, PixelValue value) = 0;
    virtual void getRun(int32_t y, int32_t x, int32_t count, void* destination) = 0;
    virtual void putRun(int32_t y, int32_t x, int32_t count, const void* source) = 0;
    virtual void fillRun(int32_t y, int32_t x, int32_t count, PixelValue value) = 0;
    // A copy of the tile to work on, held until returned; over a static
    // image, its whole buffer.
    virtual bool lendTile(int32_t tileRow, int32_t tileColumn, void*& data) = 0;
    virtual void returnTile() = 0;
    // Stores the lent copy into the image.
    virtual bool returnTileWritten() = 0;
    virtual bool isTileStored(int32_t tileRow, int32_t tileColumn) = 0;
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
    // Runs beforeDetach() under the anchor's lock, then forgets the image.
    template <class Visit>
    void detach(Visit beforeDetach)
    {
        std::lock_guard<std::mutex> hold(_mutex);
        beforeDetach();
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
    // The image is going: let go of everything held in it (locks, tiles)
    // without storing anything. Called under the anchor's lock.
    virtual void imageGone() {}

protected:
    ImageContextImp() : _registryId(IdRegistry::kInvalidId) {}

    // Runs visit(image) with the image kept from going meanwhile; image is
    // null once it is gone.
    template <class Visit>
    void withImage(Visit visit)
    {
        if (_anchor)
            _anchor->withImage(visit);
        else
            visit(static_cast<ImageImp*>(nullptr));
    }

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
