/*
 * Serves image tiles as pages by cutting them out of the pixel rows a codec iterates over, and can
 * keep tiles in a second paging system so that later reads skip the codec. A page id is a tile
 * index, and the table's entry for that tile records whether it is in use, its backing page and
 * whether that page holds the pixels. Allocation comes first, since it reserves the backing page;
 * reads then go to the backing system or through _loadTiles, and _store marks tiles as cached.
 * Releasing or detaching the last page in use destroys the table.
 */
#include "pixlore/paging/DelayLoadPageSystem.h"

#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/runtime/DataBuffer.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/RunTimeInterface.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Pixlore {

namespace {

[[noreturn]] void cannotRead()
{
    throwException<FileIOException>("Read file error", RunTimeInterface::kReadFailed);
}

[[noreturn]] void cannotStore()
{
    throwException<FileIOException>("Write file error", RunTimeInterface::kWriteFailed);
}

// Zeroes a row from the given bit on; pixels run from the top bit of each byte.
void zeroBitsFrom(uint8_t* row, int64_t bit, int64_t bytes)
{
    int64_t byte = bit / 8;
    // With bit 10, byte 1 is masked with the low byte of 0xFF << 6, which is 0xC0 and keeps its
    // top two bits; clearing then goes on from byte 2.
    if (bit % 8 != 0 && byte < bytes) {
        row[byte] &= static_cast<uint8_t>(0xFF << (8 - bit % 8));
        ++byte;
    }
    if (byte < bytes)
        std::memset(row + byte, 0, static_cast<size_t>(bytes - byte));
}

// Ends the iterator's pass however the load ends.
class PassGuard {
public:
    explicit PassGuard(RowIteratorInterface* rows) : _rows(rows) {}
    ~PassGuard()
    {
        // An exception leaving a destructor would end the program, so one raised by finish stops
        // here.
        try {
            _rows->finish();
        } catch (PIXLOREException* raised) {
            CaughtException owned(raised);
        }
    }
    PassGuard(const PassGuard&) = delete;
    PassGuard& operator=(const PassGuard&) = delete;

private:
    RowIteratorInterface* _rows;
};

} // namespace

class DelayLoadPageSystem::Table : public SourcePageTable {
public:
    struct Entry {
        // Stays invalid when the table does not cache or the backing system grants no page; the
        // tile is then cut from the file at each read.
        PageId backing = PagingId::invalid();
        bool inUse = false;
        bool cached = false; // the backing page holds the tile
    };

    Table(std::unique_ptr<PageSourceInterface> source, const SourceGeometry& geometry, bool caching)
        : SourcePageTable(std::move(source), geometry), caching(caching), backingTable(PagingId::invalid()),
          entries(size_t(geometry.tileCount))
    {
    }

    void use() { ++_pagesInUse; }
    void unuse() { --_pagesInUse; }

    bool caching;
    PageTableId backingTable;
    std::vector<Entry> entries;
};

DelayLoadPageSystem::DelayLoadPageSystem(PagingSystemInterface* backing) : _backing(backing) {}

DelayLoadPageSystem::~DelayLoadPageSystem() = default;

PageTableId DelayLoadPageSystem::createSourcePageTable(std::unique_ptr<PageSourceInterface> source,
                                                       int32_t tileSizeCode, const Size& size, int32_t dataType,
                                                       bool caching)
{
    SourceGeometry geometry;
    // Caching without a backing system is refused here, so the other methods use _backing
    // unchecked once a table caches.
    if (!source || !geometry.set(tileSizeCode, size, dataType) || (caching && !_backing))
        return PagingId::invalid();
    Table* table;
    try {
        table = new Table(std::move(source), geometry, caching);
    } catch (const std::bad_alloc&) {
        return PagingId::invalid();
    }
    if (caching) {
        // The backing table has the same rows and columns, so allocatePage can pass its row and
        // column straight on.
        table->backingTable = _backing->createPageTable(geometry.tileRows, geometry.tilesPerRow, geometry.bytesPerTile);
        if (table->backingTable.isInvalid()) {
            // Not in _tables yet, so nothing else would free it.
            delete table;
            return PagingId::invalid();
        }
    }
    return _tables.add(table);
}

