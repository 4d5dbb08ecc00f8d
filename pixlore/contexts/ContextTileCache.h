#ifndef PIXLORE_CONTEXTS_CONTEXTTILECACHE_H
#define PIXLORE_CONTEXTS_CONTEXTTILECACHE_H

#include "pixlore/images/ImageRep.h"
#include "pixlore/runtime/DataBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Pixlore {

class TiledImage;

// Records every tile of its image that is stored, so that read-only copies
// of it are known to be stale.
class TileModifiedReactor : public ImageReactorInterface {
public:
    // Registers with the image.
    explicit TileModifiedReactor(ImageImp* image);
    // Unregisters.
    ~TileModifiedReactor() override;
    TileModifiedReactor(const TileModifiedReactor&) = delete;
    TileModifiedReactor& operator=(const TileModifiedReactor&) = delete;

    // Arrives on the storing thread.
    void tileModified(int32_t tileRow, int32_t tileColumn) override;
    bool isModified(int32_t tileRow, int32_t tileColumn) const;
    void clearModified(int32_t tileRow, int32_t tileColumn);
    // The image is gone: nothing to unregister from.
    void forgetImage() { _image = nullptr; }

private:
    ImageImp* _image; // not owned
    std::unique_ptr<std::atomic<uint8_t>[]> _flags;
    int32_t _tileCount;
    int32_t _tileColumns;
};

// A context's copies of the tiles it works on, addressed in bytes of image
// rows: byte column c of row y. A writable cache holds one tile and stores
// it back before it takes another; a read-only one holds up to its capacity,
// replaced first in, first out, and re-reads a copy that another user of the
// image has stored over. Over a static image the one entry is the image's
// own buffer, and nothing outside a row's stride is reached.
class TileCache {
public:
    // Over the tiles of a tiled image; capacity is used by read-only caches
    // (at least 1).
    TileCache(TiledImage* image, bool writable, int32_t capacity);
    // Over a static image's buffer of height rows rowStride bytes apart.
    TileCache(uint8_t* pixels, int32_t rowStride, int32_t height);
    // Stores back what is dirty, unless the image is gone (abandon first).
    ~TileCache();
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    // count bytes (at most 8) from byte column c of row y, low byte first;
    // bytes beyond the row read as 0.
    uint64_t read(int64_t byteColumn, int32_t y, int32_t count);
    // Stores them, and marks the copy dirty; bytes beyond the row are dropped.
    void write(int64_t byteColumn, int32_t y, int32_t count, uint64_t value);
    // Stores back and drops every copy (a static cache keeps its one).
    void flushAll();
    // The image went first: forget it and every copy without storing.
    void abandon();

private:
    struct CachedTile {
        CachedTile* next = nullptr;
        CachedTile* previous = nullptr;
        DataBuffer buffer;
        uint8_t* data = nullptr;
        int64_t firstByte = 0; // byte column of the copy's first byte
        int32_t firstRow = 0;
        int32_t lastRow = 0;
        int32_t rowBytes = 0; // bytes from one row of the copy to the next
        int32_t tileRow = 0;
        int32_t tileColumn = 0;
        bool dirty = false;
        bool writable = false;
    };

    CachedTile* _entryFor(int64_t byteColumn, int32_t y);
    CachedTile* _find(int32_t row, int32_t column);
    CachedTile* _load(int32_t row, int32_t column);
    void _copyIn(CachedTile& entry, int32_t row, int32_t column);
    void _writeBack(CachedTile& entry);
    void _unlink(CachedTile* entry);
    void _pushFront(CachedTile* entry);
    void _deleteEntries(bool store);

    std::vector<CachedTile*> _rowLists;
    int32_t _tileRows;
    int32_t _tileColumns;
    int32_t _tileRowBytes;
    int32_t _tileHeight;
    bool _writable;
    int32_t _capacity;
    int32_t _insertPosition;
    int32_t _evictPosition;
    std::vector<CachedTile*> _entries;
    TiledImage* _image; // not owned; null over a static image
    std::unique_ptr<TileModifiedReactor> _reactor;
};

} // namespace Pixlore

#endif
