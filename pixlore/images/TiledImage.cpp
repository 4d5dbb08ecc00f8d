/*
 * Holds an image as a grid of tiles whose pages lie in a source file's paging system or in the
 * session's temporary paging, and lets copies share tiles until one is written. A construct call
 * must succeed first; it fixes the size, data model and grid. Reads lock tiles, gather their pages
 * in runs and fill blank tiles with the clear colour. Stores end in _store, which gives a shared
 * or unwritable tile a new temporary page before committing. Pastes cut source rows into tiles
 * through decomposers, and closeSource moves tiles off the file.
 */
#include "pixlore/images/TiledImage.h"

#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/files/FileReadDescriptor.h"
#include "pixlore/images/PasteSource.h"
#include "pixlore/images/RowComposers.h"
#include "pixlore/images/TileDecomposers.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/paging/DelayLoadPageSystem.h"
#include "pixlore/paging/DirectReadPagingSystem.h"
#include "pixlore/posix/WinSynchronization.h"
#include "pixlore/runtime/BlockCopy.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/RunTimeInterface.h"
#include "pixlore/runtime/SessionCallbacks.h"
#include "pixlore/session/PIXLORESession.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace Pixlore {

namespace {

const char* const kConstructText = "TiledImage::construct";
// Files up to this many pixels are read whole.
const int64_t kEagerPixels = 0x100000;

// Throws when no session is open, so callers use the result without a check.
PIXLORESession& requireSession()
{
    PIXLORESession* session = PIXLORESession::getSession();
    if (!session)
        throwException<SystemException>("Invalid Page Volume", 2);
    return *session;
}

// Falls back to a WinReadWriteLock when there is no session or the session has no runtime. The
// result is not null, and the caller owns it.
ReadManyWriteOneLock* newReadWriteLock()
{
    PIXLORESession* session = PIXLORESession::getSession();
    ReadManyWriteOneLock* lock =
        session && session->getRunTime() ? session->getRunTime()->createReadWriteLock() : new WinReadWriteLock;
    if (!lock)
        throw std::bad_alloc();
    return lock;
}

int32_t tileEdgeOf(int32_t code)
{
    int32_t height = 0, width = 0;
    tileEdgeForCode(code, height, width);
    return width;
}

// Holds the write locks of tiles taken in grid order; lets go of the tiles
// in the grid at their places when it ends.
class WriteLocks {
public:
    // Locks count tiles of one grid row from left to right. Keeping to this order stops two
    // writers with overlapping ranges from each waiting for a tile the other holds.
    WriteLocks(TiledImage& image, const TiledImage::TileCoordinates& first, int32_t count) : _image(image)
    {
        _tiles.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            _tiles.push_back(image.lockTileForWrite(TiledImage::TileCoordinates{first.row, first.column + i}));
    }
    ~WriteLocks()
    {
        for (Tile* tile : _tiles)
            _image.unlockTileForWrite(tile);
    }
    WriteLocks(const WriteLocks&) = delete;
    WriteLocks& operator=(const WriteLocks&) = delete;

    // Handed out for changing: _store puts the replacement of a split tile into this list.
    std::vector<Tile*>& tiles() { return _tiles; }

private:
    TiledImage& _image;
    std::vector<Tile*> _tiles;
};

// Where a store puts a tile's bytes: its own page, or a new page of the
// temporary paging (fresh), kept only once every write has succeeded.
struct StorePlan {
    PagingSystemInterface* system;
    PageTableId table;
    PageId page;
    bool fresh;
    // Remembers the share count as seen while planning, so the commit step still splits the tile
    // when the other holder lets go in between.
    bool shared;
};

} // namespace

// Leaves an empty object that one of the construct calls must fill. An image is constructed once;
// a further construct call returns null and changes nothing.
TiledImage::TiledImage()
    : _registryId(IdRegistry::kInvalidId), _clearColor(0), _reactors(0x7fffffff), _contexts(this), _size{0, 0},
      _imageLock(newReadWriteLock()), _sourceSystem(nullptr), _sourceTable(PagingId::invalid()), _modified(false),
      _constructed(false), _lockTiles(true), _lockingFixed(false)
{
    _reactors.ensureLock();
}

TiledImage::~TiledImage()
{
    // No copy of this image is being made any more.
    _imageLock->writeLock(-1);
    // Contexts are cut loose while the tiles still exist; only then does the grid release them.
    _contexts.detachAll();
    _grid.tearDown();
    _imageLock->writeUnlock();
    _reactors.clear();
}

ReadManyWriteOneLock* TiledImage::_newTileLock()
{
    return newReadWriteLock();
}

// Both kFileTileSize and kDefaultTileSize come out as the model's own code here; only
// _tryDirectReads tells the two apart. Any other code must be one the model supports.
int32_t TiledImage::_resolveTileSizeCode(int32_t code, const DataModel& model) const
{
    if (code == kFileTileSize || code == kDefaultTileSize)
        return model.tileSizeCode();
    if (!model.isTileSizeSupported(code))
        throwException<ImageConstructionException>(kConstructText, 0);
    return code;
}

// --- construction ----------------------------------------------------------------