DelayLoadPageSystem::Table* DelayLoadPageSystem::_table(const PageTableId& id)
{
    // The cast holds because createSourcePageTable is the one place that adds to _tables, and it
    // adds a Table.
    return static_cast<Table*>(_tables.find(id));
}

int32_t DelayLoadPageSystem::getTableCount()
{
    return _tables.getCount();
}

PageTableId DelayLoadPageSystem::getBackingPageTable(const PageTableId& id)
{
    Table* table = _table(id);
    return table ? table->backingTable : PagingId::invalid();
}

bool DelayLoadPageSystem::isWritable(const PageTableId& id)
{
    Table* table = _table(id);
    return table && table->caching;
}

PageTableId DelayLoadPageSystem::getInvalidPageTable()
{
    return _backing ? _backing->getInvalidPageTable() : PagingId::invalid();
}

bool DelayLoadPageSystem::isInvalidPageTable(const PageTableId& id)
{
    return _backing ? _backing->isInvalidPageTable(id) : id.isInvalid();
}

PageTableId DelayLoadPageSystem::createPageTable(int32_t, int32_t, int32_t)
{
    return PagingId::invalid(); // tables come from createSourcePageTable
}

PageId DelayLoadPageSystem::allocatePage(const PageTableId& id, int32_t row, int32_t column)
{
    Table* table = _table(id);
    int32_t index = table ? table->geometry().indexOf(row, column) : -1;
    if (index < 0)
        return PagingId::invalid();
    Table::Entry& entry = table->entries[size_t(index)];
    // A tile counts once however often it is allocated, so a single releasePage ends it. A refused
    // backing page does not fail the allocation.
    if (!entry.inUse) {
        if (table->caching)
            entry.backing = _backing->allocatePage(table->backingTable, row, column);
        entry.inUse = true;
        table->use();
    }
    return PagingId::fromIndex(index);
}

// Resets the tile's entry and destroys the table with its last page, so neither the table
// reference nor its entries may be touched afterwards. detachPage passes false for releaseBacking
// because the caller keeps that page.
void DelayLoadPageSystem::_forget(const PageTableId& id, Table& table, int32_t index, bool releaseBacking)
{
    Table::Entry& entry = table.entries[size_t(index)];
    // Every backing page goes back, read or not, so the backing table can end.
    if (releaseBacking && table.caching && !entry.backing.isInvalid())
        _backing->releasePage(table.backingTable, entry.backing);
    entry = Table::Entry();
    table.unuse();
    if (table.pagesInUse() == 0)
        _tables.destroy(id);
}

void DelayLoadPageSystem::releasePage(const PageTableId& id, const PageId& page)
{
    Table* table = _table(id);
    int32_t index = table ? table->geometry().indexOf(page) : -1;
    // A second release of the same page is ignored; counting it would destroy the table while
    // other pages are in use.
    if (index >= 0 && table->entries[size_t(index)].inUse)
        _forget(id, *table, index, true);
}

void DelayLoadPageSystem::detachPage(const PageTableId& id, const PageId& page, void* buffer, PageId& backingPage)
{
    backingPage = PagingId::invalid();
    Table* table = _table(id);
    int32_t index = table ? table->geometry().indexOf(page) : -1;
    if (index < 0 || !table->entries[size_t(index)].inUse)
        return;
    // The buffer is filled only on this path; for a cached tile it stays untouched and the pixels
    // are found in the backing page.
    if (!table->entries[size_t(index)].cached) {
        readPage(id, page, buffer);
        // The caller takes the backing page for the tile: it must hold it.
        if (table->caching && !table->entries[size_t(index)].cached)
            _store(*table, &index, 1, buffer);
    }
    // Must be taken before _forget, which clears the entry and may destroy the table.
    backingPage = table->entries[size_t(index)].backing;
    _forget(id, *table, index, false);
}

