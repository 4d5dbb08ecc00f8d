/*
 * Presents one block of pixel memory, allocated and owned by the caller, as an image that can be
 * read, cleared, pasted into and blended into. construct checks the block and sets pixel pointer
 * and data model together; the pixel operations test isValid first and then rely on both. paste
 * and blend own the row provider they are given, pull its rows in order, clip them to the image
 * and hand them to a copier through _placeRow. The two-argument paste turns source rows into image
 * columns. A StaticBuffer lets a full-width row be written straight into the image.
 */
#include "pixlore/images/StaticImage.h"

#include "pixlore/images/PasteSource.h"
#include "pixlore/images/RowComposers.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/rows/RgbaBlending.h"
#include "pixlore/rows/RowOperations.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace Pixlore {

namespace {

const char* const kConstructText = "TiledImage::construct";

// Turns a factory's raw pointer into an owned one, with a null result raised as bad_alloc so that
// callers need no check of their own.
template <class Made>
std::unique_ptr<Made> made(Made* object)
{
    if (!object)
        throw std::bad_alloc();
    return std::unique_ptr<Made>(object);
}

} // namespace

// StaticBuffer -----------------------------------------------------------------

StaticBuffer::StaticBuffer(void* data, int32_t size) : _view(static_cast<uint8_t*>(data))
{
    // Equal pointers are what marks the buffer as a view; a null or non-positive request gives
    // size 0.
    _data = _view;
    _size = data && size > 0 ? size : 0;
}

// The pointer is dropped before the base destructor runs, so the base finds no trace of memory it
// does not own.
StaticBuffer::~StaticBuffer()
{
    _leaveView();
}

void StaticBuffer::_leaveView()
{
    if (_data == _view) {
        _data = nullptr;
        _size = 0;
    }
}

// A request that fits keeps both the view and its full size. A larger one lets go of the view
// first, so the base class starts from an empty buffer and not from the caller's memory.
void StaticBuffer::resize(int32_t size)
{
    if (isView() && size <= _size)
        return;
    _leaveView();
    DataBuffer::resize(size);
}

// Assigned data goes to the base class's own storage, not into the viewed memory. isView then
// turns false, which tells paste to copy the row over.
DataBuffer& StaticBuffer::operator=(const DataBuffer& other)
{
    _leaveView();
    return DataBuffer::operator=(other);
}

// StaticImage ------------------------------------------------------------------

StaticImage::StaticImage()
    : _pixels(nullptr), _size{0, 0}, _clearColor(0), _model(nullptr), _rowStride(0),
      _registryId(IdRegistry::kInvalidId), _modified(false), _contexts(this)
{
}

StaticImage::~StaticImage()
{
    // Contexts still alive find the image gone instead of reaching into it.
    _contexts.detachAll();
    delete _model;
}

// This form and the next three build nothing: they return null and leave the image as it was. The
// form taking a caller's buffer is the one that constructs.
ImageRep* StaticImage::construct(const FileReadDescriptor&, int32_t)
{
    return nullptr;
}

ImageRep* StaticImage::construct(RowProviderInterface*, int32_t, int32_t)
{
    return nullptr;
}

ImageRep* StaticImage::construct(const Size&, const DataModel&, const PixelValue&, int32_t)
{
    return nullptr;
}

ImageRep* StaticImage::construct(const ImageRep&)
{
    return nullptr;
}

// Every check comes before the first member is changed, so a refused call leaves the earlier state
// intact.
ImageRep* StaticImage::construct(void* buffer, int32_t bufferBytes, int32_t rowStride, const Size& size,
                                 const DataModel& model)
{
    if (!buffer)
        throwException<ImageConstructionException>(kConstructText, 7);
    if (size.width < 1 || size.height < 1)
        throwException<ImageConstructionException>(kConstructText, 2);
    // Row bytes are rounded up to whole bytes: 10 one-bit pixels need (10 + 7) / 8 = 2. Three
    // 16-bit pixels need 6, and a stride of 7 is refused because 7 % 2 is not 0.
    const int64_t bits = dataTypeBits(model.dataType());
    // Rows of wider pixels hold whole pixels, so every pixel of every row
    // is reached through the stride in pixels.
    if (rowStride < (int64_t(size.width) * bits + 7) / 8 || (bits > 8 && rowStride % (bits / 8) != 0))
        throwException<ImageConstructionException>(
            "TiledImage::construct:: The set row stride is insufficient for a row of data.", 6);
    // The product is taken in 64 bits, so a large stride times height cannot wrap round and pass
    // the test.
    if (int64_t(bufferBytes) < int64_t(rowStride) * size.height)
        throwException<ImageConstructionException>(
            "TiledImage::construct:: Allocated buffer is too small for the image", 5);
    DataModel* copy = model.clone();
    delete _model;
    _model = copy;
    _pixels = buffer;
    _size = size;
    _rowStride = rowStride;
    _clearColor = PixelValue(model.pixelType());
    return this;
}

