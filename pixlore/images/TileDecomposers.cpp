/*
 * Lays the rows of a provider into the tiles of a tiled image, as image rows or as image columns.
 * The area is worked through in bands: a band is one row of tiles, or one column of tiles for the
 * column walks, and its tiles are the units. The base constructor clips the source to the image
 * and works out the bands, then the derived constructor picks the splitter that draws the pixels.
 * run takes a job buffer for each band, reads the tiles in, cuts source rows into them and stores
 * them, which keeps pixels the source does not cover.
 */
#include "pixlore/images/TileDecomposers.h"

#include "pixlore/images/TiledImage.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/rows/PixelRowOperations.h"
#include "pixlore/rows/RgbaBlending.h"
#include "pixlore/runtime/SessionCallbacks.h"
#include "pixlore/session/PIXLORESession.h"

#include <algorithm>
#include <new>

namespace Pixlore {

namespace {

// An RGB key keeps the transparency of RGBA rows: pixels whose alpha is 0
// are left out, whatever their colour (the factory's 32-bit splitters
// compare whole pixels with the key).
RowSplitter* pasteSplitter(int32_t dataType, int32_t kind, bool keyed, const PixelValue& key)
{
    if (keyed && dataType == kThirtyTwoBit && key.pixelType == kRgbPixel) {
        // The column kinds need a splitter that steps down a tile, the others one that runs along
        // it. A failed allocation gives null, which _setSplitter turns into bad_alloc.
        if (kind == kColumnForward || kind == kColumnReversed)
            return new (std::nothrow) RgbaTransparentColumnRowSplitter(kind, key);
        return new (std::nothrow) RgbaTransparentRowSplitter(kind, key);
    }
    return createRowSplitter(dataType, kind, keyed, &key);
}

} // namespace

// ClippedDraw ------------------------------------------------------------------

ClippedDraw::ClippedDraw(RowProviderInterface* source, RowSplitter* inner, bool reversed)
    : _source(source), _inner(inner), _reversed(reversed)
{
}

// Fetches the runs of the provider's current row, so it must be called before another row is read.
// That is why _pairs does not allow two rows at once when runs are in use.
void ClippedDraw::setSourceRow(const void* row, int width)
{
    _inner->setSourceRow(row, width);
    collectRuns(*_source, width, _runs);
    if (!_reversed)
        return;
    // Source index i is pixel width - 1 - i of the row.
    for (PixelRun& run : _runs)
        run.start = width - run.start - run.length;
    // Mirroring turns the order round, and split's binary search needs the runs in ascending
    // order.
    std::reverse(_runs.begin(), _runs.end());
}

void ClippedDraw::setTileColumn(int stride, int column)
{
    _inner->setTileColumn(stride, column);
}

// Draws the parts of the requested span that lie in runs and leaves the other tile pixels as they
// are. With a run over 5 to 7, a request for 4 pixels from source index 4 becomes 3 pixels from 5,
// one place further into the tile.
void ClippedDraw::split(void* tileData, int tileIndex, int sourceIndex, int count)
{
    const int64_t end = int64_t(sourceIndex) + count;
    // Finds the first run that ends beyond sourceIndex; the runs before it cannot touch the span.
    auto first = std::lower_bound(_runs.begin(), _runs.end(), sourceIndex,
                                  [](const PixelRun& run, int64_t at) { return int64_t(run.start) + run.length <= at; });
    for (auto run = first; run != _runs.end() && run->start < end; ++run) {
        int64_t from = std::max<int64_t>(run->start, sourceIndex);
        int64_t to = std::min<int64_t>(int64_t(run->start) + run->length, end);
        if (from < to)
            _inner->split(tileData, int(tileIndex + (from - sourceIndex)), int(from), int(to - from));
    }
}

// TiledImageDecomposer -----------------------------------------------------------

TiledImageDecomposer::TiledImageDecomposer(TiledImage* target, RowProviderInterface* source,
                                           const PixelPoint& origin, bool columns, bool reversed)
    : _image(target), _source(source), _origin(origin), _region{0, 0, -1, -1}, _empty(true), _columns(columns),
      _reversed(reversed), _splitter(nullptr), _twoColumn(nullptr), _rowsDone(0), _totalRows(0), _sourceWidth(0),
      _sourceRowBytes(0), _tileBytes(target->tileBytes()), _tileRowBytes(target->tileRowBytes()),
      _bandExtent(columns ? target->tileWidth() : target->tileHeight()),
      _crossExtent(columns ? target->tileHeight() : target->tileWidth()), _units(0), _bands(0), _firstBand(0),
      _crossFirst(0), _firstOffset(0), _lastCount(0), _sourceIndexBase(0), _progressCounter(0),
      _progressInterval(1), _view(nullptr), _monitor(nullptr), _continue(true)
{
    // A null source counts as 0 by 0, which leaves no rows to walk.
    Size size = _source ? _source->getSize() : Size{0, 0};
    _sourceWidth = std::max(size.width, 0);
    _totalRows = std::max(size.height, 0);
    _sourceRowBytes = dataTypeRowBytes(_sourceWidth, target->getDataModel()->dataType());
    // About one report per hundredth of the work: 1000 rows give an interval of 10.
    _progressInterval = _totalRows <= 100 ? 1 : _totalRows / 100;
    // Column decomposers take the source's rows as image columns.
    Size covered = columns ? Size{_totalRows, _sourceWidth} : Size{_sourceWidth, _totalRows};
    // The region's corners are inclusive, hence the + 1 in the counts below.
    _empty = !clipRegion(*target->getSize(), covered, origin, _region);
    if (!_empty) {
        // The cross axis runs along a source row, the band axis from one source row to the next.
        // The column walks swap x and y here, so the rest of the code can share one set of
        // numbers.
        int32_t cross0 = columns ? _region.y0 : _region.x0, cross1 = columns ? _region.y1 : _region.x1;
        int32_t band0 = columns ? _region.x0 : _region.y0, band1 = columns ? _region.x1 : _region.y1;
        // For cross pixels 100 to 299 and tiles of 128: first tile 0, 299 / 128 - 0 + 1 = 3 units,
        // first offset 100 and last count 44. The tiles take 28 + 128 + 44 = 200 pixels.
        _crossFirst = cross0 / _crossExtent;
        _units = cross1 / _crossExtent - _crossFirst + 1;
        _firstOffset = cross0 % _crossExtent;
        _lastCount = cross1 % _crossExtent + 1;
        _bands = band1 / _bandExtent - band0 / _bandExtent + 1;
        // A reversed walk meets the far end of the region first, so it starts at the last band.
        _firstBand = (reversed ? band1 : band0) / _bandExtent;
        // The source index of the first visible pixel: with an origin of -20 the region starts at
        // 0 and the base is 20.
        _sourceIndexBase = cross0 - (columns ? origin.y : origin.x);
    }
    // Without a session there is no monitor, and the walk runs without reports or cancelling.
    PIXLORESession* session = PIXLORESession::getSession();
    if (session) {
        _monitor = session->getProgressMonitor();
        registerWith(session->getJobManager());
    }
}

TiledImageDecomposer::~TiledImageDecomposer() = default;

// _plain takes ownership of the splitter, while _splitter points at whatever does the drawing: the
// splitter itself, or the wrapper that limits it to runs. reversedIndexes must match the
// splitter's direction, or the runs would select the wrong pixels.
void TiledImageDecomposer::_setSplitter(RowSplitter* splitter, bool reversedIndexes)
{
    if (!splitter)
        throw std::bad_alloc();
    _plain.reset(splitter);
    if (_source && _source->hasRuns()) {
        _clipped.reset(_columns ? new ClippedColumnDraw(_source.get(), splitter, reversedIndexes)
                                : new ClippedDraw(_source.get(), splitter, reversedIndexes));
        _splitter = _clipped.get();
        return;
    }
    _splitter = splitter;
    // Left null when the splitter cannot lay two columns, and not reached for sources with runs;
    // _pairs reads null as one column at a time.
    _twoColumn = _columns ? dynamic_cast<ColumnSplitter*>(splitter) : nullptr;
}

int32_t TiledImageDecomposer::getUnitBytes()
{
    return _tileBytes;
}

// Width counts bands and height counts tiles per band in both directions of walking, so these are
// not image axes.
void TiledImageDecomposer::getExtent(Size* extent)
{
    extent->width = _bands;
    extent->height = _units;
}

bool TiledImageDecomposer::isReversed()
{
    return _reversed;
}

void TiledImageDecomposer::getProgress(int32_t* done, int32_t* total)
{
    *done = _rowsDone;
    *total = _totalRows;
}

// Where the k-th row read lands on the band axis. For origin 10 and 4 rows, a reversed walk gives
// 13, 12, 11, 10.
int64_t TiledImageDecomposer::_bandCoordinate(int32_t k) const
{
    int64_t origin = _columns ? _origin.x : _origin.y;
    return _reversed ? origin + _totalRows - 1 - k : origin + k;
}

bool TiledImageDecomposer::_inRegion(int64_t coordinate) const
{
    return _columns ? coordinate >= _region.x0 && coordinate <= _region.x1
                    : coordinate >= _region.y0 && coordinate <= _region.y1;
}

// Division rounds towards zero, so -5 would appear to be in band 0. Callers therefore test
// _inRegion first.
int32_t TiledImageDecomposer::_bandOf(int64_t coordinate) const
{
    return int32_t(coordinate / _bandExtent);
}

// Called once before each row is read. The counter has to exceed the interval, so an interval of
// 10 reports on every 11th row. Once the monitor refuses, _continue stays false and the loops end.
bool TiledImageDecomposer::_progress()
{
    ++_rowsDone;
    if (!_monitor || ++_progressCounter <= _progressInterval)
        return true;
    _progressCounter = 0;
    if (!_monitor->progress(_totalRows - _source->rowsRemaining(), _totalRows))
        _continue = false;
    return _continue;
}

// Two slots let the first row of a pair stay valid while the second is fetched.
const uint8_t* TiledImageDecomposer::_readRow(int slot)
{
    return fetchRow(*_source, _rows[slot], _sourceRowBytes);
}

// Draws the current source row into tiles first to first + count - 1 of the band, with data
// pointing at tile first. position is the line within the tile, or the column for column walks.
void TiledImageDecomposer::_cut(uint8_t* data, int32_t first, int32_t count, int32_t position)
{
    if (_columns)
        _splitter->setTileColumn(_image->tileWidth(), position);
    for (int32_t t = first; t < first + count; ++t) {
        // The band's first and last tiles may be covered in part; those between take their full
        // extent.
        int32_t start = t == 0 ? _firstOffset : 0;
        int32_t end = t == _units - 1 ? _lastCount : _crossExtent;
        // With a first offset of 100, tiles of 128 and base 0, tile 0 starts at source index 0 and
        // tile 1 at 128 - 100 = 28, just after the 28 pixels tile 0 took.
        int32_t sourceIndex = _sourceIndexBase + t * _crossExtent + start - _firstOffset;
        uint8_t* tile = data + int64_t(t - first) * _tileBytes;
        if (!_columns)
            tile += int64_t(position) * _tileRowBytes;
        _splitter->split(tile, start, sourceIndex, end - start);
    }
}

// Tiles are read before drawing because partly covered tiles, keyed pixels and blending all need
// what is already there.
void TiledImageDecomposer::_readTiles(int32_t band, int32_t first, int32_t count, void* data)
{
    if (_columns)
        _image->readTiles(TiledImage::TileCoordinates{_crossFirst + first, band}, count, true, data);
    else
        _image->readTiles(TiledImage::TileCoordinates{band, _crossFirst + first}, count, false, data);
}

void TiledImageDecomposer::_storeTiles(int32_t band, int32_t first, int32_t count)
{
    // The view is read anew: a transfer may have handed the job another buffer.
    if (!_columns) {
        _image->writeTiles(TiledImage::TileCoordinates{band, _crossFirst + first}, count, _view->buffer);
        return;
    }
    // The tiles of a column are written one at a time, each from its own place in the buffer.
    for (int32_t t = 0; t < count; ++t)
        _image->writeTile(TiledImage::TileCoordinates{_crossFirst + first + t, band},
                          static_cast<uint8_t*>(_view->buffer) + int64_t(t) * _tileBytes);
}

bool TiledImageDecomposer::_pairs(int32_t k, int32_t band, bool chunked) const
{
    // Two columns at once need a splitter that lays both; two rows, a chunked
    // top-down walk over rows without runs.
    if (_columns ? !_twoColumn : (!chunked || _reversed || _clipped))
        return false;
    // A second row must be left both by the count and in the provider itself.
    if (k + 1 >= _totalRows || _source->rowsRemaining() < 1)
        return false;
    // Both rows share one set of loaded tiles, so the next one must fall in the same band and
    // inside the region.
    int64_t next = _bandCoordinate(k + 1);
    return _inRegion(next) && _bandOf(next) == band;
}

void TiledImageDecomposer::_setSourceRows(const uint8_t* first, const uint8_t* second, int32_t neighbour)
{
    _splitter->setSourceRow(first, _sourceWidth);
    if (second && _twoColumn)
        _twoColumn->setSecondSourceRow(second, neighbour);
}

// Used when the buffer holds the whole band: tiles are read once, take all of the band's rows and
// are stored once. k moves on by the rows used, so the next band continues from there.
void TiledImageDecomposer::_wholeBand(int32_t band, int32_t& k)
{
    _readTiles(band, 0, _units, _view->buffer);
    const int32_t neighbour = _reversed ? -1 : 1;
    while (_continue && k < _totalRows && _source->rowsRemaining() > 0 && _inRegion(_bandCoordinate(k)) &&
           _bandOf(_bandCoordinate(k)) == band) {
        // Cancelling leaves the loop but not the function, so rows already cut are still stored
        // below.
        if (!_progress())
            break;
        int32_t position = int32_t(_bandCoordinate(k) - int64_t(band) * _bandExtent);
        const uint8_t* first = _readRow(0);
        const uint8_t* second = nullptr;
        // If the monitor refuses here, second stays null and the first row, already read, is still
        // drawn.
        if (_pairs(k, band, false) && _progress())
            second = _readRow(1);
        _setSourceRows(first, second, neighbour);
        // A pair of columns is cut from the first one's place; the second lies beside it.
        _cut(static_cast<uint8_t*>(_view->buffer), 0, _units, position);
        k += second ? 2 : 1;
    }
    _storeTiles(band, 0, _units);
}

// Used when the buffer is smaller than the band. Since the tiles cannot all stay loaded, each row
// or pair goes through the band chunk by chunk, with a read and a store for every chunk.
void TiledImageDecomposer::_chunkedBand(int32_t band, int32_t& k)
{
    while (_continue && k < _totalRows && _source->rowsRemaining() > 0 && _inRegion(_bandCoordinate(k)) &&
           _bandOf(_bandCoordinate(k)) == band) {
        if (!_progress())
            break;
        int32_t position = int32_t(_bandCoordinate(k) - int64_t(band) * _bandExtent);
        const uint8_t* first = _readRow(0);
        const uint8_t* second = nullptr;
        if (_pairs(k, band, true) && _progress())
            second = _readRow(1);
        const bool rowPair = second && !_columns;
        // One row or a pair of columns is set once for all chunks. A pair of rows has to be set
        // again in each chunk, because the splitter holds one row at a time.
        if (!rowPair)
            _setSourceRows(first, second, _reversed ? -1 : 1);
        for (int32_t chunk = 0; chunk < _units;) {
            // At least one unit is taken, so the loop moves forward; the last chunk is cut to what
            // is left.
            int32_t count = std::min(std::max(_view->units, 1), _units - chunk);
            _readTiles(band, chunk, count, _view->buffer);
            // Taken after the read, so that it is the buffer the job holds now.
            uint8_t* data = static_cast<uint8_t*>(_view->buffer);
            if (rowPair) {
                _setSourceRows(first, nullptr, 0);
                _cut(data, chunk, count, position);
                _setSourceRows(second, nullptr, 0);
                // The second row lies directly below the first, as _pairs lets rows pair up in a
                // top-down walk only. Each transfer thus serves two rows.
                _cut(data, chunk, count, position + 1);
            } else {
                _cut(data, chunk, count, position);
            }
            _storeTiles(band, chunk, count);
            chunk += count;
        }
        k += second ? 2 : 1;
    }
}

void TiledImageDecomposer::run()
{
    int32_t k = 0;
    // An empty region reads no rows at all, yet the monitor still gets the final report below.
    if (!_empty && _splitter) {
        // Rows before the region, in walking order, are read past.
        while (_continue && k < _totalRows && _source->rowsRemaining() > 0 && !_inRegion(_bandCoordinate(k))) {
            if (!_progress())
                break;
            _readRow(0);
            ++k;
        }
        for (int32_t b = 0; b < _bands && _continue && k < _totalRows; ++b) {
            int32_t band = _firstBand + (_reversed ? -b : b);
            // The buffer is held for one band at a time and given back before the next.
            _view = acquireBuffer();
            if (!_view->buffer)
                throw std::bad_alloc();
            if (_view->units >= _units)
                _wholeBand(band, k);
            else
                _chunkedBand(band, k);
            releaseBuffer();
        }
    }
    // Rows beyond the region are left unread, so this brings the count up to the total. A
    // cancelled walk skips it.
    if (_continue && _monitor)
        _monitor->progress(_totalRows, _totalRows);
}

// The four walks ---------------------------------------------------------------

TiledImageTopDownRowDecomposer::TiledImageTopDownRowDecomposer(TiledImage* target, RowProviderInterface* source,
                                                               const PixelPoint& origin, int32_t mirror, bool keyed,
                                                               const PixelValue& key)
    : TiledImageTopDownRowDecomposer(target, source, origin, mirror, keyed, key, false)
{
}

TiledImageTopDownRowDecomposer::TiledImageTopDownRowDecomposer(TiledImage* target, RowProviderInterface* source,
                                                               const PixelPoint& origin, int32_t mirror, bool keyed,
                                                               const PixelValue& key, bool reversed)
    : TiledImageDecomposer(target, source, origin, false, reversed)
{
    // The base is complete by now, so _setSplitter can ask the source about runs. A non-zero
    // mirror selects right-to-left drawing and has runs mirrored to match.
    _setSplitter(pasteSplitter(target->getDataModel()->dataType(), mirror ? kRightToLeft : kLeftToRight, keyed, key),
                 mirror != 0);
}

TiledImageTopDownRowDecomposer::TiledImageTopDownRowDecomposer(TiledImage* target, RowProviderInterface* source,
                                                               const PixelPoint& origin, int32_t mirror,
                                                               int32_t opacity, bool alphaTested)
    : TiledImageDecomposer(target, source, origin, false, false)
{
    // Blending takes the same top-down walk with a different splitter; the walk itself knows
    // nothing of opacity.
    _setSplitter(createBlendRowSplitter(mirror, opacity, alphaTested, nullptr), mirror != 0);
}

// Only the order of lines differs: the first source row lands on line origin.y + rows - 1 and the
// walk goes upwards, with origin still the top edge.
TiledImageBottomUpRowDecomposer::TiledImageBottomUpRowDecomposer(TiledImage* target, RowProviderInterface* source,
                                                                 const PixelPoint& origin, int32_t mirror,
                                                                 bool keyed, const PixelValue& key)
    : TiledImageTopDownRowDecomposer(target, source, origin, mirror, keyed, key, true)
{
}

TiledImageLeftRightColumnDecomposer::TiledImageLeftRightColumnDecomposer(TiledImage* target,
                                                                         RowProviderInterface* source,
                                                                         const PixelPoint& origin, int32_t kind,
                                                                         bool keyed, const PixelValue& key)
    : TiledImageLeftRightColumnDecomposer(target, source, origin, kind, keyed, key, false)
{
}

TiledImageLeftRightColumnDecomposer::TiledImageLeftRightColumnDecomposer(TiledImage* target,
                                                                         RowProviderInterface* source,
                                                                         const PixelPoint& origin, int32_t kind,
                                                                         bool keyed, const PixelValue& key,
                                                                         bool reversed)
    : TiledImageDecomposer(target, source, origin, true, reversed)
{
    // Any kind other than kColumnForward is treated as kColumnReversed, and the same value decides
    // whether runs are mirrored.
    int32_t splitKind = kind == kColumnForward ? kColumnForward : kColumnReversed;
    _setSplitter(pasteSplitter(target->getDataModel()->dataType(), splitKind, keyed, key),
                 splitKind == kColumnReversed);
}

// The first source row becomes the rightmost column, origin.x + rows - 1, and later rows follow to
// its left.
TiledImageRightLeftColumnDecomposer::TiledImageRightLeftColumnDecomposer(TiledImage* target,
                                                                         RowProviderInterface* source,
                                                                         const PixelPoint& origin, int32_t kind,
                                                                         bool keyed, const PixelValue& key)
    : TiledImageLeftRightColumnDecomposer(target, source, origin, kind, keyed, key, true)
{
}

} // namespace Pixlore
