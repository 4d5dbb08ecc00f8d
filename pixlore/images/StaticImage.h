#ifndef PIXLORE_IMAGES_STATICIMAGE_H
#define PIXLORE_IMAGES_STATICIMAGE_H

#include "pixlore/images/ImageContext.h"
#include "pixlore/images/ImageRep.h"
#include "pixlore/runtime/DataBuffer.h"

namespace Pixlore {

class PixelCopier;

// A DataBuffer over memory it does not own, so that a provider can write a
// row straight into an image. A provider that asks for more than the view
// holds gets memory of its own instead; the row then arrives there.
class StaticBuffer : public DataBuffer {
public:
    StaticBuffer(void* data, int32_t size);
    ~StaticBuffer() override;
    StaticBuffer(const StaticBuffer&) = delete;

    void resize(int32_t size) override;
    DataBuffer& operator=(const DataBuffer& other) override;
    // Still the memory it was made over.
    bool isView() const { return _data == _view; }

private:
    void _leaveView();

    uint8_t* _view;
};

// An image over one pixel buffer that its caller allocates and owns, rows
// rowStride bytes apart. It has no tiles, no paging and no locks, and is
// used by one thread at a time, its contexts included.
class StaticImage : public ImageImp {
public:
    StaticImage();
    ~StaticImage() override;
    StaticImage(const StaticImage&) = delete;
    StaticImage& operator=(const StaticImage&) = delete;

    ImageRep* construct(const FileReadDescriptor& file, int32_t tileSizeCode) override;
    ImageRep* construct(RowProviderInterface* rows, int32_t orientation, int32_t tileSizeCode) override;
    // Raises ImageConstructionException 7 for a null buffer, 2 for a side
    // below 1, 6 for a row stride below one row of pixels (or, for 16- to
    // 64-bit data, not a whole number of pixels) and 5 for a buffer below
    // rowStride x height bytes.
    ImageRep* construct(void* buffer, int32_t bufferBytes, int32_t rowStride, const Size& size,
                        const DataModel& model) override;
    ImageRep* construct(const Size& size, const DataModel& model, const PixelValue& clearColor,
                        int32_t tileSizeCode) override;
    ImageRep* construct(const ImageRep& other) override;

    bool isSameImage(const ImageRep* other) const override;
    const Size* getSize() const override;
    int32_t getTileGrid(int32_t& rows, int32_t& columns) const override;
    Size getTileSize() const override;
    DataModel* getDataModel() const override;
    FileReadDescriptor* getSourceDescriptor() const override;
    PixelValue* getClearColor() override;
    void setClearColor(const PixelValue& color) override;
    bool isValid() const override;
    bool isModified() const override;
    bool isStatic() const override;
    void setDataModel(const DataModel& model) override;
    ImageContextRep* createContext(int32_t accessMode, const Size& size, const PixelPoint& origin,
                                   int32_t cacheTiles) override;
    RowProviderInterface* read(const Size& size, const PixelPoint& origin, int32_t orientation) override;
    RowProviderInterface* read(const Size& size, const PixelPoint& origin) override;
    void clear() override;
    void paste(RowProviderInterface* source, const PixelPoint& at, bool transparent) override;
    void blend(RowProviderInterface* source, const PixelPoint& at, int32_t opacity, bool transparent) override;
    void addReactor(ImageReactorInterface* reactor) override;
    void removeReactor(ImageReactorInterface* reactor) override;
    bool setUnlockedTileAccess(bool unlocked) override;

    int32_t getRegistryId() const override;
    void setRegistryId(int32_t id) override;
    void removeContext(int32_t contextId) override;
    void paste(RowProviderInterface* source, const PixelPoint& at) override;

    void* getPixels() const { return _pixels; }
    int32_t getRowStride() const { return _rowStride; }

private:
    uint8_t* _row(int64_t y) const { return static_cast<uint8_t*>(_pixels) + y * _rowStride; }
    // Copies or blends the source row's pixels that fall inside the image
    // into image row y; with runs, only the runs.
    void _placeRow(PixelCopier& copier, RowProviderInterface& rows, const uint8_t* source, int32_t sourceWidth,
                   int32_t x, int64_t y);

    void* _pixels;
    Size _size;
    PixelValue _clearColor;
    DataModel* _model;
    int32_t _rowStride;
    int32_t _registryId;
    bool _modified;
    ImageContextRegistry _contexts;
};

} // namespace Pixlore

#endif
