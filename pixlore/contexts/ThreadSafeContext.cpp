/*
 * Gives bounded access to the pixels of one image in three ways: single units through the tile
 * cache, runs of pixels, and whole tiles lent to the caller. Over a tiled image, runs are cut at
 * tile borders and borrow each tile through the lending path, so a run fails while the caller
 * holds a lent tile. Lending flushes a writable cache first, which lets the lent copy include
 * earlier unit writes. Over a static image all three work straight on the image's buffer.
 */
#include "pixlore/contexts/ThreadSafeContext.h"

#include "pixlore/images/StaticImage.h"
#include "pixlore/images/TileGrid.h"
#include "pixlore/images/TiledImage.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/rows/RowOperations.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <algorithm>
#include <new>

namespace Pixlore {

namespace {

// In the order of the Unit values: the constructor fills _bounds[unit] from the entry of the same
// index.
const int32_t kUnitBits[] = {1, 8, 16, 32, 64};

[[noreturn]] void outOfBounds()
{
    throwException<ImageContextException>("Out of bounds request", 2);
}

[[noreturn]] void readOnly()
{
    throwException<ImageContextException>("Attempted Write with a ReadOnly Context", 1);
}

// Rounds down where plain division rounds towards zero: -3 by 8 gives -1, not 0, so a negative
// origin falls in the unit that holds it. The divisor must be positive.
int64_t floorDivide(int64_t value, int64_t by)
{
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

} // namespace

ThreadSafeContextImp::ThreadSafeContextImp(ImageImp* image, const Size& size, const PixelPoint& origin,
                                           int32_t accessMode, int32_t cacheTiles)
    : _pixelType(image->getDataModel()->pixelType()), _dataType(image->getDataModel()->dataType()),
      _region{origin.x, origin.y, int32_t(int64_t(origin.x) + size.width - 1),
              int32_t(int64_t(origin.y) + size.height - 1)},
      _writable(accessMode == kReadWriteAccess), _static(false), _staticBuffer(nullptr), _rowStride(0), _lentRow(-1),
      _lentColumn(-1), _lentTile(nullptr), _tiled(nullptr), _tileSize(image->getTileSize()),
      _fillValue(*image->getClearColor()), _lenient(false)
{
    // Turns the region into inclusive ranges of units. With 32-bit pixels, origin 4 and width 3,
    // the bytes run from 16 to 27 and the 64-bit units from 2 to 3, the count being rounded up. A
    // width of 0 gives last = first - 1, so nothing is inside.
    const int64_t bits = dataTypeBits(_dataType);
    for (int unit = 0; unit < kUnitCount; ++unit) {
        const int64_t u = kUnitBits[unit];
        const int64_t first = floorDivide(int64_t(origin.x) * bits, u);
        const int64_t count = (int64_t(size.width) * bits + u - 1) / u;
        _bounds[unit] = Bounds{first, first + count - 1};
    }
    if (StaticImage* still = dynamic_cast<StaticImage*>(image)) {
        _static = true;
        _writable = true;
        _staticBuffer = static_cast<uint8_t*>(still->getPixels());
        _rowStride = still->getRowStride();
        _cache.reset(new TileCache(_staticBuffer, _rowStride, still->getSize()->height));
    } else {
        _tiled = dynamic_cast<TiledImage*>(image);
        _cache.reset(new TileCache(_tiled, _writable, cacheTiles));
    }
}

ThreadSafeContextImp::~ThreadSafeContextImp()
{
    // A lent tile is unlocked only while the image is there. Without an image the cache is
    // abandoned first, so that deleting it neither stores nor unregisters.
    withImage([this](ImageImp* image) {
        _releaseLent(image != nullptr);
        if (!image)
            _cache->abandon();
        try {
            _cache.reset();
        } catch (PIXLOREException* raised) {
            // A store that fails here has nobody left to tell.
            delete raised;
        }
    });
}

// Expects an image that can still be called, since the lent tile is unlocked through it. Changes
// still in the cache are lost unless flush ran before.
void ThreadSafeContextImp::imageGone()
{
    _releaseLent(true);
    _cache->abandon();
}

void ThreadSafeContextImp::_releaseLent(bool imageAlive)
{
    if (_lentTile && imageAlive)
        _tiled->unlockTileForRead(_lentTile);
    _lentTile = nullptr;
    _lentBuffer.reset();
}

int32_t ThreadSafeContextImp::getPixelType()
{
    return _pixelType;
}

PixelValue* ThreadSafeContextImp::setBoundsChecking(bool strict)
{
    _lenient = !strict;
    // Cleared on every call, also when checking is switched back on. The pointer leads to the
    // context's own value, which lendTile also uses to fill tiles, so a change made through it
    // shows there too.
    _fillValue.clear();
    return &_fillValue;
}

void ThreadSafeContextImp::setFillValue(PixelValue value)
{
    _fillValue = value;
}

bool ThreadSafeContextImp::_inside(Unit unit, int32_t x, int32_t y) const
{
    return x >= _bounds[unit].first && x <= _bounds[unit].last && y >= _region.y0 && y <= _region.y1;
}

bool ThreadSafeContextImp::_runInside(int32_t y, int32_t x, int32_t count) const
{
    return count > 0 && x >= _region.x0 && int64_t(x) + count - 1 <= _region.x1 && y >= _region.y0 &&
           y <= _region.y1;
}

// Lenient mode does not cover writes: outside the bounds they throw in either mode. The bounds are
// tested first here, whereas putRun and fillRun test for read-only access first.
void ThreadSafeContextImp::_checkWrite(Unit unit, int32_t x, int32_t y) const
{
    if (!_inside(unit, x, y))
        outOfBounds();
    if (!_writable)
        readOnly();
}

uint64_t ThreadSafeContextImp::_fillBits(Unit unit) const
{
    // With highWord 1 and lowWord 0x00020003, a long unit gets 0x0000000100020003, an int
    // 0x00020003 and a short 3.
    const uint64_t both = uint64_t(_fillValue.highWord) << 32 | _fillValue.lowWord;
    switch (unit) {
    case kBitUnit:
    case kByteUnit:
        return _fillValue.lowByte();
    case kShortUnit:
        return both & 0xFFFF;
    case kIntUnit:
        return _fillValue.lowWord;
    default:
        return both;
    }
}

int32_t ThreadSafeContextImp::getBit(int32_t x, int32_t y)
{
    if (!_inside(kBitUnit, x, y)) {
        if (!_lenient)
            outOfBounds();
        return int32_t(_fillBits(kBitUnit));
    }
    return (_cache->read(x >> 3, y, 1) >> (7 - (x & 7))) & 1;
}

uint8_t ThreadSafeContextImp::getByte(int32_t x, int32_t y)
{
    if (!_inside(kByteUnit, x, y)) {
        if (!_lenient)
            outOfBounds();
        return uint8_t(_fillBits(kByteUnit));
    }
    return uint8_t(_cache->read(x, y, 1));
}

int16_t ThreadSafeContextImp::getShort(int32_t x, int32_t y)
{
    if (!_inside(kShortUnit, x, y)) {
        if (!_lenient)
            outOfBounds();
        return int16_t(_fillBits(kShortUnit));
    }
    return int16_t(_cache->read(int64_t(x) * 2, y, 2));
}

int32_t ThreadSafeContextImp::getInt(int32_t x, int32_t y)
{
    if (!_inside(kIntUnit, x, y)) {
        if (!_lenient)
            outOfBounds();
        return int32_t(_fillBits(kIntUnit));
    }
    return int32_t(_cache->read(int64_t(x) * 4, y, 4));
}

int64_t ThreadSafeContextImp::getLong(int32_t x, int32_t y)
{
    if (!_inside(kLongUnit, x, y)) {
        if (!_lenient)
            outOfBounds();
        return int64_t(_fillBits(kLongUnit));
    }
    return int64_t(_cache->read(int64_t(x) * 8, y, 8));
}

void ThreadSafeContextImp::setBit(int32_t x, int32_t y, uint8_t value)
{
    _checkWrite(kBitUnit, x, y);
    // The highest bit of a byte is its first pixel, so x = 10 gives byte 1 and mask 0x20. The
    // whole byte is read first so that the seven neighbours keep their values; any nonzero value
    // sets the bit.
    const uint8_t mask = uint8_t(0x80 >> (x & 7));
    const uint8_t byte = uint8_t(_cache->read(x >> 3, y, 1));
    _cache->write(x >> 3, y, 1, value ? byte | mask : byte & ~mask);
}

void ThreadSafeContextImp::setByte(int32_t x, int32_t y, uint8_t value)
{
    _checkWrite(kByteUnit, x, y);
    _cache->write(x, y, 1, value);
}

void ThreadSafeContextImp::setShort(int32_t x, int32_t y, int16_t value)
{
    _checkWrite(kShortUnit, x, y);
    _cache->write(int64_t(x) * 2, y, 2, uint16_t(value));
}

void ThreadSafeContextImp::setInt(int32_t x, int32_t y, int32_t value)
{
    _checkWrite(kIntUnit, x, y);
    _cache->write(int64_t(x) * 4, y, 4, uint32_t(value));
}

void ThreadSafeContextImp::setLong(int32_t x, int32_t y, int64_t value)
{
    _checkWrite(kLongUnit, x, y);
    _cache->write(int64_t(x) * 8, y, 8, uint64_t(value));
}

void ThreadSafeContextImp::flush()
{
    _cache->flushAll();
}

// The listed types use the getter of their own width and so take over its bounds check and lenient
// fill. A type not listed returns the value as constructed, with no check at all.
PixelValue ThreadSafeContextImp::getPixel(int32_t x, int32_t y)
{
    PixelValue value(_pixelType);
    switch (_pixelType) {
    case kBitonalPixel:
    case 0:
        value.lowWord = uint32_t(getBit(x, y));
        break;
    case 2:
        value.lowWord = uint16_t(getShort(x, y));
        break;
    case 3:
    case kRgbPixel:
        value.lowWord = uint32_t(getInt(x, y));
        break;
    case 4: {
        uint64_t both = uint64_t(getLong(x, y));
        value.lowWord = uint32_t(both);
        value.highWord = uint32_t(both >> 32);
        break;
    }
    case 1:
    case 6:
    case 7:
        value.lowWord = getByte(x, y);
        break;
    default:
        break;
    }
    return value;
}

void ThreadSafeContextImp::setPixel(int32_t x, int32_t y, PixelValue value)
{
    switch (_pixelType) {
    case kBitonalPixel:
    case 0:
        setBit(x, y, value.lowByte());
        break;
    case 2:
        setShort(x, y, int16_t(value.lowWord));
        break;
    case 3:
    case kRgbPixel:
        setInt(x, y, int32_t(value.lowWord));
        break;
    case 4:
        setLong(x, y, int64_t(uint64_t(value.highWord) << 32 | value.lowWord));
        break;
    case 1:
    case 6:
    case 7:
        setByte(x, y, value.lowByte());
        break;
    default:
        break;
    }
}

PixelCopier& ThreadSafeContextImp::_copier()
{
    if (!_pixelCopier) {
        _pixelCopier.reset(createPixelCopier(_dataType, false, nullptr));
        if (!_pixelCopier)
            throw std::bad_alloc();
    }
    return *_pixelCopier;
}

// Calls piece for each part of the run that lies in one tile. With 64 by 64 tiles, y = 70, x = 100
// and count = 100, the pieces are 28, 64 and 8 pixels long, and the first starts at index 6 * 64 +
// 36 = 420. With written set, the whole tile is stored after its piece, so if a later piece
// throws, the earlier ones stay stored.
template <class Piece>
void ThreadSafeContextImp::_eachPiece(int32_t y, int32_t x, int32_t count, bool written, Piece piece)
{
    if (_static) {
        piece(_staticBuffer + int64_t(y) * _rowStride, x, 0, count);
        return;
    }
    const int32_t tileRow = y / _tileSize.height;
    int32_t done = 0;
    int32_t offset = x % _tileSize.width;
    for (int32_t column = x / _tileSize.width; done < count; ++column) {
        const int32_t length = std::min(count - done, _tileSize.width - offset);
        void* data = nullptr;
        lendTile(tileRow, column, data);
        try {
            piece(static_cast<uint8_t*>(data), (y - tileRow * _tileSize.height) * _tileSize.width + offset, done,
                  length);
        } catch (...) {
            returnTile();
            throw;
        }
        if (written)
            returnTileWritten();
        else
            returnTile();
        done += length;
        offset = 0;
    }
}

void ThreadSafeContextImp::getRun(int32_t y, int32_t x, int32_t count, void* destination)
{
    PixelCopier& copier = _copier();
    const bool inside = _runInside(y, x, count);
    if (!inside) {
        // A run that is only partly outside is filled whole, including the pixels inside. An empty
        // run throws even in lenient mode.
        if (_lenient && count > 0) {
            copier.fill(destination, 0, _fillValue, count);
            return;
        }
        outOfBounds();
    }
    _eachPiece(y, x, count, false, [&](uint8_t* data, int32_t index, int32_t done, int32_t length) {
        copier.copy(destination, done, data, index, length);
    });
}

void ThreadSafeContextImp::putRun(int32_t y, int32_t x, int32_t count, const void* source)
{
    if (!_writable)
        readOnly();
    if (!_runInside(y, x, count))
        outOfBounds();
    PixelCopier& copier = _copier();
    _eachPiece(y, x, count, true, [&](uint8_t* data, int32_t index, int32_t done, int32_t length) {
        copier.copy(data, index, source, done, length);
    });
}

void ThreadSafeContextImp::fillRun(int32_t y, int32_t x, int32_t count, PixelValue value)
{
    if (!_writable)
        readOnly();
    if (!_runInside(y, x, count))
        outOfBounds();
    PixelCopier& copier = _copier();
    _eachPiece(y, x, count, true, [&](uint8_t* data, int32_t index, int32_t, int32_t length) {
        copier.fill(data, index, value, length);
    });
}

// The coordinates are checked against the image's whole grid, not the context's region; a static
// image ignores them and lends its entire buffer. The read lock taken here is held for as long as
// the tile is lent.
bool ThreadSafeContextImp::lendTile(int32_t tileRow, int32_t tileColumn, void*& data)
{
    if (_static) {
        data = _staticBuffer;
        return true;
    }
    if (_lentTile)
        throwException<ImageContextException>("Tile Already Allocated", 0);
    int32_t rows = 0, columns = 0;
    _tiled->getTileGrid(rows, columns);
    if (tileRow < 0 || tileColumn < 0 || tileRow >= rows || tileColumn >= columns)
        outOfBounds();
    // Allocated before the tile is locked, so a failed allocation leaves no lock behind.
    std::unique_ptr<DataBuffer> buffer(new DataBuffer(_tiled->tileBytes()));
    // The copy lent must hold what this context changed.
    if (_writable)
        flush();
    Tile* tile = _tiled->lockTileForRead(TiledImage::TileCoordinates{tileRow, tileColumn});
    try {
        // When read reports false, the whole copy is set to the fill value, so the caller gets
        // defined pixels.
        if (!tile->read(buffer->data()))
            _copier().fill(buffer->data(), 0, _fillValue, _tileSize.width * _tileSize.height);
    } catch (...) {
        _tiled->unlockTileForRead(tile);
        throw;
    }
    _lentTile = tile;
    _lentRow = tileRow;
    _lentColumn = tileColumn;
    _lentBuffer = std::move(buffer);
    data = _lentBuffer->data();
    return true;
}

// Drops the copy without storing it, so changes the caller made in it are lost. Does nothing when
// no tile is lent.
void ThreadSafeContextImp::returnTile()
{
    _releaseLent(true);
}

bool ThreadSafeContextImp::returnTileWritten()
{
    if (!_lentTile)
        return true;
    if (!_writable)
        readOnly();
    // The lent state is cleared before the store: if writeTile throws, the context can still lend
    // again, and the local pointer frees the buffer.
    _tiled->unlockTileForRead(_lentTile);
    _lentTile = nullptr;
    std::unique_ptr<DataBuffer> buffer = std::move(_lentBuffer);
    _tiled->writeTile(TiledImage::TileCoordinates{_lentRow, _lentColumn}, buffer->data());
    return true;
}

// Asks the image, not the cache, so flush must run first for changes still in the cache to count.
// Positions outside the grid answer false, where lendTile throws.
bool ThreadSafeContextImp::isTileStored(int32_t tileRow, int32_t tileColumn)
{
    if (_static)
        return true;
    int32_t rows = 0, columns = 0;
    _tiled->getTileGrid(rows, columns);
    if (tileRow < 0 || tileColumn < 0 || tileRow >= rows || tileColumn >= columns)
        return false;
    Tile* tile = _tiled->lockTileForRead(TiledImage::TileCoordinates{tileRow, tileColumn});
    const bool stored = !tile->blank;
    _tiled->unlockTileForRead(tile);
    return stored;
}

ImageContextImp* createImageContext(ImageImp* image, int32_t accessMode, const Size& size, const PixelPoint& origin,
                                    int32_t cacheTiles)
{
    // The constructor reads the data model at once, so an image without one must be turned away
    // here.
    if (!image || !image->getDataModel())
        return nullptr;
    return new ThreadSafeContextImp(image, size, origin, accessMode, cacheTiles);
}

} // namespace Pixlore
