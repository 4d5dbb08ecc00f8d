#ifndef PIXLORE_IMAGES_TILEGRID_H
#define PIXLORE_IMAGES_TILEGRID_H

#include "pixlore/paging/PagingSystemInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Pixlore {

class ReadManyWriteOneLock;
class RunTimeInterface;

// One tile of a tiled image: where its bytes live, and how many grids hold
// it. A blank tile has no content and reads as the image's clear colour.
// Its location and blank flag change only under its write lock (or on an
// image that is used unlocked); its share count only ever atomically.
class Tile {
public:
    // Not blank, with a lock when one is given (the tile owns it).
    Tile(int32_t row, int32_t column, ReadManyWriteOneLock* lock);
    ~Tile();
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    // Reads the page into the buffer; false, reading nothing, for a blank tile.
    bool read(void* buffer) const;
    void setLocation(PagingSystemInterface* system, const PageTableId& table, const PageId& page);
    void share() { _shareCount.fetch_add(1); }
    // The holders left.
    int32_t release();
    int32_t shareCount() const { return _shareCount.load(); }

    PageTableId table;
    PageId page;
    PagingSystemInterface* system; // not owned
    ReadManyWriteOneLock* lock;    // owned, or null
    int32_t row;
    int32_t column;
    bool blank;

private:
    std::atomic<int32_t> _shareCount;
};

// The tiles of an image in row-major order, with the temporary page table
// that split and moved tiles go to.
class TileGrid {
public:
    // More tiles than this make no grid: their bookkeeping alone would not fit.
    static constexpr int64_t kMaximumTiles = int64_t(1) << 22;

    TileGrid();
    // Tears down the tiles still held.
    ~TileGrid();
    TileGrid(const TileGrid&) = delete;
    TileGrid& operator=(const TileGrid&) = delete;

    // Sizes the grid for an image; false for a geometry no grid can hold.
    bool setGeometry(int32_t width, int32_t height, int32_t tileSizeCode, int32_t dataType);
    // The tile array, empty.
    void allocate();
    Tile* at(int32_t row, int32_t column) const { return _tiles[size_t(row) * size_t(columns) + size_t(column)].load(); }
    Tile* atIndex(int32_t index) const { return _tiles[size_t(index)].load(); }
    void put(int32_t index, Tile* tile) { _tiles[size_t(index)].store(tile); }
    // The grid's temporary page table, made on first need and again when a
    // tile that is split lives in it (its page would be the split tile's).
    // Invalid when the temporary system cannot make one.
    PageTableId temporaryTableFor(const PageTableId& tileTable);
    PageTableId temporaryTable();
    // Keeps a tile that left the grid and that no grid holds any more until
    // the grid goes: a reader may still have taken it from the grid.
    void retire(Tile* tile);
    // Lets go of every tile: a tile no other grid holds releases its page
    // and is deleted once no reader holds it.
    void tearDown();

    int32_t tileSizeCode;
    int32_t tileWidth;
    int32_t tileHeight;
    int32_t bytesPerTileRow;
    int32_t bytesPerTile;
    int32_t tileCount;
    int32_t rows;
    int32_t columns;
    PagingSystemInterface* temporarySystem; // the session's temporary paging
    PageTableId temporaryPageTable;
    PagingSystemInterface* sourceSystem;
    PageTableId sourcePageTable;
    bool tileLocksPresent;

private:
    std::unique_ptr<std::atomic<Tile*>[]> _tiles;
    std::mutex _temporaryMutex;
    std::mutex _retiredMutex;
    std::vector<Tile*> _retired;
};

} // namespace Pixlore

#endif
