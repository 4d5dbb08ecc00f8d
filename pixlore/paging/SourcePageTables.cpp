/*
 * Works out the tile grid of an image file and keeps the page tables of a source-backed paging
 * system under registry ids. Tile positions and page ids both reduce to one linear index, counted
 * row by row. The list owns the tables given to it and takes the registry lock around each lookup
 * or change. A found table is handed out as a plain pointer with the lock already released, so it
 * must not be destroyed while a caller still uses it.
 */
#include "pixlore/paging/SourcePageTables.h"

#include "pixlore/models/DataModel.h"

#include <limits>
#include <new>

namespace Pixlore {

bool SourceGeometry::set(int32_t tileSizeCode, const Size& size, int32_t type)
{
    int32_t edgeHeight = 0, edgeWidth = 0;
    tileEdgeForCode(tileSizeCode, edgeHeight, edgeWidth);
    int32_t rowBytes = dataTypeRowBytes(edgeWidth, type);
    if (edgeHeight <= 0 || edgeWidth <= 0 || rowBytes <= 0 || size.width < 1 || size.height < 1)
        return false;
    // Rounds up, so a partial tile at an edge counts as a whole one: height 1000 with tile height
    // 256 gives 1255 / 256 = 4 rows.
    int64_t rows = (int64_t(size.height) + edgeHeight - 1) / edgeHeight;
    int64_t columns = (int64_t(size.width) + edgeWidth - 1) / edgeWidth;
    int64_t tileBytes = int64_t(edgeHeight) * rowBytes;
    if (rows * columns > std::numeric_limits<int32_t>::max() || tileBytes > std::numeric_limits<int32_t>::max())
        return false;
    // Nothing is assigned before all checks have passed, so a refused call leaves the earlier
    // geometry intact.
    width = size.width;
    height = size.height;
    dataType = type;
    tileWidth = edgeWidth;
    tileHeight = edgeHeight;
    tileRows = static_cast<int32_t>(rows);
    tilesPerRow = static_cast<int32_t>(columns);
    tileCount = static_cast<int32_t>(rows * columns);
    bytesPerTileRow = rowBytes;
    bytesPerTile = static_cast<int32_t>(tileBytes);
    return true;
}

int32_t SourceGeometry::indexOf(int32_t row, int32_t column) const
{
    if (row < 0 || row >= tileRows || column < 0 || column >= tilesPerRow)
        return -1;
    return row * tilesPerRow + column;
}

int32_t SourceGeometry::indexOf(const PageId& page) const
{
    // Both words must match: {5, 0} gives 5, {5, 1} gives -1.
    return page.first >= 0 && page.first < tileCount && page == PagingId::fromIndex(page.first) ? page.first : -1;
}

SourcePageTable::SourcePageTable(std::unique_ptr<PageSourceInterface> source, const SourceGeometry& geometry)
    : _source(std::move(source)), _geometry(geometry), _pagesInUse(0)
{
}

SourcePageTable::~SourcePageTable() = default;

SourcePageTableList::SourcePageTableList() : _tables(0x7fffffff)
{
    _tables.ensureLock();
}

SourcePageTableList::~SourcePageTableList()
{
    _tables.lock();
    while (_tables.getCount() > 0) {
        SourcePageTable* table = static_cast<SourcePageTable*>(_tables.getAt(0));
        _tables.removeObject(table);
        delete table;
    }
    _tables.unlock();
    _tables.clear();
}

PageTableId SourcePageTableList::add(SourcePageTable* table)
{
    _tables.lock();
    int32_t id;
    try {
        id = _tables.add(table);
    } catch (const std::bad_alloc&) {
        _tables.unlock();
        // The list took ownership with the call, so a table that cannot be numbered is deleted
        // here.
        delete table;
        return PagingId::invalid();
    }
    _tables.unlock();
    return PagingId::fromIndex(id);
}

SourcePageTable* SourcePageTableList::find(const PageTableId& id)
{
    if (id != PagingId::fromIndex(id.first))
        return nullptr;
    _tables.lock();
    SourcePageTable* table = static_cast<SourcePageTable*>(_tables.find(id.first));
    _tables.unlock();
    return table;
}

void SourcePageTableList::destroy(const PageTableId& id)
{
    if (id != PagingId::fromIndex(id.first))
        return;
    _tables.lock();
    IdRegistry::Node* node = _tables.remove(id.first);
    SourcePageTable* table = node ? static_cast<SourcePageTable*>(node->object) : nullptr;
    _tables.unlock();
    // Deleted after unlocking, so that letting go of the source does not hold up other lookups.
    delete table;
}

int32_t SourcePageTableList::getCount()
{
    _tables.lock();
    int32_t count = _tables.getCount();
    _tables.unlock();
    return count;
}

} // namespace Pixlore
