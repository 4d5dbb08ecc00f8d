#ifndef PIXLORE_CONTEXTS_THREADSAFECONTEXT_H
#define PIXLORE_CONTEXTS_THREADSAFECONTEXT_H

#include "pixlore/contexts/ContextTileCache.h"
#include "pixlore/images/ImageContext.h"
#include "pixlore/runtime/DataBuffer.h"

#include <memory>

namespace Pixlore {

class PixelCopier;
class StaticImage;
class Tile;
class TiledImage;

// The context over a region of a tiled or a static image. Its tile cache
// keeps copies of the tiles it works on; a read-only one follows stores by
// other users of the image. Over a static image it works on the image's
// buffer itself, always writable.
class ThreadSafeContextImp : public ImageContextImp {
public:
    // Over a region inside the image; accessMode 1 is read-write.
    ThreadSafeContextImp(ImageImp* image, const Size& size, const PixelPoint& origin, int32_t accessMode,
                         int32_t cacheTiles);
    // Stores back what is dirty; touches nothing of an image already gone.
    ~ThreadSafeContextImp() override;
    ThreadSafeContextImp(const ThreadSafeContextImp&) = delete;
    ThreadSafeContextImp& operator=(const ThreadSafeContextImp&) = delete;

    int32_t getPixelType() override;
    PixelValue* setBoundsChecking(bool strict) override;
    void setFillValue(PixelValue value) override;
    int32_t getBit(int32_t x, int32_t y) override;
    uint8_t getByte(int32_t x, int32_t y) override;
    int16_t getShort(int32_t x, int32_t y) override;
    int32_t getInt(int32_t x, int32_t y) override;
    int64_t getLong(int32_t x, int32_t y) override;
    void setBit(int32_t x, int32_t y, uint8_t value) override;
    void setByte(int32_t x, int32_t y, uint8_t value) override;
    void setShort(int32_t x, int32_t y, int16_t value) override;
    void setInt(int32_t x, int32_t y, int32_t value) override;
    void setLong(int32_t x, int32_t y, int64_t value) override;
    void flush() override;
    PixelValue getPixel(int32_t x, int32_t y) override;
    void setPixel(int32_t x, int32_t y, PixelValue value) override;
    void getRun(int32_t y, int32_t x, int32_t count, void* destination) override;
    void putRun(int32_t y, int32_t x, int32_t count, const void* source) override;
    void fillRun(int32_t y, int32_t x, int32_t count, PixelValue value) override;
    bool lendTile(int32_t tileRow, int32_t tileColumn, void*& data) override;
    void returnTile() override;
    bool returnTileWritten() override;
    bool isTileStored(int32_t tileRow, int32_t tileColumn) override;
    void imageGone() override;

private:
    // The unit widths of the get and set operations.
    enum Unit { kBitUnit, kByteUnit, kShortUnit, kIntUnit, kLongUnit, kUnitCount };
    struct Bounds {
        int64_t first;
        int64_t last;
    };

    bool _inside(Unit unit, int32_t x, int32_t y) const;
    // Both ends of the run lie in the region.
    bool _runInside(int32_t y, int32_t x, int32_t count) const;
    // Raises code 2 outside, code 1 on a read-only context.
    void _checkWrite(Unit unit, int32_t x, int32_t y) const;
    uint64_t _fillBits(Unit unit) const;
    PixelCopier& _copier();
    // Calls piece(tile data, pixel index in it, run index, count) for each
    // piece of the run in one tile; written: the tiles are stored back.
    template <class Piece>
    void _eachPiece(int32_t y, int32_t x, int32_t count, bool written, Piece piece);
    void _releaseLent(bool imageAlive);

    int32_t _pixelType;
    int32_t _dataType;
    PixelRegion _region;
    Bounds _bounds[kUnitCount];
    std::unique_ptr<TileCache> _cache;
    bool _writable;
    bool _static;
    uint8_t* _staticBuffer; // the static image's pixels, not owned
    int32_t _rowStride;     // of the static image
    std::unique_ptr<DataBuffer> _lentBuffer;
    int32_t _lentRow;
    int32_t _lentColumn;
    Tile* _lentTile;
    TiledImage* _tiled; // not owned; null over a static image
    Size _tileSize;
    std::unique_ptr<PixelCopier> _pixelCopier;
    PixelValue _fillValue;
    bool _lenient;
};

} // namespace Pixlore

#endif