// Images are compared by registry id, not by address. Without a valid id the answer is false, even
// for the image itself.
bool StaticImage::isSameImage(const ImageRep* other) const
{
    const ImageImp* registered = dynamic_cast<const ImageImp*>(other);
    return registered && _registryId != IdRegistry::kInvalidId && registered->getRegistryId() == _registryId;
}

const Size* StaticImage::getSize() const
{
    return &_size;
}

// The whole image counts as a single tile, in line with getTileSize returning the image's size.
int32_t StaticImage::getTileGrid(int32_t& rows, int32_t& columns) const
{
    rows = 1;
    columns = 1;
    return 1;
}

Size StaticImage::getTileSize() const
{
    return _size;
}

// The image keeps ownership; the pointer goes stale when setDataModel or construct replaces the
// model.
DataModel* StaticImage::getDataModel() const
{
    return _model;
}

FileReadDescriptor* StaticImage::getSourceDescriptor() const
{
    return nullptr;
}

PixelValue* StaticImage::getClearColor()
{
    return &_clearColor;
}

void StaticImage::setClearColor(const PixelValue& color)
{
    if (!_model || color.pixelType != _model->pixelType())
        throwException<ImageException>("StaticImage::setClearColor", 4);
    _clearColor = color;
}

bool StaticImage::isValid() const
{
    return _pixels != nullptr;
}

bool StaticImage::isModified() const
{
    return _modified;
}

bool StaticImage::isStatic() const
{
    return true;
}

// The pixels are not converted, so the new model must have the data type already in use. Cloning
// before the delete also lets the image's own model be passed in.
void StaticImage::setDataModel(const DataModel& model)
{
    if (!_model || !_model->hasDataType(model.dataType()))
        throwException<ImageException>("StaticImage::setDataModel", 1);
    DataModel* copy = model.clone();
    delete _model;
    _model = copy;
}

// The region must lie wholly inside the image; unlike paste, nothing is clipped here. The registry
// adopts the context so that the destructor can detach it.
ImageContextRep* StaticImage::createContext(int32_t accessMode, const Size& size, const PixelPoint& origin,
                                            int32_t cacheTiles)
{
    if (!isValid() || !isRegionInside(_size, size, origin))
        throwException<ImageException>("Image::createContext: Region Out Of Bounds", 0);
    return _contexts.adopt(createImageContext(this, accessMode, size, origin, cacheTiles));
}

RowProviderInterface* StaticImage::read(const Size& size, const PixelPoint& origin, int32_t orientation)
{
    if (!isValid() || !isRegionInside(_size, size, origin))
        throwException<ImageException>("Image::read: Region Out Of Bounds", 0);
    return createRowComposer(this, size, origin, orientation);
}

RowProviderInterface* StaticImage::read(const Size& size, const PixelPoint& origin)
{
    return read(size, origin, kTopDownRows);
}

// Fills _size.width pixels per row, so the bytes between the row's end and the stride are not part
// of the request.
void StaticImage::clear()
{
    if (!isValid())
        return;
    std::unique_ptr<PixelCopier> copier = made(createPixelCopier(_model->dataType(), false, nullptr));
    for (int64_t y = 0; y < _size.height; ++y)
        copier->fill(_row(y), 0, _clearColor, _size.width);
}

