#ifndef PIXLORE_IMAGES_TILEDIMAGE_H
#define PIXLORE_IMAGES_TILEDIMAGE_H

#include "pixlore/images/ImageContext.h"
#include "pixlore/images/ImageRep.h"
#include "pixlore/images/TileGrid.h"
#include "pixlore/runtime/IdRegistry.h"

#include <atomic>
#include <memory>

namespace Pixlore {

class DataBuffer;
class MutexLock;

// The library's general image: its pixels live in square tiles, each one
// page of a paging system: the image file's own pages, or pages of the
// temporary paging. Copies share tiles until one of them stores into a tile
// (copy on write); a blank tile reads as the clear colour.
//
// Several threads may read tiles of one image at once and store into it;
// each tile has a read-write lock for that, unless tile access is unlocked.
class TiledImage : public ImageImp {
public:
    struct TileCoordinates {
        int32_t row;
        int32_t column;
    };

    TiledImage();
    // Waits until no copy of the image is being made.
    ~TiledImage() override;
    TiledImage(const TiledImage&) = delete;
    TiledImage& operator=(const TiledImage&) = delete;

    // From a file: its own tiles when its frame reads tiles of an edge the
    // model allows (and direct reads are enabled), every row at once up to
    // 1048576 pixels (or in load mode 2, or when the frame cannot cut tiles
    // from its rows), else tile by tile as they are read.
    ImageRep* construct(const FileReadDescriptor& file, int32_t tileSizeCode) override;
    ImageRep* construct(RowProviderInterface* rows, int32_t orientation, int32_t tileSizeCode) override;
    ImageRep* construct(void* buffer, int32_t bufferBytes, int32_t rowStride, const Size& size,
                        const DataModel& model) override;
    // Raises ImageConstructionException 2 for a side below 1, 0 for a tile
    // size the model refuses, 1 for a clear colour of another pixel type, 5
    // when no page table can be had.
    ImageRep* construct(const Size& size, const DataModel& model, const PixelValue& clearColor,
                        int32_t tileSizeCode) override;
    // Raises 3 for an image that is not tiled, 4 when it is being destroyed.
    ImageRep* construct(const ImageRep& other) override;
    // Blank, without tile locks: for an image private to one thread.
    ImageRep* constructUnlocked(const Size& size, const DataModel& model, const PixelValue& clearColor,
                                int32_t tileSizeCode);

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

    // For the parts of the library that move tiles in and out.
    TileCoordinates tileCoordinates(int32_t y, int32_t x) const;
    // The tile at the coordinates, read-locked; unlock the very tile given.
    Tile* lockTileForRead(const TileCoordinates& at);
    void unlockTileForRead(Tile* tile);
    // The tile at the coordinates, write-locked. Unlocking acts on the tile
    // at the same coordinates now: a store that split the tile passed the
    // lock on to the new one.
    Tile* lockTileForWrite(const TileCoordinates& at);
    void unlockTileForWrite(Tile* tile);
    // Stores a tile of bytes per tile (null: blank) and tells the reactors.
    // The first form is for a caller that holds the tile's write lock; the
    // second takes the lock itself.
    void writeTile(Tile* tile, const void* data);
    void writeTile(const TileCoordinates& at, const void* data);
    // count neighbouring tiles of one tile row, laid one after the other.
    void writeTiles(const TileCoordinates& first, int32_t count, const void* data);
    // Reads the tile into a buffer of bytes per tile, the clear colour for a blank one.
    void readTile(const TileCoordinates& at, void* data);
    // count neighbouring tiles, along the tile row or down the tile column,
    // into one buffer; neighbours of one page table go in one transfer.
    void readTiles(const TileCoordinates& first, int32_t count, bool downColumn, void* data);
    void fillClear(void* data, int32_t byteCount);
    void fillClear(DataBuffer& data);
    // Called by the session under its lock: every registered image sharing
    // this image's file closes its descriptor and moves the tiles it still
    // reads from the file into temporary paging.
    void closeSource();

    int32_t tileWidth() const { return _grid.tileWidth; }
    int32_t tileHeight() const { return _grid.tileHeight; }
    int32_t tileRowBytes() const { return _grid.bytesPerTileRow; }
    int32_t tileBytes() const { return _grid.bytesPerTile; }
    PagingSystemInterface* getSourcePagingSystem() const { return _sourceSystem; }
    const PageTableId& getSourcePageTable() const { return _sourceTable; }

private:
    bool _tileLocking() const { return _lockTiles && _grid.tileLocksPresent; }
    // A blank image in the temporary paging, with or without tile locks;
    // without them its locking is fixed.
    ImageRep* _constructBlank(const Size& size, const DataModel& model, const PixelValue& clearColor,
                              int32_t tileSizeCode, bool locked);
    // The grid of blank tiles in the temporary paging, with or without tile locks.
    void _buildBlankGrid(const Size& size, const DataModel& model, int32_t tileSizeCode, bool locked);
    // Every tile not blank, in a table of a source paging system.
    void _buildSourceGrid(PagingSystemInterface* system, const PageTableId& table);
    int32_t _resolveTileSizeCode(int32_t code, const DataModel& model) const;
    ReadManyWriteOneLock* _newTileLock();
    // Stores count tiles of one tile row from data (null: blank) into the
    // tiles given, write-locked by the caller. A shared tile becomes this
    // image's own and a tile whose table cannot be written moves to the
    // temporary paging; nothing changes unless every write succeeds.
    // Afterwards tiles holds the tiles now in the grid, the caller's locks
    // passed on to them.
    void _store(Tile** tiles, int32_t count, const void* data);
    void _tellReactors(int32_t row, int32_t column, int32_t count);
    bool _tryDirectReads(const FileReadDescriptor& file, int32_t tileSizeCode);
    void _delayLoad(const FileReadDescriptor& file, int32_t tileSizeCode);
    void _retainSource();
    void _closeOwnSource();
    void _runDecomposer(RowProviderInterface* rows, int32_t orientation);

    int32_t _registryId;
    TileGrid _grid;
    std::unique_ptr<FileReadDescriptor> _sourceDescriptor;
    std::unique_ptr<DataModel> _model;
    PixelValue _clearColor;
    IdRegistry _reactors;
    ImageContextRegistry _contexts;
    Size _size;
    std::unique_ptr<ReadManyWriteOneLock> _imageLock;
    PagingSystemInterface* _sourceSystem;
    PageTableId _sourceTable;
    std::atomic<bool> _modified;
    bool _constructed;
    bool _lockTiles;
    bool _lockingFixed;
};

} // namespace Pixlore

#endif
