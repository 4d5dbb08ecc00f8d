/*
 * Keeps the tiles of one image in an array of atomic pointers, each tile recording the paging
 * system, table and page where its bytes lie. The grid's size must be set before allocate makes
 * the empty array, which put then fills. A tile may sit in several grids at once, and its share
 * count decides which of them frees its page and deletes it.
 */
#include "pixlore/images/TileGrid.h"

#include "pixlore/models/DataModel.h"
#include "pixlore/runtime/Synchronization.h"

namespace Pixlore {

Tile::Tile(int32_t row, int32_t column, ReadManyWriteOneLock* lock)
    : table(PagingId::invalid()), page(PagingId::invalid()), system(nullptr), lock(lock), row(row), column(column),
      blank(false), _shareCount(1)
{
}

Tile::~Tile()
{
    delete lock;
}

bool Tile::read(void* buffer) const
{
    if (blank || !system)
        return false;
    system->readPage(table, page, buffer);
    return true;
}

void Tile::setLocation(PagingSystemInterface* pagingSystem, const PageTableId& pageTable, const PageId& pageId)
{
    system = pagingSystem;
    table = pageTable;
    page = pageId;
}

int32_t Tile::release()
{
    int32_t left = _shareCount.fetch_sub(1) - 1;
    if (left < 0) {
        _shareCount.fetch_add(1);
        return 0;
    }
    return left;
}

TileGrid::TileGrid()
    : tileSizeCode(5), tileWidth(0), tileHeight(0), bytesPerTileRow(0), bytesPerTile(0), tileCount(0), rows(0),
      columns(0), temporarySystem(nullptr), temporaryPageTable(PagingId::invalid()), sourceSystem(nullptr),
      sourcePageTable(PagingId::invalid()), tileLocksPresent(true)
{
}

TileGrid::~TileGrid()
{
    tearDown();
}

bool TileGrid::setGeometry(int32_t width, int32_t height, int32_t code, int32_t dataType)
{
    int32_t edgeHeight = 0, edgeWidth = 0;
    tileEdgeForCode(code, edgeHeight, edgeWidth);
    int32_t rowBytes = dataTypeRowBytes(edgeWidth, dataType);
    if (edgeWidth <= 0 || edgeHeight <= 0 || rowBytes <= 0 || width < 1 || height < 1)
        return false;
    // Sizes round up so that a partial tile still gets a place: height 100 with an edge of 64
    // gives (100 + 63) / 64 = 2 rows. The 64-bit sums keep a size near INT32_MAX from overflowing
    // before the limit is checked.
    int64_t tileRows = (int64_t(height) + edgeHeight - 1) / edgeHeight;
    int64_t tileColumns = (int64_t(width) + edgeWidth - 1) / edgeWidth;
    if (tileRows * tileColumns > kMaximumTiles)
        return false;
    tileSizeCode = code;
    tileWidth = edgeWidth;
    tileHeight = edgeHeight;
    bytesPerTileRow = rowBytes;
    bytesPerTile = edgeHeight * rowBytes;
    rows = int32_t(tileRows);
    columns = int32_t(tileColumns);
    tileCount = int32_t(tileRows * tileColumns);
    return true;
}

void TileGrid::allocate()
{
    _tiles.reset(new std::atomic<Tile*>[size_t(tileCount)]);
    // tearDown tests each entry for null, so a place must hold null until put fills it. Replacing
    // the array does not release the tiles of an earlier one.
    for (int32_t index = 0; index < tileCount; ++index)
        _tiles[size_t(index)].store(nullptr);
}

PageTableId TileGrid::temporaryTableFor(const PageTableId& tileTable)
{
    // Two threads storing into shared tiles must not both make a table.
    std::lock_guard<std::mutex> hold(_temporaryMutex);
    if (temporaryPageTable.isInvalid() || temporaryPageTable == tileTable)
        temporaryPageTable = temporarySystem->createPageTable(rows, columns, bytesPerTile);
    return temporaryPageTable;
}

PageTableId TileGrid::temporaryTable()
{
    std::lock_guard<std::mutex> hold(_temporaryMutex);
    if (temporaryPageTable.isInvalid())
        temporaryPageTable = temporarySystem->createPageTable(rows, columns, bytesPerTile);
    return temporaryPageTable;
}

void TileGrid::retire(Tile* tile)
{
    std::lock_guard<std::mutex> hold(_retiredMutex);
    _retired.push_back(tile);
}

namespace {

void deleteTile(Tile* tile)
{
    // A reader that took the tile before it left the grid finishes first.
    if (tile->lock) {
        tile->lock->writeLock(-1);
        tile->lock->writeUnlock();
    }
    if (tile->system)
        tile->system->releasePage(tile->table, tile->page);
    delete tile;
}

} // namespace

void TileGrid::tearDown()
{
    if (_tiles) {
        for (int32_t index = 0; index < tileCount; ++index) {
            Tile* tile = _tiles[size_t(index)].exchange(nullptr);
            // A tile that another grid still shares stays alive with its page; the last grid to
            // let go of it deals with both.
            if (tile && tile->release() == 0)
                deleteTile(tile);
        }
        _tiles.reset();
    }
    std::lock_guard<std::mutex> hold(_retiredMutex);
    // Retired tiles were already released to a count of 0 when a store took them out of the grid,
    // so they are deleted without another release.
    for (Tile* tile : _retired)
        deleteTile(tile);
    _retired.clear();
}

} // namespace Pixlore