void StaticImage::_placeRow(PixelCopier& copier, RowProviderInterface& rows, const uint8_t* source,
                            int32_t sourceWidth, int32_t x, int64_t y)
{
    // The source pixels s that land inside the image: 0 <= x + s < width.
    int64_t first = std::max<int64_t>(0, -int64_t(x));
    // With x = -3, a source 10 wide and an image 5 wide, first is 3 and end is min(10, 8) = 8:
    // pixels 3 to 7 land in columns 0 to 4.
    int64_t end = std::min<int64_t>(sourceWidth, int64_t(_size.width) - x);
    if (!rows.hasRuns()) {
        if (first < end)
            copier.copy(_row(y), int32_t(x + first), source, int32_t(first), int32_t(end - first));
        return;
    }
    std::vector<PixelRun> runs;
    // The runs belong to the row the provider delivered last, so this has to happen before the
    // next fetch.
    collectRuns(rows, sourceWidth, runs);
    for (const PixelRun& run : runs) {
        // Each run is cut to the visible span. A run of 4 from pixel 2, with first 3 and end 8,
        // leaves pixels 3 to 5.
        int64_t runFirst = std::max<int64_t>(run.start, first);
        int64_t runEnd = std::min<int64_t>(int64_t(run.start) + run.length, end);
        if (runFirst < runEnd)
            copier.copy(_row(y), int32_t(x + runFirst), source, int32_t(runFirst), int32_t(runEnd - runFirst));
    }
}

void StaticImage::paste(RowProviderInterface* source, const PixelPoint& at, bool transparent)
{
    // Ownership is taken at once, so the provider is freed on the early return too; release then
    // passes it on to preparePasteSource.
    std::unique_ptr<RowProviderInterface> owned(source);
    if (!isValid() || !source)
        return;
    PasteSource prepared = preparePasteSource(owned.release(), *_model, transparent, "StaticImage::paste");
    RowProviderInterface& rows = *prepared.rows;
    // Without transparency the clear colour merely fills the key argument, as the copier is made
    // with keying off.
    const PixelValue key = prepared.transparent ? prepared.key : _clearColor;
    const int32_t total = rows.rowsRemaining();
    const int32_t sourceWidth = rows.getSize().width;
    const int32_t dataType = _model->dataType();
    const int32_t sourceBytes = std::max(dataTypeRowBytes(sourceWidth, dataType), 0);
    const int32_t imageRowBytes = dataTypeRowBytes(_size.width, dataType);
    std::unique_ptr<PixelCopier> copier = made(createPixelCopier(dataType, prepared.transparent, &key));
    // Rows go straight into the image only when the whole padded row falls
    // inside the image's row: a narrower source would overwrite pixels
    // beside it with its padding.
    const bool direct = !prepared.transparent && !rows.hasRuns() && at.x == 0 && _rowStride % 8 == 0 &&
                        sourceWidth == _size.width;
    PasteProgress progress(total);
    DataBuffer row;
    for (int32_t index = 0; index < total; ++index) {
        const int64_t y = int64_t(at.y) + index;
        if (y >= _size.height)
            break; // nothing below the image is read
        if (y < 0) {
            fetchRow(rows, row, sourceBytes); // above the image: read past
        } else if (direct) {
            StaticBuffer view(_row(y), imageRowBytes);
            rows.getNextRow(view);
            // The provider moved to a buffer of its own, so the row is brought back, at most one
            // image row of bytes.
            if (!view.isView())
                std::memcpy(_row(y), view.data(), size_t(std::min(view.size(), imageRowBytes)));
        } else {
            _placeRow(*copier, rows, fetchRow(rows, row, sourceBytes), sourceWidth, at.x, y);
        }
        // A false answer stops the paste at once: rows already placed stay, and finished is not
        // called.
        if (!progress.rowDone(index))
            return;
    }
    progress.finished();
}