void TiledImage::_buildBlankGrid(const Size& size, const DataModel& model, int32_t tileSizeCode, bool locked)
{
    PagingSystemInterface* temporary = requireSession().getPagingManager();
    // The old tiles go before setGeometry changes tileCount, because tearDown uses that count to
    // walk the array.
    _grid.tearDown();
    if (!_grid.setGeometry(size.width, size.height, tileSizeCode, model.dataType()))
        throwException<ImageConstructionException>(kConstructText, 5);
    PageTableId table = temporary->createPageTable(_grid.rows, _grid.columns, _grid.bytesPerTile);
    if (temporary->isInvalidPageTable(table))
        throwException<ImageConstructionException>(kConstructText, 5);
    _grid.temporarySystem = temporary;
    _grid.sourceSystem = temporary;
    _grid.sourcePageTable = table;
    // A locked grid starts without a temporary table, and the first store that needs one makes it.
    // An unlocked grid names its tiles' own table, so splitting a shared tile there makes another
    // one through temporaryTableFor.
    _grid.temporaryPageTable = locked ? PagingId::invalid() : table;
    _grid.tileLocksPresent = locked;
    _grid.allocate();
    for (int32_t row = 0; row < _grid.rows; ++row)
        for (int32_t column = 0; column < _grid.columns; ++column) {
            // The pointer holds the lock until the tile exists, so a failed allocation of the tile
            // still frees it; after that the tile owns it.
            std::unique_ptr<ReadManyWriteOneLock> lock(locked ? _newTileLock() : nullptr);
            Tile* tile = new Tile(row, column, lock.get());
            lock.release();
            // A blank tile already has a page, so the first store can write in place if the tile
            // is unshared and its table writable. Until then the page is not read and readTiles
            // fills in the clear colour.
            tile->blank = true;
            tile->setLocation(temporary, table, temporary->allocatePage(table, row, column));
            _grid.put(row * _grid.columns + column, tile);
        }
}

// The geometry must be set before this call, since allocate and the loops depend on it. The tiles
// are not blank: each names its page in the source table, from which readTiles fetches the bytes
// on demand. The temporary table is made by the first store that cannot write to the source table.
void TiledImage::_buildSourceGrid(PagingSystemInterface* system, const PageTableId& table)
{
    _grid.temporarySystem = requireSession().getPagingManager();
    _grid.temporaryPageTable = PagingId::invalid();
    _grid.sourceSystem = system;
    _grid.sourcePageTable = table;
    _grid.tileLocksPresent = true;
    _grid.allocate();
    for (int32_t row = 0; row < _grid.rows; ++row)
        for (int32_t column = 0; column < _grid.columns; ++column) {
            std::unique_ptr<ReadManyWriteOneLock> lock(_newTileLock());
            Tile* tile = new Tile(row, column, lock.get());
            lock.release();
            tile->setLocation(system, table, system->allocatePage(table, row, column));
            _grid.put(row * _grid.columns + column, tile);
        }
}

ImageRep* TiledImage::construct(const Size& size, const DataModel& model, const PixelValue& clearColor,
                                int32_t tileSizeCode)
{
    return _constructBlank(size, model, clearColor, tileSizeCode, true);
}

ImageRep* TiledImage::constructUnlocked(const Size& size, const DataModel& model, const PixelValue& clearColor,
                                        int32_t tileSizeCode)
{
    return _constructBlank(size, model, clearColor, tileSizeCode, false);
}

ImageRep* TiledImage::_constructBlank(const Size& size, const DataModel& model, const PixelValue& clearColor,
                                      int32_t tileSizeCode, bool locked)
{
    if (_constructed)
        return nullptr;
    if (size.width < 1 || size.height < 1)
        throwException<ImageConstructionException>(kConstructText, 2);
    int32_t code = _resolveTileSizeCode(tileSizeCode, model);
    // Blank tiles are filled from this value according to the model's data type, so its pixel type
    // must be the model's.
    if (clearColor.pixelType != model.pixelType())
        throwException<ImageConstructionException>(kConstructText, 1);
    _size = size;
    _model.reset(model.clone());
    _clearColor = clearColor;
    _buildBlankGrid(size, model, code, locked);
    _constructed = true;
    // These tiles carry no locks, so locking is switched off and fixed; setUnlockedTileAccess
    // cannot switch it on later.
    if (!locked) {
        _lockTiles = false;
        _lockingFixed = true;
    }
    _sourceSystem = _grid.temporarySystem;
    _sourceTable = _grid.temporaryPageTable;
    return this;
}

ImageRep* TiledImage::construct(RowProviderInterface* rows, int32_t orientation, int32_t tileSizeCode)
{
    // Takes ownership at once, so the rows are freed on an early return or an exception until the
    // decomposer receives them.
    std::unique_ptr<RowProviderInterface> owned(rows);
    if (_constructed || !rows)
        return nullptr;
    const DataModel* model = rows->getDataModel();
    if (!model)
        throwException<ImageConstructionException>(kConstructText, 0);
    int32_t code = _resolveTileSizeCode(tileSizeCode, *model);
    _model.reset(model->clone());
    _clearColor = PixelValue(model->pixelType());
    Size size = rows->getSize();
    // Orientations 0 to 3 keep rows as rows, the others turn them into columns and swap the sides:
    // a 640 by 480 source with orientation 4 makes an image 480 wide and 640 high.
    _size = orientation >= 0 && orientation <= 3 ? size : Size{size.height, size.width};
    if (_size.width < 1 || _size.height < 1)
        throwException<ImageConstructionException>(kConstructText, 2);
    _buildBlankGrid(_size, *_model, code, true);
    _constructed = true;
    // An orientation outside 0 to 7 moves no rows, which leaves the whole image blank.
    if (orientation >= 0 && orientation <= 7)
        _runDecomposer(owned.release(), orientation);
    _sourceSystem = _grid.temporarySystem;
    _sourceTable = _grid.temporaryPageTable;
    return this;
}

