/*
 * Keeps private copies of image tiles and serves byte reads and writes from them. An access maps
 * its byte column and row to a tile, searches that tile row's list and loads the tile on a miss.
 * The slots own the copies and the lists only link them, so a copy must leave its list before it
 * takes another tile. The atomic flags set by storing threads tell a read-only cache which copies
 * to read again.
 */
#include "pixlore/contexts/ContextTileCache.h"

#include "pixlore/images/TiledImage.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

// TileModifiedReactor ----------------------------------------------------------

TileModifiedReactor::TileModifiedReactor(ImageImp* image) : _image(image), _tileCount(0), _tileColumns(0)
{
    int32_t rows = 0;
    _tileCount = image->getTileGrid(rows, _tileColumns);
    _flags.reset(new std::atomic<uint8_t>[size_t(std::max(_tileCount, 1))]);
    for (int32_t i = 0; i < _tileCount; ++i)
        _flags[size_t(i)].store(0, std::memory_order_relaxed);
    // Registers last: a store on another thread may call tileModified at once, and the flags must
    // exist by then.
    _image->addReactor(this);
}

TileModifiedReactor::~TileModifiedReactor()
{
    if (_image)
        _image->removeReactor(this);
}

void TileModifiedReactor::tileModified(int32_t tileRow, int32_t tileColumn)
{
    int64_t index = int64_t(tileRow) * _tileColumns + tileColumn;
    if (index >= 0 && index < _tileCount)
        _flags[size_t(index)].store(1, std::memory_order_release);
}

bool TileModifiedReactor::isModified(int32_t tileRow, int32_t tileColumn) const
{
    return _flags[size_t(int64_t(tileRow) * _tileColumns + tileColumn)].load(std::memory_order_acquire) != 0;
}

void TileModifiedReactor::clearModified(int32_t tileRow, int32_t tileColumn)
{
    _flags[size_t(int64_t(tileRow) * _tileColumns + tileColumn)].store(0, std::memory_order_release);
}

// TileCache --------------------------------------------------------------------

TileCache::TileCache(TiledImage* image, bool writable, int32_t capacity)
    : _tileRows(0), _tileColumns(0), _tileRowBytes(image->tileRowBytes()), _tileHeight(image->tileHeight()),
      _writable(writable), _capacity(writable ? 1 : std::max(capacity, 1)), _insertPosition(0), _evictPosition(0),
      _entries(size_t(_capacity), nullptr), _image(image)
{
    image->getTileGrid(_tileRows, _tileColumns);
    _rowLists.assign(size_t(_tileRows), nullptr);
    _reactor.reset(new TileModifiedReactor(image));
}

TileCache::TileCache(uint8_t* pixels, int32_t rowStride, int32_t height)
    : _tileRows(1), _tileColumns(1), _tileRowBytes(rowStride), _tileHeight(height), _writable(true), _capacity(1),
      _insertPosition(0), _evictPosition(0), _entries(1, nullptr), _image(nullptr)
{
    // The entry borrows the caller's pixels: its own buffer stays empty, so deleting the entry
    // leaves the image's memory alone.
    CachedTile* entry = new CachedTile;
    entry->data = pixels;
    entry->lastRow = height - 1;
    entry->rowBytes = rowStride;
    entry->writable = true;
    _entries[0] = entry;
    _rowLists.assign(1, entry);
}

TileCache::~TileCache()
{
    // The reactor goes first: the stores below need not reach this cache.
    _reactor.reset();
    _deleteEntries(true);
}

void TileCache::abandon()
{
    // The image is gone: the reactor has nothing to leave.
    if (_reactor)
        _reactor->forgetImage();
    _image = nullptr;
    _deleteEntries(false);
}

void TileCache::_deleteEntries(bool store)
{
    for (CachedTile*& entry : _entries) {
        if (!entry)
            continue;
        if (store && _image)
            _writeBack(*entry);
        delete entry;
        entry = nullptr;
    }
    std::fill(_rowLists.begin(), _rowLists.end(), nullptr);
}

uint64_t TileCache::read(int64_t byteColumn, int32_t y, int32_t count)
{
    CachedTile* entry = _entryFor(byteColumn, y);
    const int64_t offset = byteColumn - entry->firstByte;
    // Clips at the end of the row: with rows of 10 bytes, 4 bytes asked for at offset 8 give
    // available 2, and the other two stay 0.
    const int64_t available = std::min<int64_t>(count, entry->rowBytes - offset);
    uint64_t value = 0;
    if (available > 0)
        std::memcpy(&value, entry->data + int64_t(y - entry->firstRow) * entry->rowBytes + offset, size_t(available));
    return value;
}

void TileCache::write(int64_t byteColumn, int32_t y, int32_t count, uint64_t value)
{
    CachedTile* entry = _entryFor(byteColumn, y);
    const int64_t offset = byteColumn - entry->firstByte;
    const int64_t available = std::min<int64_t>(count, entry->rowBytes - offset);
    if (available > 0)
        std::memcpy(entry->data + int64_t(y - entry->firstRow) * entry->rowBytes + offset, &value, size_t(available));
    entry->dirty = true;
}