void StaticImage::blend(RowProviderInterface* source, const PixelPoint& at, int32_t opacity, bool transparent)
{
    std::unique_ptr<RowProviderInterface> owned(source);
    if (!isValid() || !source)
        return;
    // Blending mixes colour channels, so other colour models are refused. Rows are then measured
    // as 32-bit pixels, not by the model's data type.
    if (_model->colorModelKind() != kRgbKind)
        throwException<ImageException>("StaticImage:blend", 3);
    PasteSource prepared = preparePasteSource(owned.release(), *_model, transparent, "StaticImage::blend");
    RowProviderInterface& rows = *prepared.rows;
    const int32_t total = rows.rowsRemaining();
    const int32_t sourceWidth = rows.getSize().width;
    const int32_t sourceBytes = std::max(dataTypeRowBytes(sourceWidth, kThirtyTwoBit), 0);
    std::unique_ptr<PixelCopier> blender = made(createBlender(opacity, prepared.transparent, &prepared.key));
    PasteProgress progress(total);
    DataBuffer row;
    for (int32_t index = 0; index < total; ++index) {
        const int64_t y = int64_t(at.y) + index;
        if (y >= _size.height)
            break;
        // Rows above the image are fetched as well, to keep the provider in step with index.
        const uint8_t* pixels = fetchRow(rows, row, sourceBytes);
        if (y >= 0)
            _placeRow(*blender, rows, pixels, sourceWidth, at.x, y);
        if (!progress.everyRow(index))
            return;
    }
    progress.finished();
}

// Source row n becomes image column at.x + n, with its first pixel at the bottom: a quarter turn
// anticlockwise.
void StaticImage::paste(RowProviderInterface* source, const PixelPoint& at)
{
    std::unique_ptr<RowProviderInterface> owned(source);
    if (!isValid() || !source)
        return;
    PasteSource prepared = preparePasteSource(owned.release(), *_model, false, "StaticImage::paste");
    RowProviderInterface& rows = *prepared.rows;
    const int32_t total = rows.rowsRemaining();
    const int32_t sourceWidth = rows.getSize().width;
    const int32_t dataType = _model->dataType();
    const int32_t sourceBytes = std::max(dataTypeRowBytes(sourceWidth, dataType), 0);
    std::unique_ptr<PixelColumnCopier> copier = made(createPixelColumnCopier(dataType, kColumnReversed));
    // The stride in the copier's units: bytes for one-bit data, else pixels.
    const int32_t stride = dataType == kOneBit ? _rowStride : _rowStride / (dataTypeBits(dataType) / 8);
    // Source pixel p goes to row at.y + width - 1 - p: those inside the image.
    const int64_t bottom = int64_t(at.y) + sourceWidth - 1;
    // With at.y = -2, a source 10 wide and an image 5 high, bottom is 7, first is 3 and end is 8:
    // pixels 3 to 7 go to rows 4 up to 0.
    const int64_t first = std::max<int64_t>(0, bottom - (_size.height - 1));
    const int64_t end = std::min<int64_t>(sourceWidth, bottom + 1);
    std::vector<PixelRun> runs;
    DataBuffer row;
    for (int32_t index = 0; index < total; ++index) {
        const int64_t column = int64_t(at.x) + index;
        if (column >= _size.width)
            break;
        const uint8_t* pixels = fetchRow(rows, row, sourceBytes);
        if (column < 0 || first >= end)
            continue;
        copier->setColumn(stride, int32_t(column));
        // A single run over the full row stands in when the provider has none, so one loop serves
        // both cases.
        runs.assign(1, PixelRun{0, sourceWidth});
        if (rows.hasRuns())
            collectRuns(rows, sourceWidth, runs);
        for (const PixelRun& run : runs) {
            int64_t runFirst = std::max<int64_t>(run.start, first);
            int64_t runEnd = std::min<int64_t>(int64_t(run.start) + run.length, end);
            // The copier is given the topmost row of the run, which belongs to its last pixel:
            // with bottom 7 and runEnd 8 that is row 0.
            if (runFirst < runEnd)
                copier->copy(_pixels, int32_t(bottom - (runEnd - 1)), pixels, int32_t(runFirst),
                             int32_t(runEnd - runFirst));
        }
    }
}

void StaticImage::addReactor(ImageReactorInterface*)
{
    throwException<ImageException>("StaticImage::addReactor", 2);
}

void StaticImage::removeReactor(ImageReactorInterface*)
{
    throwException<ImageException>("StaticImage::removeReactor", 2);
}

bool StaticImage::setUnlockedTileAccess(bool)
{
    return false;
}

int32_t StaticImage::getRegistryId() const
{
    return _registryId;
}

void StaticImage::setRegistryId(int32_t id)
{
    _registryId = id;
}

void StaticImage::removeContext(int32_t contextId)
{
    _contexts.remove(contextId);
}

} // namespace Pixlore