// Maps the orientation to a walking order and a row direction. 0 and 1 fill from the top, 2 and 3
// from the bottom, the odd one of each pair mirrored (3 - 2 = 1). 4 and 6 turn rows into columns
// from the left, 5 and 7 from the right, with 4 and 5 forward and 6 and 7 reversed. The decomposer
// takes over the rows.
void TiledImage::_runDecomposer(RowProviderInterface* rows, int32_t orientation)
{
    const PixelPoint origin{0, 0};
    // A bitonal pixel equal to the clear colour may be skipped in the column cases, because the
    // blank tiles underneath already read as that colour.
    const bool keyedColumns = _model->colorModelKind() == kBitonalKind;
    std::unique_ptr<TiledImageDecomposer> decomposer;
    switch (orientation) {
    case 0:
    case 1:
        decomposer.reset(new TiledImageTopDownRowDecomposer(this, rows, origin, orientation, false, _clearColor));
        break;
    case 2:
    case 3:
        decomposer.reset(new TiledImageBottomUpRowDecomposer(this, rows, origin, orientation - 2, false, _clearColor));
        break;
    case 4:
    case 6:
        decomposer.reset(new TiledImageLeftRightColumnDecomposer(
            this, rows, origin, orientation == 4 ? kColumnForward : kColumnReversed, keyedColumns, _clearColor));
        break;
    default:
        decomposer.reset(new TiledImageRightLeftColumnDecomposer(
            this, rows, origin, orientation == 5 ? kColumnForward : kColumnReversed, keyedColumns, _clearColor));
        break;
    }
    decomposer->run();
}

ImageRep* TiledImage::construct(void*, int32_t, int32_t, const Size&, const DataModel&)
{
    return nullptr;
}

// Copies no pixels: the new grid points at the source's own tiles and raises their share counts,
// and the first store into a place from either image splits that tile. The clear colour and model
// are separate copies, so a blank tile that both images share reads in each one's own clear
// colour. A source that was not constructed gives an unconstructed copy.
ImageRep* TiledImage::construct(const ImageRep& other)
{
    if (_constructed)
        return nullptr;
    const TiledImage* source = dynamic_cast<const TiledImage*>(&other);
    if (!source)
        throwException<ImageConstructionException>(kConstructText, 3);
    // Holding this lock keeps the source alive during the copy, since its destructor must first
    // get the write lock on the same object. A refused lock ends in an exception.
    if (!source->_imageLock->readLock(0))
        throwException<ImageConstructionException>(kConstructText, 4);
    struct Unlock {
        ReadManyWriteOneLock* lock;
        ~Unlock() { lock->readUnlock(); }
    } unlock{source->_imageLock.get()};
    const TileGrid& grid = source->_grid;
    _grid.tearDown();
    _grid.tileSizeCode = grid.tileSizeCode;
    _grid.tileWidth = grid.tileWidth;
    _grid.tileHeight = grid.tileHeight;
    _grid.bytesPerTileRow = grid.bytesPerTileRow;
    _grid.bytesPerTile = grid.bytesPerTile;
    _grid.tileCount = grid.tileCount;
    _grid.rows = grid.rows;
    _grid.columns = grid.columns;
    _grid.temporarySystem = grid.temporarySystem;
    // The copy makes its own temporary table when it first needs one. A table is laid out by grid
    // row and column, so two images splitting the tile of one place need separate tables.
    _grid.temporaryPageTable = PagingId::invalid();
    _grid.sourceSystem = grid.sourceSystem;
    _grid.sourcePageTable = grid.sourcePageTable;
    _grid.tileLocksPresent = grid.tileLocksPresent;
    if (source->_constructed) {
        _grid.allocate();
        TiledImage& shared = const_cast<TiledImage&>(*source);
        for (int32_t index = 0; index < _grid.tileCount; ++index) {
            // Under the tile's write lock, so that no store splits it meanwhile.
            TileCoordinates at{index / _grid.columns, index % _grid.columns};
            Tile* tile = shared.lockTileForWrite(at);
            // Raises the count from 1 to 2 for a tile that was not shared, after which
            // shareCount() > 1 makes _store split it.
            tile->share();
            _grid.put(index, tile);
            shared.unlockTileForWrite(tile);
        }
    }
    _model.reset(source->_model ? source->_model->clone() : nullptr);
    _clearColor = source->_clearColor;
    _size = source->_size;
    _sourceSystem = source->_sourceSystem;
    _sourceTable = source->_sourceTable;
    _constructed = source->_constructed;
    if (source->_sourceDescriptor) {
        // Retention 1 keeps a descriptor in the copy and 2 keeps it only for access type 2; with
        // other values the copy has none.
        int32_t retention = requireSession().getSourceRetention();
        if (retention == 1 || (retention == 2 && source->_sourceDescriptor->getAccessType() == 2))
            _sourceDescriptor.reset(new FileReadDescriptor(*source->_sourceDescriptor));
    }
    return this;
}

// --- construction from a file ---------------------------------------------------