void DelayLoadPageSystem::_store(Table& table, const int32_t* indexes, int32_t count, const void* source)
{
    if (!table.caching)
        cannotStore();
    // The backing pages are gathered first, so a tile without one raises before anything is
    // written.
    std::vector<PageId> backing(size_t(count), PagingId::invalid());
    for (int32_t i = 0; i < count; ++i) {
        backing[size_t(i)] = table.entries[size_t(indexes[i])].backing;
        if (backing[size_t(i)].isInvalid())
            cannotStore(); // never allocated: nowhere to keep it
    }
    _backing->writePages(table.backingTable, backing.data(), count, source);
    // Set only after the write has returned, so a write that raises marks no new tile as cached.
    for (int32_t i = 0; i < count; ++i)
        table.entries[size_t(indexes[i])].cached = true;
}

void DelayLoadPageSystem::readPage(const PageTableId& id, const PageId& page, void* destination)
{
    readPages(id, 1, &page, destination);
}

void DelayLoadPageSystem::readPages(const PageTableId& id, int32_t count, const PageId* ids, void* destination)
{
    Table* table = _table(id);
    if (!table || count <= 0 || !ids || !destination)
        return;
    const SourceGeometry& geometry = table->geometry();
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    std::vector<int32_t> run;
    std::vector<PageId> backing;
    // Splits the ids into runs that one call can serve. With 4 tiles per row, uncached tiles 2, 3,
    // 4 become the run 2, 3 and then 4 alone, which lies in the next band. Cached runs may be in
    // any order.
    for (int32_t first = 0; first < count;) {
        int32_t index = geometry.indexOf(ids[first]);
        // An unknown id is skipped and its slot in the destination is left as it was.
        if (index < 0) {
            ++first;
            continue;
        }
        uint8_t* at = bytes + int64_t(first) * geometry.bytesPerTile;
        run.assign(1, index);
        bool cached = table->entries[size_t(index)].cached;
        for (int32_t next = first + 1; next < count; ++next) {
            int32_t following = geometry.indexOf(ids[next]);
            if (following < 0 || table->entries[size_t(following)].cached != cached)
                break;
            // Uncached runs are cut from one band of source rows.
            if (!cached && (following != run.back() + 1 || following / geometry.tilesPerRow != index / geometry.tilesPerRow))
                break;
            run.push_back(following);
        }
        int32_t length = static_cast<int32_t>(run.size());
        if (cached) {
            backing.clear();
            for (int32_t member : run)
                backing.push_back(table->entries[size_t(member)].backing);
            _backing->readPages(table->backingTable, length, backing.data(), at);
        } else {
            int32_t row = index / geometry.tilesPerRow;
            _loadTiles(*table, row, index - row * geometry.tilesPerRow, length, at);
            // Keeping a copy is a saving, not a duty: a full paging volume
            // only means the tiles are cut from the file again next time.
            std::vector<int32_t> keep;
            for (int32_t member : run)
                if (table->entries[size_t(member)].inUse && !table->entries[size_t(member)].backing.isInvalid())
                    keep.push_back(member);
            // The run is stored whole or not at all: its tiles lie packed at the destination, so
            // leaving one out would pair the later pages with the wrong pixels.
            if (table->caching && keep.size() == run.size()) {
                try {
                    _store(*table, keep.data(), length, at);
                } catch (PIXLOREException* raised) {
                    CaughtException owned(raised);
                }
            }
        }
        first += length;
    }
}

void DelayLoadPageSystem::writePage(const PageTableId& id, const PageId& page, const void* source)
{
    writePages(id, &page, 1, source);
}

void DelayLoadPageSystem::writePages(const PageTableId& id, const PageId* ids, int32_t count, const void* source)
{
    if (count <= 0)
        return;
    Table* table = _table(id);
    if (!table || !ids || !source)
        cannotStore();
    std::vector<int32_t> indexes;
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = table->geometry().indexOf(ids[i]);
        // Unlike a read, a write with one unknown id raises, and does so before any tile is
        // stored.
        if (index < 0)
            cannotStore();
        indexes.push_back(index);
    }
    _store(*table, indexes.data(), count, source);
}

