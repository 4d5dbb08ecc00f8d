/*
 * Delivers a rectangular region of an image row by row in one of eight orientations, where an
 * output row may be an image row or an image column. createRowComposer picks the composer by the
 * image's class and the orientation. Each composer tracks an image position that moves by 1 or -1
 * per output row, and leaves the direction within a row to its stitcher. The tiled composer also
 * keeps a band of tiles loaded between calls, and getNextRow and skipRow share _advance, which
 * moves the position and gives the band back once it is used up.
 */
#include "pixlore/images/RowComposers.h"

#include "pixlore/images/StaticImage.h"
#include "pixlore/images/TiledImage.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/session/PIXLORESession.h"

#include <algorithm>
#include <new>

namespace Pixlore {

namespace {

// Relies on the four column orientations being numbered 0 to 3 without a gap.
bool isColumnOrientation(int32_t orientation)
{
    return orientation >= kColumnsDown && orientation <= kColumnsUpRightToLeft;
}

// The stitcher kind of an orientation of 0 to 7.
int32_t stitcherKindOf(int32_t orientation)
{
    switch (orientation) {
    case kTopDownMirrored:
    case kBottomUpMirrored:
        return kRightToLeft;
    case kColumnsDown:
    case kColumnsDownRightToLeft:
        return kColumnForward;
    case kColumnsUp:
    case kColumnsUpRightToLeft:
        return kColumnReversed;
    default:
        return kLeftToRight;
    }
}

// Rows bottom to top, or columns right to left.
bool walksBackwards(int32_t orientation)
{
    // Bottom-to-top columns are not listed: that reversal lies within an output row and is the
    // stitcher's work, while this function is about the order of the rows.
    return orientation == kBottomUpRows || orientation == kBottomUpMirrored ||
           orientation == kColumnsDownRightToLeft || orientation == kColumnsUpRightToLeft;
}

} // namespace

RowProviderInterface* createRowComposer(ImageImp* image, const Size& size, const PixelPoint& origin,
                                        int32_t orientation)
{
    // The tiled constructors throw std::bad_alloc when they get no stitcher or copier, so that
    // failure also ends in the null return below.
    try {
        if (TiledImage* tiled = dynamic_cast<TiledImage*>(image)) {
            switch (orientation) {
            case kTopDownRows:
            case kTopDownMirrored:
                return new TiledRowComposerTopDown(tiled, size, origin, orientation == kTopDownMirrored);
            case kBottomUpRows:
            case kBottomUpMirrored:
                return new TiledRowComposerBottomUp(tiled, size, origin, orientation == kBottomUpMirrored);
            case kColumnsDown:
            case kColumnsUp:
                return new TiledRowComposerLeftRight(tiled, size, origin, stitcherKindOf(orientation));
            case kColumnsDownRightToLeft:
            case kColumnsUpRightToLeft:
                return new TiledRowComposerRightLeft(tiled, size, origin, stitcherKindOf(orientation));
            default:
                return nullptr;
            }
        }
        if (StaticImage* buffer = dynamic_cast<StaticImage*>(image))
            return new StaticImageRowComposer(buffer, size, origin, orientation);
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

RowComposer::~RowComposer() = default;

// StaticImageRowComposer -----------------------------------------------------------

StaticImageRowComposer::StaticImageRowComposer(StaticImage* image, const Size& size, const PixelPoint& origin,
                                               int32_t orientation)
    : _image(image), _outputWidth(0), _outputRows(0), _rowsDelivered(0), _position(0), _step(1), _startIndex(0),
      _rowBytes(0)
{
    bool known = orientation >= kColumnsDown && orientation <= kBottomUpMirrored;
    bool columns = isColumnOrientation(orientation);
    bool backwards = walksBackwards(orientation);
    int32_t dataType = image->getDataModel()->dataType();
    _outputWidth = columns ? size.height : size.width;
    // An unknown orientation gets zero rows and no stitcher, so getNextRow does nothing and
    // isValid is false.
    _outputRows = known ? (columns ? size.width : size.height) : 0;
    _step = backwards ? -1 : 1;
    int32_t first = columns ? origin.x : origin.y;
    int32_t extent = columns ? size.width : size.height;
    // Going backwards starts at the last line of the region: origin 10 and extent 5 give 14, and
    // the steps of -1 end at 10.
    _position = backwards ? first + extent - 1 : first;
    _startIndex = columns ? origin.y : origin.x;
    _rowBytes = dataTypeRowBytes(_outputWidth, dataType);
    if (known)
        _stitcher.reset(createRowStitcher(dataType, stitcherKindOf(orientation), false, nullptr));
}

void StaticImageRowComposer::getNextRow(DataBuffer& row)
{
    if (_rowsDelivered >= _outputRows || !_stitcher)
        return;
    _stitcher->setOutputRow(prepareRow(row, _rowBytes), 0, _outputWidth);
    // The whole image is treated as one tile: stride and position select the line, and _startIndex
    // the first pixel along it.
    _stitcher->setTileRow(_image->getRowStride(), _position);
    _stitcher->stitch(_image->getPixels(), _startIndex, _outputWidth);
    _position += _step;
    ++_rowsDelivered;
}

int32_t StaticImageRowComposer::rowsRemaining()
{
    return _outputRows - _rowsDelivered;
}

Size StaticImageRowComposer::getSize()
{
    return Size{_outputWidth, _outputRows};
}

DataModel* StaticImageRowComposer::getDataModel()
{
    return _image->getDataModel();
}

bool StaticImageRowComposer::hasRuns()
{
    return false;
}

bool StaticImageRowComposer::getNextRun(int32_t& start, int32_t& length)
{
    start = 0;
    length = _outputWidth;
    return true;
}

void StaticImageRowComposer::hint() {}

int32_t StaticImageRowComposer::getRunCount()
{
    return 1;
}

int32_t StaticImageRowComposer::getRowBytes()
{
    return _rowBytes;
}

bool StaticImageRowComposer::isValid()
{
    return _image && _stitcher;
}

// TiledRowComposer -------------------------------------------------------------------

TiledRowComposer::TiledRowComposer(TiledImage* image, const Size& size, const PixelPoint& origin, bool columns,
                                   bool reversed, int32_t stitcherKind)
    : _image(image), _region{0, 0, -1, -1}, _columns(columns), _reversed(reversed), _outputRows(0),
      _rowsDelivered(0), _position(0), _twoColumn(nullptr), _heldColumn(-1), _outputWidth(0), _rowBytes(0),
      _tileBytes(image->tileBytes()), _tileRowBytes(image->tileRowBytes()), _units(0), _bands(0), _band(0),
      _crossFirst(0), _firstOffset(0), _lastCount(0), _positionInTile(0),
      _bandExtent(columns ? image->tileWidth() : image->tileHeight()),
      _crossExtent(columns ? image->tileHeight() : image->tileWidth()), _view(nullptr), _registered(false),
      _bandLoaded(false)
{
    // The region's bounds are inclusive, hence the + 1 in the counts below.
    _region.setFromOriginAndSize(origin, size);
    int32_t dataType = image->getDataModel()->dataType();
    _outputWidth = columns ? size.height : size.width;
    _outputRows = std::max(columns ? size.width : size.height, 0);
    _rowBytes = dataTypeRowBytes(_outputWidth, dataType);
    // "Cross" runs along an output row and "band" runs from one output row to the next; for
    // columns these are y and x, for rows x and y.
    int32_t cross0 = columns ? _region.y0 : _region.x0, cross1 = columns ? _region.y1 : _region.x1;
    int32_t band0 = columns ? _region.x0 : _region.y0, band1 = columns ? _region.x1 : _region.y1;
    if (_outputRows > 0 && _outputWidth > 0) {
        // With tiles 64 wide and x from 100 to 299, the first tile is 1, there are 4 units, the
        // first starts at offset 36 and the last gives 44 pixels: 28 + 64 + 64 + 44 = 200. An
        // empty region keeps all these at 0.
        _crossFirst = cross0 / _crossExtent;
        _units = cross1 / _crossExtent - _crossFirst + 1;
        _firstOffset = cross0 % _crossExtent;
        _lastCount = cross1 % _crossExtent + 1;
        _bands = band1 / _bandExtent - band0 / _bandExtent + 1;
    }
    _position = reversed ? band1 : band0;
    _band = _position / _bandExtent;
    _positionInTile = _position % _bandExtent;
    _stitcher.reset(createRowStitcher(dataType, stitcherKind, false, nullptr));
    if (!_stitcher)
        throw std::bad_alloc();
    // Points into the object _stitcher owns; null for row composers and for column stitchers that
    // cannot fill two outputs. The copier is needed only to hand out the column stitched ahead.
    _twoColumn = columns ? dynamic_cast<ColumnStitcher*>(_stitcher.get()) : nullptr;
    if (_twoColumn) {
        _copier.reset(createPixelCopier(dataType, false, nullptr));
        if (!_copier)
            throw std::bad_alloc();
    }
}

TiledRowComposer::~TiledRowComposer() = default;

void TiledRowComposer::_register()
{
    if (_registered)
        return;
    // Set before the session is looked up, so registration is tried only once, at the first
    // getNextRow or skipRow, even if there is no session.
    _registered = true;
    if (PIXLORESession* session = PIXLORESession::getSession())
        registerWith(session->getJobManager());
}

// The index first counts from the region's first tile in the band, so _crossFirst is added. Tile
// coordinates are row, then column, which is why the band changes places between the two calls.
void TiledRowComposer::_readTiles(int32_t first, int32_t count, void* data)
{
    if (_columns)
        _image->readTiles(TiledImage::TileCoordinates{_crossFirst + first, _band}, count, true, data);
    else
        _image->readTiles(TiledImage::TileCoordinates{_band, _crossFirst + first}, count, false, data);
}

void TiledRowComposer::_stitch(const uint8_t* data, int32_t first, int32_t count)
{
    // The index t counts within the whole band, not the chunk, so only the region's true first and
    // last tiles are trimmed. If one tile covers the width, both limits apply: x from 10 to 19
    // gives start 10, end 20.
    for (int32_t t = first; t < first + count; ++t) {
        int32_t start = t == 0 ? _firstOffset : 0;
        int32_t end = t == _units - 1 ? _lastCount : _crossExtent;
        _stitcher->stitch(data + int64_t(t - first) * _tileBytes, start, end - start);
    }
}

void TiledRowComposer::_releaseBand()
{
    // The flag makes repeated calls harmless: releaseBuffer runs once for each band loaded.
    if (_bandLoaded) {
        _bandLoaded = false;
        releaseBuffer();
    }
}

void TiledRowComposer::_advance()
{
    const int32_t step = _reversed ? -1 : 1;
    ++_rowsDelivered;
    _position += step;
    _positionInTile += step;
    if (_positionInTile < 0 || _positionInTile >= _bandExtent) {
        _releaseBand();
        _band += step;
        _positionInTile = _reversed ? _bandExtent - 1 : 0;
    }
    // After the last row the buffer goes back at once instead of waiting for another call or the
    // destructor.
    if (_rowsDelivered >= _outputRows)
        _releaseBand();
}

void TiledRowComposer::getNextRow(DataBuffer& row)
{
    _register();
    if (_rowsDelivered >= _outputRows) {
        _releaseBand();
        return;
    }
    uint8_t* out = prepareRow(row, _rowBytes);
    // This column was stitched together with the one before it, so a copy is enough and no tile is
    // touched. _advance must still run, as this may be the band's last column.
    if (_twoColumn && _position == _heldColumn) {
        _copier->copy(out, 0, _secondColumn.data(), 0, _outputWidth);
        _heldColumn = -1;
        _advance();
        return;
    }
    // The output is set once per row, before any stitching; the later calls for each tile or chunk
    // continue along the same row.
    _stitcher->setOutputRow(out, 0, _outputWidth);
    _stitcher->setTileRow(_tileRowBytes, _positionInTile);
    if (!_bandLoaded) {
        _view = acquireBuffer();
        // Thrown before _advance, so the failed row is not counted as delivered.
        if (!_view->buffer)
            throw std::bad_alloc();
        if (_view->units < _units) {
            // Less than a band: this row's tiles, chunk by chunk.
            for (int32_t chunk = 0; chunk < _units;) {
                // At least one tile is taken, so the loop moves on even if the view reports no
                // units. Ten tiles with 4 units granted are read as 4, 4 and 2.
                int32_t count = std::min(std::max(_view->units, 1), _units - chunk);
                _readTiles(chunk, count, _view->buffer);
                _stitch(static_cast<const uint8_t*>(_view->buffer), chunk, count);
                chunk += count;
            }
            // Called directly, because _bandLoaded is still false here and _releaseBand would do
            // nothing. The next row then asks for a buffer again and may be granted a full band.
            releaseBuffer();
            _advance();
            return;
        }
        _readTiles(0, _units, _view->buffer);
        _bandLoaded = true;
    }
    if (_twoColumn) {
        const int32_t step = _reversed ? -1 : 1;
        int32_t next = _position + step;
        // The neighbour must lie in the region and in the loaded tile column. The range test also
        // guards the division: -1 / 64 is 0 in C++ and would pass for band 0.
        if (next >= _region.x0 && next <= _region.x1 && next / _bandExtent == _band) {
            if (_secondColumn.size() < _rowBytes)
                _secondColumn.resize(_rowBytes);
            // The step tells the stitcher on which side the second column lies: 1 to the right, -1
            // to the left.
            _twoColumn->setSecondOutputRow(_secondColumn.data(), step);
            _heldColumn = next;
        }
    }
    // The view is read anew: the band's transfer may have handed the job another buffer.
    _stitch(static_cast<const uint8_t*>(_view->buffer), 0, _units);
    _advance();
}

void TiledRowComposer::skipRow()
{
    _register();
    if (_rowsDelivered >= _outputRows)
        return;
    // A column stitched ahead for this position is dropped, not delivered. Skipping reads no
    // tiles, but _advance may still release the band.
    if (_position == _heldColumn)
        _heldColumn = -1;
    _advance();
}

int32_t TiledRowComposer::rowsRemaining()
{
    return _outputRows - _rowsDelivered;
}

Size TiledRowComposer::getSize()
{
    return Size{_outputWidth, _outputRows};
}

DataModel* TiledRowComposer::getDataModel()
{
    return _image->getDataModel();
}

bool TiledRowComposer::hasRuns()
{
    return false;
}

bool TiledRowComposer::getNextRun(int32_t& start, int32_t& length)
{
    // The whole row is reported as a single run, which agrees with getRunCount.
    start = 0;
    length = _outputWidth;
    return true;
}

void TiledRowComposer::hint() {}

int32_t TiledRowComposer::getRunCount()
{
    return 1;
}

int32_t TiledRowComposer::getRowBytes()
{
    return _rowBytes;
}

bool TiledRowComposer::isValid()
{
    return _image && _stitcher;
}

int32_t TiledRowComposer::getUnitBytes()
{
    // A unit is one tile, so a band needs _units of them.
    return _tileBytes;
}

void TiledRowComposer::getExtent(Size* extent)
{
    // Width counts bands and height the tiles in a band, whether the bands are tile rows or tile
    // columns.
    extent->width = _bands;
    extent->height = _units;
}

bool TiledRowComposer::isReversed()
{
    return _reversed;
}

void TiledRowComposer::getProgress(int32_t* done, int32_t* total)
{
    *done = _position;
    *total = _outputRows;
}

// Mirroring changes only the stitcher; tiles are still read from left to right and bands from top
// to bottom.
TiledRowComposerTopDown::TiledRowComposerTopDown(TiledImage* image, const Size& size, const PixelPoint& origin,
                                                 bool mirrored)
    : TiledRowComposer(image, size, origin, false, false, mirrored ? kRightToLeft : kLeftToRight)
{
}

// The base class starts on the region's last row and walks up, with each band's lines taken from
// the bottom.
TiledRowComposerBottomUp::TiledRowComposerBottomUp(TiledImage* image, const Size& size, const PixelPoint& origin,
                                                   bool mirrored)
    : TiledRowComposer(image, size, origin, false, true, mirrored ? kRightToLeft : kLeftToRight)
{
}

// Bands are tile columns here, walked from left to right. A kind other than kColumnReversed counts
// as kColumnForward.
TiledRowComposerLeftRight::TiledRowComposerLeftRight(TiledImage* image, const Size& size, const PixelPoint& origin,
                                                     int32_t kind)
    : TiledRowComposer(image, size, origin, true, false, kind == kColumnReversed ? kColumnReversed : kColumnForward)
{
}

// Differs from the left-to-right composer only in the reversed flag: the last column comes first,
// and a column stitched ahead is the left neighbour.
TiledRowComposerRightLeft::TiledRowComposerRightLeft(TiledImage* image, const Size& size, const PixelPoint& origin,
                                                     int32_t kind)
    : TiledRowComposer(image, size, origin, true, true, kind == kColumnReversed ? kColumnReversed : kColumnForward)
{
}

} // namespace Pixlore