ImageRep* TiledImage::construct(const FileReadDescriptor& file, int32_t tileSizeCode)
{
    // Tries the ways of loading in a fixed order: rows from a stream, rows that need turning,
    // direct tile reads, and last either a whole read or a delayed load. The first that applies
    // builds the image.
    if (_constructed)
        return nullptr;
    FileReadDescriptor& descriptor = const_cast<FileReadDescriptor&>(file);
    FileReadDescriptorImp* implementation = descriptor.getImplementation();
    const DataModel* model = descriptor.getDataModel();
    if (!implementation || !model)
        throwException<ImageConstructionException>(kConstructText, 0);
    if (tileSizeCode != kFileTileSize && tileSizeCode != kDefaultTileSize && !model->isTileSizeSupported(tileSizeCode))
        throwException<ImageConstructionException>(kConstructText, 0);
    // For a stream no descriptor is stored, so later reads work from the tiles alone.
    if (implementation->isOpenedFromStream())
        return construct(descriptor.getRowProvider(), 0, tileSizeCode);
    _sourceDescriptor.reset(new FileReadDescriptor(file));
    int32_t orientation = implementation->getOrientation();
    if (orientation != 0)
        return construct(descriptor.getRowProvider(), orientation, tileSizeCode);
    descriptor.getSize(_size);
    if (_tryDirectReads(descriptor, tileSizeCode))
        return this;
    PIXLORESession& session = requireSession();
    // The product is taken in 64 bits because two valid sides can overflow 32. An image of 1024 by
    // 1024 has 1,048,576 pixels, exactly kEagerPixels, and is read whole; 1025 by 1024 has
    // 1,049,600 and may be delayed.
    const int64_t pixels = int64_t(_size.width) * _size.height;
    if (session.getImageLoadMode() == 2 || pixels <= kEagerPixels ||
        !implementation->supportsAccess(FileReadDescriptorImp::kTileCuttingAccess)) {
        // The rows construction sets the size again from the rows.
        if (!construct(descriptor.getRowProvider(), 0, tileSizeCode))
            throwException<ImageConstructionException>(kConstructText, 5);
    } else {
        _delayLoad(descriptor, tileSizeCode);
    }
    _retainSource();
    return this;
}

// Builds the image on the file's own tiles. A false result means nothing was constructed and the
// caller goes on to another way of loading.
bool TiledImage::_tryDirectReads(const FileReadDescriptor& file, int32_t tileSizeCode)
{
    PIXLORESession& session = requireSession();
    FileReadDescriptorImp* implementation = file.getImplementation();
    if (!session.areDirectTileReadsEnabled() || !implementation->supportsAccess(FileReadDescriptorImp::kDirectTileAccess))
        return false;
    DirectTileReadInterface* reader = dynamic_cast<DirectTileReadInterface*>(implementation->getFrame());
    const DataModel& model = *implementation->getDataModel();
    if (!reader)
        return false;
    const int32_t edge = reader->getTileEdge(model.pixelType());
    // Direct reads need grid tiles of the same edge as the file's. The default size is accepted
    // only if the model's own code has that edge, and an explicit code only if it matches too. For
    // kFileTileSize the first supported code from 0 to 4 with that edge wins. If none fits, code
    // stays -1 and the direct way is given up.
    int32_t code = -1;
    if (tileSizeCode == kDefaultTileSize) {
        if (tileEdgeOf(model.tileSizeCode()) == edge)
            code = model.tileSizeCode();
    } else if (tileSizeCode == kFileTileSize) {
        for (int32_t candidate = 0; candidate <= 4 && code < 0; ++candidate)
            if (model.isTileSizeSupported(candidate) && tileEdgeOf(candidate) == edge)
                code = candidate;
    } else if (tileEdgeOf(tileSizeCode) == edge) {
        code = tileSizeCode;
    }
    if (code < 0 || !_grid.setGeometry(_size.width, _size.height, code, model.dataType()))
        return false;
    DirectReadPagingSystem* direct = session.getDirectReadPagingSystem();
    PageTableId table = direct->createSourcePageTable(createPageSource(file), code, _size, model.dataType());
    // A frame that cannot serve its tiles after all is read another way.
    if (direct->isInvalidPageTable(table))
        return false;
    _model.reset(model.clone());
    _clearColor = PixelValue(model.pixelType());
    _buildSourceGrid(direct, table);
    _constructed = true;
    _sourceSystem = direct;
    _sourceTable = table;
    return true;
}

void TiledImage::_delayLoad(const FileReadDescriptor& file, int32_t tileSizeCode)
{
    PIXLORESession& session = requireSession();
    FileReadDescriptorImp* implementation = file.getImplementation();
    const DataModel& model = *implementation->getDataModel();
    const bool regions = implementation->supportsAccess(FileReadDescriptorImp::kRegionAccess);
    int32_t code = tileSizeCode;
    // With the size left open, a file that can deliver regions gets code 4 where the model
    // supports it; otherwise the model's own code is used. An explicit code was already checked by
    // construct.
    if (code == kFileTileSize || code == kDefaultTileSize)
        code = regions && model.isTileSizeSupported(4) ? 4 : model.tileSizeCode();
    if (!_grid.setGeometry(_size.width, _size.height, code, model.dataType()))
        throwException<ImageConstructionException>(kConstructText, 5);
    _model.reset(model.clone());
    _clearColor = PixelValue(model.pixelType());
    // Caching is asked for only when the file cannot deliver regions, and load mode 1 turns it off
    // even then.
    const bool caching = !regions && session.getImageLoadMode() != 1;
    DelayLoadPageSystem* delayLoad = session.getDelayLoadPageSystem();
    PageTableId table =
        delayLoad->createSourcePageTable(createPageSource(file), code, _size, model.dataType(), caching);
    if (delayLoad->isInvalidPageTable(table))
        throwException<ImageConstructionException>(kConstructText, 5);
    _buildSourceGrid(delayLoad, table);
    _constructed = true;
    _sourceSystem = delayLoad;
    _sourceTable = table;
}

// Retention 0 drops the descriptor, 2 drops it unless its access type is 2, and other values keep
// it. Once it is gone, read has no file to take rows from and uses the row composer.
void TiledImage::_retainSource()
{
    if (!_sourceDescriptor)
        return;
    int32_t retention = requireSession().getSourceRetention();
    if (retention == 0 || (retention == 2 && _sourceDescriptor->getAccessType() != 2))
        _sourceDescriptor.reset();
}