void TileCache::flushAll()
{
    if (!_image)
        return;
    _deleteEntries(true);
    // All slots are empty now, so filling starts again at the first, and both positions must
    // agree.
    _insertPosition = _evictPosition = 0;
}

TileCache::CachedTile* TileCache::_entryFor(int64_t byteColumn, int32_t y)
{
    if (!_image)
        return _entries[0];
    // With tiles 64 rows high and 256 bytes wide, byte 600 of row 70 lies in tile row 1, column 2.
    // Nothing here checks the grid, so the caller must pass a position inside the image.
    const int32_t row = y / _tileHeight;
    const int32_t column = int32_t(byteColumn / _tileRowBytes);
    CachedTile* entry = _find(row, column);
    return entry ? entry : _load(row, column);
}

// Moves a hit to the front of its list, so repeated access to one tile finds it at once; eviction
// goes by slot and is not affected. A writable copy is not read again, since that would lose its
// unsaved changes.
TileCache::CachedTile* TileCache::_find(int32_t row, int32_t column)
{
    CachedTile* entry = _rowLists[size_t(row)];
    while (entry && entry->tileColumn != column)
        entry = entry->next;
    if (!entry)
        return nullptr;
    if (!entry->writable && _reactor->isModified(row, column)) {
        // Stored over by someone else: a fresh copy in the same slot.
        _unlink(entry);
        // Cleared before the copy is read: a store that arrives during the read sets the flag
        // again, and the next lookup takes another copy. Clearing afterwards would hide that
        // store.
        _reactor->clearModified(row, column);
        _copyIn(*entry, row, column);
    } else {
        _unlink(entry);
    }
    _pushFront(entry);
    return entry;
}

TileCache::CachedTile* TileCache::_load(int32_t row, int32_t column)
{
    CachedTile* entry = nullptr;
    if (_writable) {
        entry = _entries[0];
        if (entry) {
            // Unlinking finds the list through the old tileRow, so it must come before _copyIn
            // sets the new one. If the store throws, the entry keeps its slot and stays dirty, and
            // the next load tries again.
            _unlink(entry);
            _writeBack(*entry);
        } else {
            entry = _entries[0] = new CachedTile;
        }
    } else {
        // Once all slots are full, both positions name the slot of the oldest copy. With capacity
        // 2, the third tile loaded goes to slot 0 and replaces the first, even if the first was
        // read last.
        if (_entries[size_t(_insertPosition)]) {
            CachedTile* evicted = _entries[size_t(_evictPosition)];
            _unlink(evicted);
            delete evicted;
            _entries[size_t(_evictPosition)] = nullptr;
            _evictPosition = (_evictPosition + 1) % _capacity;
        }
        entry = new CachedTile;
        _entries[size_t(_insertPosition)] = entry;
        _insertPosition = (_insertPosition + 1) % _capacity;
    }
    _reactor->clearModified(row, column);
    _copyIn(*entry, row, column);
    _pushFront(entry);
    return entry;
}

void TileCache::_copyIn(CachedTile& entry, int32_t row, int32_t column)
{
    entry.buffer.resize(_image->tileBytes());
    entry.data = entry.buffer.data();
    entry.firstByte = int64_t(column) * _tileRowBytes;
    entry.firstRow = row * _tileHeight;
    entry.lastRow = entry.firstRow + _tileHeight - 1;
    entry.rowBytes = _tileRowBytes;
    entry.tileRow = row;
    entry.tileColumn = column;
    entry.writable = _writable;
    entry.dirty = false;
    _image->readTile(TiledImage::TileCoordinates{row, column}, entry.data);
}

void TileCache::_writeBack(CachedTile& entry)
{
    if (!entry.writable || !entry.dirty || !entry.data || !_image)
        return;
    Tile* tile = _image->lockTileForWrite(TiledImage::TileCoordinates{entry.tileRow, entry.tileColumn});
    try {
        _image->writeTile(tile, entry.data);
    } catch (...) {
        // The lock must be given back on failure too; dirty stays set then, so the changes still
        // count as unsaved.
        _image->unlockTileForWrite(tile);
        throw;
    }
    _image->unlockTileForWrite(tile);
    entry.dirty = false;
}

void TileCache::_unlink(CachedTile* entry)
{
    if (!_image)
        return;
    if (entry->previous)
        entry->previous->next = entry->next;
    else if (_rowLists[size_t(entry->tileRow)] == entry)
        _rowLists[size_t(entry->tileRow)] = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    entry->next = entry->previous = nullptr;
}

void TileCache::_pushFront(CachedTile* entry)
{
    CachedTile*& head = _rowLists[size_t(entry->tileRow)];
    entry->previous = nullptr;
    entry->next = head;
    if (head)
        head->previous = entry;
    head = entry;
}

} // namespace Pixlore