// Cuts neighbouring tiles of one band in a single pass: each source row is split into one piece
// per tile, which avoids walking the rows again for every tile.
void DelayLoadPageSystem::_loadTiles(Table& table, int32_t row, int32_t column, int32_t count, uint8_t* destination)
{
    const SourceGeometry& geometry = table.geometry();
    const int64_t tileRowBytes = geometry.bytesPerTileRow;
    const int64_t spanBytes = count * tileRowBytes;
    const int64_t bits = dataTypeBits(geometry.dataType);
    // Whatever the source leaves out reads as zero: rows below the image,
    // pixels right of it, rows the codec does not deliver.
    std::memset(destination, 0, size_t(count) * size_t(geometry.bytesPerTile));
    const int64_t firstRow = int64_t(row) * geometry.tileHeight;
    const int64_t firstColumn = int64_t(column) * geometry.tileWidth;
    // With tiles 256 high and an image of 600 rows, band 2 starts at row 512 and ends at 599, so
    // 88 rows are read and the rest stays zero.
    const int64_t lastRow = std::min<int64_t>(firstRow + geometry.tileHeight, geometry.height) - 1;
    const int64_t lastColumn = std::min<int64_t>(firstColumn + count * int64_t(geometry.tileWidth), geometry.width) - 1;
    if (firstRow > lastRow || firstColumn > lastColumn)
        return;
    ReadImageFileFrameInterface* frame = table.source()->getFrame();
    std::unique_ptr<RowIteratorInterface> rows(frame ? frame->getRowIterator() : nullptr);
    if (!rows)
        cannotRead();
    // Declared after rows, so it is destroyed first and finish still has a live iterator.
    PassGuard pass(rows.get());
    int64_t rowCount = lastRow - firstRow + 1;
    int64_t width = lastColumn - firstColumn + 1;
    // An iterator that cannot be held to a region delivers whole frame rows.
    bool wholeFrame = true;
    int64_t skipBytes = 0;
    if (SubRegionRowIteratorInterface* region = dynamic_cast<SubRegionRowIteratorInterface*>(rows.get())) {
        region->setFirst(int32_t(firstRow), int32_t(firstColumn));
        region->setLast(int32_t(lastRow), int32_t(lastColumn));
        int32_t clippedRow = 0, clippedColumn = 0;
        // The region is read back because the iterator may have clipped it; the loop must not
        // expect more than it reports.
        region->getLast(clippedRow, clippedColumn);
        rowCount = std::min<int64_t>(rowCount, clippedRow - firstRow + 1);
        width = std::min<int64_t>(width, clippedColumn - firstColumn + 1);
        wholeFrame = false;
    } else {
        skipBytes = firstColumn * bits / 8; // tile edges keep this a whole byte
    }
    if (rowCount <= 0 || width <= 0)
        return;
    int64_t rowBytes = rows->getBytesPerRow();
    // Large enough both for a full row from the iterator and for the span copied below, which may
    // reach past the image's right edge.
    int64_t bufferBytes = std::max(spanBytes + skipBytes, rowBytes);
    if (rowBytes < 0 || bufferBytes > std::numeric_limits<int32_t>::max())
        cannotRead();
    DataBuffer buffer(static_cast<int32_t>(bufferBytes));
    rows->start();
    // Without a region the pass begins at the top of the frame, so the rows above the band are
    // stepped over.
    for (int64_t skipped = 0; wholeFrame && skipped < firstRow; ++skipped)
        if (!rows->next())
            return;
    for (int64_t delivered = 0; delivered < rowCount; ++delivered) {
        // Cleared for each row so that bytes getRow does not fill cannot carry over from the row
        // before.
        std::memset(buffer.data(), 0, size_t(buffer.size()));
        rows->getRow(buffer);
        uint8_t* piece = buffer.data() + skipBytes;
        zeroBitsFrom(piece, width * bits, spanBytes);
        // With two tiles of 4 bytes per row, bytes 0 to 3 go to the first tile and 4 to 7 to the
        // second, a whole tile further on in the destination.
        for (int32_t tile = 0; tile < count; ++tile)
            std::memcpy(destination + int64_t(tile) * geometry.bytesPerTile + delivered * tileRowBytes,
                        piece + tile * tileRowBytes, size_t(tileRowBytes));
        if (!rows->next())
            break;
    }
}

} // namespace Pixlore