// --- queries and settings --------------------------------------------------------

bool TiledImage::isSameImage(const ImageRep*) const
{
    return false;
}

const Size* TiledImage::getSize() const
{
    return &_size;
}

int32_t TiledImage::getTileGrid(int32_t& rows, int32_t& columns) const
{
    rows = _grid.rows;
    columns = _grid.columns;
    return rows * columns;
}

Size TiledImage::getTileSize() const
{
    return Size{_grid.tileWidth, _grid.tileHeight};
}

DataModel* TiledImage::getDataModel() const
{
    return _model.get();
}

FileReadDescriptor* TiledImage::getSourceDescriptor() const
{
    return _sourceDescriptor.get();
}

PixelValue* TiledImage::getClearColor()
{
    return &_clearColor;
}

void TiledImage::setClearColor(const PixelValue& color)
{
    if (!_model || color.pixelType != _model->pixelType())
        throwException<ImageException>("TiledImage::setClearColor", 4);
    // Blank tiles take their colour when they are read, so this recolours every tile that is still
    // blank, while stored tiles keep their pixels.
    _clearColor = color;
}

bool TiledImage::isValid() const
{
    return _constructed;
}

bool TiledImage::isModified() const
{
    return _modified.load();
}

bool TiledImage::isStatic() const
{
    return false;
}

void TiledImage::setDataModel(const DataModel& model)
{
    // Only the description changes, not the stored bytes or the grid, so the new model must allow
    // the data type that the current model also has.
    if (!_model || !_model->hasDataType(model.dataType()))
        throwException<ImageException>("TiledImage::setDataModel", 1);
    _model.reset(model.clone());
}

// Returns whether tiles are now used unlocked, which differs from the request when the image was
// constructed unlocked.
bool TiledImage::setUnlockedTileAccess(bool unlocked)
{
    if (!_lockingFixed)
        _lockTiles = !unlocked;
    return !_lockTiles;
}

int32_t TiledImage::getRegistryId() const
{
    return _registryId;
}

void TiledImage::setRegistryId(int32_t id)
{
    _registryId = id;
}

void TiledImage::removeContext(int32_t contextId)
{
    _contexts.remove(contextId);
}

void TiledImage::addReactor(ImageReactorInterface* reactor)
{
    _reactors.lock();
    try {
        // add may throw, and the list must not stay locked then.
        _reactors.add(reactor);
    } catch (...) {
        _reactors.unlock();
        throw;
    }
    _reactors.unlock();
}

void TiledImage::removeReactor(ImageReactorInterface* reactor)
{
    _reactors.lock();
    _reactors.removeObject(reactor);
    _reactors.unlock();
}

// Calls each reactor once for every tile of the run, with the reactor list locked throughout, so a
// slow reactor holds up others that add or remove one.
void TiledImage::_tellReactors(int32_t row, int32_t column, int32_t count)
{
    _reactors.lock();
    for (int32_t i = 0; i < count; ++i)
        for (int32_t position = 0; position < _reactors.getCount(); ++position)
            static_cast<ImageReactorInterface*>(_reactors.getAt(position))->tileModified(row, column + i);
    _reactors.unlock();
}

// --- reading ------------------------------------------------------------------------

ImageContextRep* TiledImage::createContext(int32_t accessMode, const Size& size, const PixelPoint& origin,
                                           int32_t cacheTiles)
{
    if (!_constructed || !isRegionInside(_size, size, origin))
        throwException<ImageException>("Image::createContext: Region Out Of Bounds", 0);
    return _contexts.adopt(createImageContext(this, accessMode, size, origin, cacheTiles));
}

RowProviderInterface* TiledImage::read(const Size& size, const PixelPoint& origin, int32_t orientation)
{
    if (!_constructed || !isRegionInside(_size, size, origin))
        throwException<ImageException>("Image::read: Region Out Of Bounds", 0);
    if (orientation == kTopDownRows && !_modified.load() && _sourceDescriptor) {
        // Never written: the rows come straight from the file, unless its
        // tiles are read whole anyway.
        FileReadDescriptorImp* file = _sourceDescriptor->getImplementation();
        // If the file gives no region provider, control falls through to the row composer below.
        if (file && file->supportsAccess(FileReadDescriptorImp::kRegionAccess) &&
            (!file->supportsAccess(FileReadDescriptorImp::kDirectTileAccess) ||
             _sourceSystem != requireSession().getDirectReadPagingSystem()))
            if (RowProviderInterface* rows = file->getRegionRowProvider(size, origin))
                return rows;
    }
    return createRowComposer(this, size, origin, orientation);
}

RowProviderInterface* TiledImage::read(const Size& size, const PixelPoint& origin)
{
    return read(size, origin, kTopDownRows);
}

// Takes y before x and divides by the tile edges: with tiles of 64 by 64, y = 130 and x = 70 give
// row 2, column 1. Negative coordinates would round towards zero and land in tile 0.
TiledImage::TileCoordinates TiledImage::tileCoordinates(int32_t y, int32_t x) const
{
    return TileCoordinates{y / _grid.tileHeight, x / _grid.tileWidth};
}

// Returns the tile that is in the grid at the moment its lock is held. Pass that same pointer to
// unlockTileForRead. Without locking, or for a tile that has no lock, it returns the tile at once.
Tile* TiledImage::lockTileForRead(const TileCoordinates& at)
{
    for (;;) {
        Tile* tile = _grid.at(at.row, at.column);
        if (!_tileLocking() || !tile->lock)
            return tile;
        tile->lock->readLock(-1);
        // A store may have split the tile meanwhile: take the one in the grid.
        if (_grid.at(at.row, at.column) == tile)
            return tile;
        // The tile was replaced while this thread waited, so its lock is given back and the place
        // is looked up again.
        tile->lock->readUnlock();
    }
}

// Whether locking is on is asked here as well as when the tile was locked, so that answer must not
// change while a tile is held.
void TiledImage::unlockTileForRead(Tile* tile)
{
    // The tile that was locked, even when a store has replaced it since.
    if (tile && _tileLocking() && tile->lock)
        tile->lock->readUnlock();
}

// Waits and checks again as lockTileForRead does, so a writer does not store into a tile that has
// left the grid.
Tile* TiledImage::lockTileForWrite(const TileCoordinates& at)
{
    for (;;) {
        Tile* tile = _grid.at(at.row, at.column);
        if (!_tileLocking() || !tile->lock)
            return tile;
        tile->lock->writeLock(-1);
        if (_grid.at(at.row, at.column) == tile)
            return tile;
        tile->lock->writeUnlock();
    }
}

void TiledImage::unlockTileForWrite(Tile* tile)
{
    if (!tile || !_tileLocking())
        return;
    // A store may have split the tile the caller locked, and _store then moved the write lock to
    // the replacement. The lock to release is therefore that of the tile now at this place, not
    // that of the pointer passed in.
    Tile* now = _grid.at(tile->row, tile->column);
    if (now->lock)
        now->lock->writeUnlock();
}

// The buffer needs count times bytesPerTile bytes, one tile after another in the order of the run,
// whether it goes along a row or down a column. All the tiles stay locked until the buffer is
// complete, so the band is consistent.
void TiledImage::readTiles(const TileCoordinates& first, int32_t count, bool downColumn, void* data)
{
    if (count <= 0)
        return;
    std::vector<Tile*> tiles;
    tiles.reserve(size_t(count));
    // Declared after the vector so that it is destroyed before it. The vector lists only tiles
    // already locked, so an exception part way unlocks exactly those.
    struct Unlock {
        TiledImage* image;
        std::vector<Tile*>& tiles;
        ~Unlock()
        {
            for (Tile* tile : tiles)
                image->unlockTileForRead(tile);
        }
    } unlock{this, tiles};
    for (int32_t i = 0; i < count; ++i)
        tiles.push_back(lockTileForRead(downColumn ? TileCoordinates{first.row + i, first.column}
                                                   : TileCoordinates{first.row, first.column + i}));
    uint8_t* bytes = static_cast<uint8_t*>(data);
    const int64_t tileBytes = _grid.bytesPerTile;
    std::vector<PageId> pages;
    // Neighbours in one page table come in one transfer; blank tiles are
    // filled afterwards, since a whole-band transfer may hand the buffer on.
    for (int32_t i = 0; i < count;) {
        Tile* tile = tiles[size_t(i)];
        if (tile->blank || !tile->system) {
            ++i;
            continue;
        }
        // Collects the longest run from i on that shares one table. With five tiles in one table
        // and tile 2 blank, there are two transfers: tiles 0 and 1 to offset 0, and tiles 3 and 4
        // to offset 3 * tileBytes.
        pages.clear();
        int32_t j = i;
        while (j < count && !tiles[size_t(j)]->blank && tiles[size_t(j)]->system == tile->system &&
               tiles[size_t(j)]->table == tile->table)
            pages.push_back(tiles[size_t(j++)]->page);
        tile->system->readPages(tile->table, j - i, pages.data(), bytes + i * tileBytes);
        i = j;
    }
    for (int32_t i = 0; i < count; ++i)
        if (tiles[size_t(i)]->blank || !tiles[size_t(i)]->system)
            fillClear(bytes + i * tileBytes, _grid.bytesPerTile);
}

void TiledImage::readTile(const TileCoordinates& at, void* data)
{
    readTiles(at, 1, false, data);
}

void TiledImage::fillClear(void* data, int32_t byteCount)
{
    if (!_model || byteCount <= 0)
        return;
    // Each filler counts in its own unit: 8192 bytes are 65536 bits, 4096 shorts, 2048 words or
    // 1024 double words. The bit count is capped, since 268,435,456 bytes or more would exceed
    // INT32_MAX bits. A data type not listed leaves the buffer as it is.
    switch (_model->dataType()) {
    case kOneBit:
        fillBits(data, _clearColor.lowByte(), int32_t(std::min<int64_t>(int64_t(byteCount) * 8, INT32_MAX)));
        break;
    case kEightBit:
        fillBytes(data, _clearColor.lowByte(), byteCount);
        break;
    case kSixteenBit:
        fillShorts(data, static_cast<uint16_t>(_clearColor.lowWord), byteCount / 2);
        break;
    case kThirtyTwoBit:
        fillWords(data, _clearColor.lowWord, byteCount / 4);
        break;
    case kSixtyFourBit:
        fillDoubleWords(data, _clearColor.lowWord, _clearColor.highWord, byteCount / 8);
        break;
    default:
        break;
    }
}

void TiledImage::fillClear(DataBuffer& data)
{
    fillClear(data.data(), data.size());
}

// --- storing --------------------------------------------------------------------------

void TiledImage::_store(Tile** tiles, int32_t count, const void* data)
{
    // Works in three steps: choose a page for each tile, write the data, then commit by changing
    // the tiles. The caller must hold the write locks where locking is on. Null data writes
    // nothing and marks the tiles blank. On return the array names the tiles now in the grid,
    // which may not be the ones passed in.
    PagingSystemInterface* temporary = _grid.temporarySystem;
    std::vector<StorePlan> plans;
    // With the room reserved, push_back does not allocate, so a page that was just allocated is
    // sure to get into the list that abandon works through.
    plans.reserve(size_t(count));
    auto abandon = [&]() {
        for (const StorePlan& plan : plans)
            if (plan.fresh)
                temporary->releasePage(plan.table, plan.page);
    };
    try {
        for (int32_t i = 0; i < count; ++i) {
            Tile* tile = tiles[i];
            // Starts from writing in place, which stands when the tile belongs to this image alone
            // and its table is writable.
            StorePlan plan{tile->system, tile->table, tile->page, false, tile->shareCount() > 1};
            if (plan.shared || !tile->system || !tile->system->isWritable(tile->table)) {
                // A shared tile becomes this image's own; a tile whose table
                // cannot be written moves to the temporary paging.
                PageTableId table = plan.shared ? _grid.temporaryTableFor(tile->table) : _grid.temporaryTable();
                if (temporary->isInvalidPageTable(table))
                    throwException<FileIOException>("Write file error", RunTimeInterface::kWriteFailed);
                plan = StorePlan{temporary, table, temporary->allocatePage(table, tile->row, tile->column), true,
                                 plan.shared};
            }
            plans.push_back(plan);
        }
        if (data) {
            std::vector<PageId> pages;
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            for (int32_t i = 0; i < count;) {
                pages.clear();
                // Neighbours planned for one table are written in one call. If tiles 0 and 1 stay
                // in their table and tile 2 moves to the temporary one, there are two calls, the
                // second starting at 2 * bytesPerTile.
                int32_t j = i;
                while (j < count && plans[size_t(j)].system == plans[size_t(i)].system &&
                       plans[size_t(j)].table == plans[size_t(i)].table)
                    pages.push_back(plans[size_t(j++)].page);
                plans[size_t(i)].system->writePages(plans[size_t(i)].table, pages.data(), j - i,
                                                    bytes + int64_t(i) * _grid.bytesPerTile);
                i = j;
            }
        }
    } catch (...) {
        // Every tile keeps what it held.
        abandon();
        throw;
    }
    const bool locking = _tileLocking();
    for (int32_t i = 0; i < count; ++i) {
        Tile* tile = tiles[i];
        const StorePlan& plan = plans[size_t(i)];
        if (!plan.shared) {
            // An unshared tile that moved keeps its object and lock; only its location changes.
            // The old page is released now that the new one holds the data.
            if (plan.fresh) {
                if (tile->system)
                    tile->system->releasePage(tile->table, tile->page);
                tile->setLocation(plan.system, plan.table, plan.page);
            }
            tile->blank = !data;
            continue;
        }
        std::unique_ptr<ReadManyWriteOneLock> lock(_grid.tileLocksPresent ? _newTileLock() : nullptr);
        Tile* fresh = new Tile(tile->row, tile->column, lock.get());
        lock.release();
        fresh->blank = !data;
        fresh->setLocation(plan.system, plan.table, plan.page);
        // The caller's lock passes over to the tile that takes the old one's place.
        if (locking && fresh->lock)
            fresh->lock->writeLock(-1);
        // The replacement is locked before it becomes visible, so no other thread gets at it
        // early. The old tile is unlocked only after this line, so a thread waiting for it finds a
        // different tile in the grid and tries again.
        _grid.put(tile->row * _grid.columns + tile->column, fresh);
        int32_t left = tile->release();
        if (locking && tile->lock)
            tile->lock->writeUnlock();
        // The tile was shared while planning, so 0 means the other holder let go since and nobody
        // else will delete it. Otherwise the tile and its page stay with the images that still
        // hold it.
        if (left == 0)
            _grid.retire(tile);
        tiles[i] = fresh;
    }
}

// For a caller that already holds the tile's write lock. Only the local pointer follows a split,
// so the caller's pointer may name the old tile afterwards; unlockTileForWrite copes with that by
// looking up the place.
void TiledImage::writeTile(Tile* tile, const void* data)
{
    if (!tile)
        return;
    // Set before a tile changes, so that read stops taking rows straight from the file. It stays
    // set even if the store fails.
    _modified.store(true);
    int32_t row = tile->row, column = tile->column;
    _store(&tile, 1, data);
    _tellReactors(row, column, 1);
}

void TiledImage::writeTile(const TileCoordinates& at, const void* data)
{
    writeTiles(at, 1, data);
}

void TiledImage::writeTiles(const TileCoordinates& first, int32_t count, const void* data)
{
    if (count <= 0)
        return;
    _modified.store(true);
    {
        // The inner block ends the locks before the reactors are told, so a reactor can read or
        // write these tiles itself.
        WriteLocks locks(*this, first, count);
        _store(locks.tiles().data(), count, data);
    }
    _tellReactors(first.row, first.column, count);
}

// Makes the tiles blank one at a time under their locks, so another thread can see the image
// partly cleared. No pixel data is written, and the reactors are not told.
void TiledImage::clear()
{
    if (!_constructed)
        return;
    _modified.store(true);
    for (int32_t row = 0; row < _grid.rows; ++row)
        for (int32_t column = 0; column < _grid.columns; ++column) {
            WriteLocks locks(*this, TileCoordinates{row, column}, 1);
            _store(locks.tiles().data(), 1, nullptr);
        }
}

// --- paste and blend --------------------------------------------------------------------

void TiledImage::paste(RowProviderInterface* source, const PixelPoint& at, bool transparent)
{
    // Frees the source when the image is not constructed; otherwise ownership goes to
    // preparePasteSource and then to the decomposer.
    std::unique_ptr<RowProviderInterface> owned(source);
    if (!_constructed || !source)
        return;
    PasteSource prepared = preparePasteSource(owned.release(), *_model, transparent, "TiledImage::paste");
    // The source's rows are laid unmirrored from the top down, with their first pixel at the given
    // point. The key matters only when the prepared source is transparent; PixelValue(0) just
    // fills the argument.
    TiledImageTopDownRowDecomposer decomposer(this, prepared.rows.release(), at, 0, prepared.transparent,
                                              prepared.transparent ? prepared.key : PixelValue(0));
    decomposer.run();
}

void TiledImage::blend(RowProviderInterface* source, const PixelPoint& at, int32_t opacity, bool transparent)
{
    std::unique_ptr<RowProviderInterface> owned(source);
    if (!_constructed || !source)
        return;
    // The blending decomposer works on RGBA rows, so images of other colour models are refused
    // before the source is prepared.
    if (_model->colorModelKind() != kRgbKind)
        throwException<ImageException>("TiledImage:blend", 3);
    PasteSource prepared = preparePasteSource(owned.release(), *_model, transparent, "TiledImage::blend");
    TiledImageTopDownRowDecomposer decomposer(this, prepared.rows.release(), at, 0, opacity, prepared.transparent);
    decomposer.run();
}

void TiledImage::paste(RowProviderInterface* source, const PixelPoint& at)
{
    std::unique_ptr<RowProviderInterface> owned(source);
    if (!_constructed || !source)
        return;
    PasteSource prepared = preparePasteSource(owned.release(), *_model, false, "TiledImage::paste");
    // Unlike the paste with a transparency flag, this one lays source row i into image column at.x
    // + i, in the kColumnReversed direction and without a key.
    TiledImageLeftRightColumnDecomposer decomposer(this, prepared.rows.release(), at, kColumnReversed, false,
                                                   _clearColor);
    decomposer.run();
}

// --- closing the source -------------------------------------------------------------------

void TiledImage::closeSource()
{
    PIXLORESession& session = requireSession();
    const PagingSystemInterface* system = _sourceSystem;
    const PageTableId table = _sourceTable;
    // This image may be reached through the registry too; its fields are
    // taken first, since closing changes nothing they say.
    for (int32_t position = 0; position < session.getImageCount(); ++position) {
        TiledImage* image = dynamic_cast<TiledImage*>(session.getImageAt(position));
        // Copies carry the same source system and table as their original, so closing through one
        // image also closes the others in the session that depend on the same source.
        if (image && image->_sourceSystem == system && image->_sourceTable == table)
            image->_closeOwnSource();
    }
}

void TiledImage::_closeOwnSource()
{
    if (!_constructed)
        return;
    PIXLORESession& session = requireSession();
    if (_sourceDescriptor)
        _sourceDescriptor->close();
    DelayLoadPageSystem* delayLoad = session.getDelayLoadPageSystem();
    const bool delayed = _sourceSystem == delayLoad;
    // Only images loaded through one of the two file paging systems have tiles that depend on the
    // file; for others closing the descriptor is enough.
    if (!delayed && _sourceSystem != session.getDirectReadPagingSystem())
        return;
    PagingSystemInterface* fileSystem = delayed ? static_cast<PagingSystemInterface*>(delayLoad) : _grid.sourceSystem;
    PagingSystemInterface* temporary = _grid.temporarySystem;
    ProgressMonitor* monitor = delayed ? session.getProgressMonitor() : nullptr;
    // One tile-sized buffer serves the whole loop, since tiles are moved singly, each under its
    // own write lock.
    DataBuffer buffer(_grid.bytesPerTile);
    for (int32_t index = 0; index < _grid.tileCount; ++index) {
        if (monitor)
            monitor->progress(index, _grid.tileCount);
        WriteLocks locks(*this, TileCoordinates{index / _grid.columns, index % _grid.columns}, 1);
        Tile* tile = locks.tiles()[0];
        // Tiles that a store has already moved to temporary paging, or that another image sharing
        // them has moved in its own pass, need no work.
        if (tile->system != fileSystem)
            continue;
        if (delayed && delayLoad->isWritable(tile->table)) {
            // The cached copy is handed over as it is.
            PageId backingPage = PagingId::invalid();
            PageTableId backingTable = delayLoad->getBackingPageTable(tile->table);
            delayLoad->detachPage(tile->table, tile->page, buffer.data(), backingPage);
            // With a valid backing page the tile just takes over that page and no bytes are
            // copied. Otherwise the tile is read and rewritten below.
            if (!backingPage.isInvalid()) {
                tile->setLocation(temporary, backingTable, backingPage);
                tile->blank = false;
                continue;
            }
        }
        // Read, then written to its new page, before the file's page goes.
        tile->system->readPage(tile->table, tile->page, buffer.data());
        PageTableId moved = _grid.temporaryTable();
        if (temporary->isInvalidPageTable(moved))
            throwException<FileIOException>("Write file error", RunTimeInterface::kWriteFailed);
        PageId page = temporary->allocatePage(moved, tile->row, tile->column);
        try {
            temporary->writePage(moved, page, buffer.data());
        } catch (...) {
            // Gives the new page back and leaves this tile at its old location. Tiles moved
            // earlier in the loop stay moved, and later ones still point at the file.
            temporary->releasePage(moved, page);
            throw;
        }
        tile->system->releasePage(tile->table, tile->page);
        // The tile is changed in place even when shared, so every image that holds it sees the new
        // location. A later store by one of them still splits it.
        tile->setLocation(temporary, moved, page);
        tile->blank = false;
    }
}

} // namespace Pixlore
