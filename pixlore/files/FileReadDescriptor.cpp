/*
 * Opens an image file or stream through a codec, keeps one frame of it selected, and gives out
 * that frame's size, properties, data model and rows. Construction identifies the file, opens it
 * and selects frame 0, which also builds the model. Closing drops only the open frame and file;
 * the specifier, codec, frame index and model stay, so the next call that needs the frame opens it
 * again through ensureOpen. Row requests wrap a frame's row iterator in a provider with its own
 * copy of the model, and scaling and turning are stacked on top. The public handle forwards to the
 * implementation.
 */
#include "pixlore/files/FileReadDescriptor.h"

#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecSampleFormatProperty.h"
#include "pixlore/files/ReorientFilter.h"
#include "pixlore/models/ColorModel.h"
#include "pixlore/paging/SourcePageTables.h"
#include "pixlore/resampling/ResampledRowProviders.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/session/PIXLORESession.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

namespace {

// Both construct overloads raise their exceptions with this text, and both steps of copying use
// the one below.
const char* const kConstructText = "FileReadDescriptorImp::construct";
const char* const kCopyText = "FileReadDescriptor::FileReadDescriptor";

// Frame access features behind the access kinds 1 to 3.
int32_t frameFeatureOf(int32_t kind)
{
    // The numbers do not run in step with the kinds: kind 2 asks for feature 3 and kind 3 for
    // feature 2. The -1 makes supportsAccess answer false.
    switch (kind) {
    case FileReadDescriptorImp::kDirectTileAccess:
        return 1;
    case FileReadDescriptorImp::kRegionAccess:
        return 3;
    case FileReadDescriptorImp::kTileCuttingAccess:
        return 2;
    default:
        return -1;
    }
}

// Null without a session; _open then opens the file without a resolver.
SideFileResolver* sessionResolver()
{
    PIXLORESession* session = PIXLORESession::getSession();
    return session ? session->getSideFileResolver() : nullptr;
}

// The sample format a frame's property names, 0 when it names none.
int32_t sampleFormatOf(ReadImageFileFrameInterface& frame)
{
    // The property is held here because it has to be deleted after its value is read.
    std::unique_ptr<FormatCodecPropertyInterface> property(
        frame.getProperty(int32_t(FormatCodecPropertyInterface::kSampleFormat)));
    const FormatCodecSampleFormatProperty* format =
        dynamic_cast<const FormatCodecSampleFormatProperty*>(property.get());
    // The cast gives null both for a missing property and for one of another class.
    if (!format)
        return kUnspecifiedSamples;
    switch (format->getSampleFormat()) {
    case 0:
        return kUnsignedSamples;
    case 1:
        return kSignedSamples;
    case 2:
        return kFloatingSamples;
    default:
        return kUnspecifiedSamples;
    }
}

// Works on its own descriptor, so closing the caller's descriptor or selecting another frame there
// does not affect the pages. Copying a descriptor opened from a stream raises code 3 here.
class DescriptorPageSource : public PageSourceInterface {
public:
    explicit DescriptorPageSource(const FileReadDescriptor& file) : _file(new FileReadDescriptor(file)) {}
    ReadImageFileFrameInterface* getFrame() override
    {
        // Asked for on each call, not kept, because getFrame opens the file again if it was
        // closed.
        FileReadDescriptorImp* implementation = _file->getImplementation();
        return implementation ? implementation->getFrame() : nullptr;
    }

private:
    std::unique_ptr<FileReadDescriptor> _file;
};

} // namespace

FileReadDescriptorRep::~FileReadDescriptorRep() = default;

// FileReadDescriptorImp ----------------------------------------------------------

FileReadDescriptorImp::FileReadDescriptorImp() : _codec(nullptr), _frameIndex(-1), _openedFromStream(false) {}

FileReadDescriptorImp::~FileReadDescriptorImp()
{
    // A frame goes before the file it reads.
    _frame.reset();
    _readFile.reset();
}

// Copies what is needed to open the file again, then opens a second reader of its own, so the two
// descriptors never share a frame. A source that is closed gives a closed copy, which opens on
// first use.
void FileReadDescriptorImp::copyFrom(const FileReadDescriptorRep& other)
{
    const FileReadDescriptorImp* source = dynamic_cast<const FileReadDescriptorImp*>(&other);
    // A stream has no file specifier to open again, so it is refused along with foreign
    // implementations and sources never constructed.
    if (!source || source->_openedFromStream || !source->_file)
        throwExceptionAsBase<FileDescriptorException>(kCopyText, 3);
    _file.reset(new FileSpecifier(*source->_file));
    _codec = source->_codec;
    _model.reset(source->_model ? source->_model->clone() : nullptr);
    _frameIndex = source->_frameIndex;
    _frame.reset();
    _readFile.reset();
    if (source->_readFile && _codec) {
        // The codec reopens from the source's open file, so the file is not identified again. If
        // that gives null, ensureOpen tries again later from the specifier.
        _readFile.reset(_codec->reopenReadFile(*source->_readFile));
        if (_readFile && _frameIndex >= 0)
            _frame.reset(_readFile->openFrame(_frameIndex));
    }
}

// Returns false when the codec cannot stream or the first frame does not open. No exception is
// raised here for either case.
bool FileReadDescriptorImp::constructOnStream(DataStreamInterface* stream, ImageFormatCodec* codec)
{
    _codec = codec;
    ImageFormatCodecStreamingInterface* streaming = dynamic_cast<ImageFormatCodecStreamingInterface*>(codec);
    if (!codec || !stream || !codec->supportsFeature(ImageFormatCodec::kStreamingFeature) || !streaming)
        return false;
    _readFile.reset(streaming->openReadStream(stream));
    // From here on ensureOpen does nothing, so after close this descriptor has no frame and cannot
    // get one back.
    _openedFromStream = true;
    return _readFile && selectFrame(0);
}

bool FileReadDescriptorImp::construct(const FileSpecifier& file, SideFileResolver* resolver)
{
    ImageFormatCodec* codec = nullptr;
    PIXLORESession* session = PIXLORESession::getSession();
    if (!file.path().isEmpty() && session)
        session->findCodec(file, codec);
    // One test covers an empty path, no session and no matching codec, since codec stays null in
    // the first two.
    if (!codec)
        throwExceptionAsBase<FileDescriptorException>(kConstructText, 4);
    return construct(file, codec, resolver);
}

bool FileReadDescriptorImp::construct(const FileSpecifier& file, ImageFormatCodec* codec, SideFileResolver* resolver)
{
    if (file.path().isEmpty() || !codec)
        throwExceptionAsBase<FileDescriptorException>(kConstructText, 4);
    _file.reset(new FileSpecifier(file));
    _codec = codec;
    // A resolver given by the caller serves only this opening; when ensureOpen opens the file
    // later it uses the session's.
    if (!resolver)
        resolver = sessionResolver();
    // Runs even when the session has just found the codec, because this overload can also be
    // called with a codec of the caller's choice.
    switch (_codec->identifyFile(*_file, resolver)) {
    case ImageFormatCodec::kNotRecognised:
        throwExceptionAsBase<FileDescriptorException>(kConstructText, 0);
    case ImageFormatCodec::kUnsupportedVariant:
        throwExceptionAsBase<FileDescriptorException>(kConstructText, 1);
    default:
        break;
    }
    // _open clears the old frame, so selectFrame cannot take its shortcut for an unchanged index
    // and must build the new model.
    _open(resolver);
    return selectFrame(0);
}

void FileReadDescriptorImp::_open(SideFileResolver* resolver)
{
    // The old frame reads from the old file, so it has to go before _readFile is replaced.
    _frame.reset();
    _readFile.reset(resolver ? _codec->openReadFile(*_file, resolver) : _codec->openReadFile(*_file));
}

// Brings back the file and the selected frame after close. The model is not rebuilt, as it was
// kept from when the frame was selected.
void FileReadDescriptorImp::ensureOpen()
{
    if (_readFile || _openedFromStream || !_codec || !_file)
        return;
    _open(sessionResolver());
    // During the first construction the index is still -1, so no frame is opened here and
    // selectFrame does it.
    if (_readFile && !_frame && _frameIndex >= 0)
        _frame.reset(_readFile->openFrame(_frameIndex));
}

void FileReadDescriptorImp::close()
{
    _frame.reset();
    _readFile.reset();
}

// Leaves the argument unchanged when there is no file, as for a stream.
void FileReadDescriptorImp::getFileSpecifier(FileSpecifier& file)
{
    if (_file)
        file = *_file;
}

void FileReadDescriptorImp::getSize(Size& size)
{
    // Set first so that a descriptor without a frame reports 0 by 0. The frame takes height before
    // width.
    size = Size{0, 0};
    if (ReadImageFileFrameInterface* frame = getFrame())
        frame->getSize(size.height, size.width);
}

int32_t FileReadDescriptorImp::getOrientation()
{
    ReadImageFileFrameInterface* frame = getFrame();
    return frame ? frame->getOrientation() : 0;
}

void FileReadDescriptorImp::getOrientedSize(Size& size)
{
    getSize(size);
    int32_t orientation = getOrientation();
    // A 640 by 480 frame with orientation 6 is reported as 480 by 640.
    if (orientation >= 4 && orientation <= 7)
        std::swap(size.width, size.height);
}

// Stays owned by the descriptor and outlives close, but is replaced when another frame is
// selected, so callers that need it longer must clone it.
DataModel* FileReadDescriptorImp::getDataModel()
{
    return _model.get();
}

ImageFormatCodec* FileReadDescriptorImp::getCodec()
{
    return _codec;
}

// Does not open the file again, so it is false after close until another call has reopened it.
bool FileReadDescriptorImp::isFileValid()
{
    return _readFile && _readFile->isValid();
}

int32_t FileReadDescriptorImp::getFrameIndex()
{
    return _frameIndex;
}

// Makes the index the current frame, with its model. A failure leaves the previous frame, index
// and model in place, because the new frame is opened before anything is replaced.
bool FileReadDescriptorImp::selectFrame(int32_t index)
{
    ensureOpen();
    // After close, ensureOpen has already reopened this frame and the kept model still fits it.
    if (index == _frameIndex && _frame)
        return true;
    if (!_readFile)
        return false;
    std::unique_ptr<ReadImageFileFrameInterface> frame(_readFile->openFrame(index));
    if (!frame)
        return false;
    _frame = std::move(frame);
    _frameIndex = index;
    _buildModel();
    return true;
}

// Needs an open frame; selectFrame calls it only after setting one.
void FileReadDescriptorImp::_buildModel()
{
    ReadImageFileFrameInterface& frame = *_frame;
    int32_t bits = frame.getBitsUsedPerPixel();
    switch (frame.getColorModelKind()) {
    case kRgbKind:
        _model.reset(new RgbModel(bits));
        break;
    case kPaletteKind: {
        constexpr int32_t kEntries = RgbPalettzArezi::kMaximumEntries;
        // The count comes from the file, so it is held between 0 and the size of the fixed arrays
        // below.
        int32_t count = std::max(0, std::min(frame.getPaletteCount(), kEntries));
        uint8_t rgb[3 * kEntries] = {};
        uint32_t entries[kEntries] = {};
        if (count > 0)
            frame.getPalette(count, rgb);
        // The first byte of each triple goes lowest and the top byte is always 0xFF: bytes 0x10,
        // 0x20, 0x30 become 0xFF302010.
        for (int32_t i = 0; i < count; ++i)
            entries[i] = 0xFF000000u + uint32_t(rgb[3 * i + 2]) * 65536u + uint32_t(rgb[3 * i + 1]) * 256u +
                         rgb[3 * i];
        _model.reset(new RgbPalettzArezi(bits, count, entries));
        break;
    }
    case kGrayKind:
        _model.reset(new RgbGrayModel);
        break;
    case kBitonalKind:
        _model.reset(new BitonalModel);
        break;
    default:
        // Any other kind gets a plain model from the data type and bits; only here is the sample
        // format looked up.
        _model.reset(new DataModel(sampleFormatOf(frame), frame.getDataType(), bits));
        break;
    }
}

ReadImageFileFrameInterface* FileReadDescriptorImp::getFrame()
{
    ensureOpen();
    return _frame.get();
}

int32_t FileReadDescriptorImp::getAccessType()
{
    if (_openedFromStream)
        return 5;
    ReadImageFileFrameInterface* frame = getFrame();
    // Tested before tile reading, so a frame that offers both reports 2. Without a frame both
    // casts give null and the answer is 0.
    if (dynamic_cast<SubSamplingInterface*>(frame))
        return 2;
    if (dynamic_cast<DirectTileReadInterface*>(frame))
        return 1;
    return 0;
}

// Rows are always granted and association is a matter for the codec alone; only the other kinds
// need the frame opened.
bool FileReadDescriptorImp::supportsAccess(int32_t kind)
{
    if (kind == kRowAccess)
        return true;
    if (kind == kAssociationAccess)
        return _codec && _codec->supportsProperty(5, nullptr);
    int32_t feature = frameFeatureOf(kind);
    ReadImageFileFrameInterface* frame = feature > 0 ? getFrame() : nullptr;
    return frame && frame->supportsReadMode(feature);
}

FormatCodecPropertySetIterator* FileReadDescriptorImp::getProperties()
{
    ReadImageFileFrameInterface* frame = getFrame();
    return frame ? frame->getProperties() : nullptr;
}

FormatCodecPropertyInterface* FileReadDescriptorImp::getPropertyByName(const StringBuffer& name)
{
    ReadImageFileFrameInterface* frame = getFrame();
    return frame ? frame->getProperty(name) : nullptr;
}

FormatCodecPropertyInterface* FileReadDescriptorImp::getProperty(int32_t id)
{
    ReadImageFileFrameInterface* frame = getFrame();
    return frame ? frame->getProperty(id) : nullptr;
}

RowProviderInterface* FileReadDescriptorImp::getRowProvider()
{
    ReadImageFileFrameInterface* frame = getFrame();
    RowIteratorInterface* rows = frame && _model ? frame->getRowIterator() : nullptr;
    // The provider takes the iterator and clones the model, so it does not depend on this
    // descriptor's model staying the same.
    return rows ? new ReadRowProviderImp(rows, *_model) : nullptr;
}

RowProviderInterface* FileReadDescriptorImp::getRegionRowProvider(const Size& size, const PixelPoint& origin)
{
    ReadImageFileFrameInterface* frame = getFrame();
    // Held by a smart pointer so that an iterator without region support is deleted on the early
    // return.
    std::unique_ptr<RowIteratorInterface> rows(frame && _model ? frame->getRowIterator() : nullptr);
    SubRegionRowIteratorInterface* region = dynamic_cast<SubRegionRowIteratorInterface*>(rows.get());
    if (!region)
        return nullptr;
    PixelPoint last;
    lastCorner(last, origin, size);
    // The corners must be set before the provider is made, because its constructor reads the width
    // and row count and starts the iterator.
    region->setFirst(origin.y, origin.x);
    region->setLast(last.y, last.x);
    return new ReadRowProviderImp(rows.release(), *_model);
}

RowProviderInterface* FileReadDescriptorImp::getSubsampledRowProvider(const Size& size, const PixelPoint& origin,
                                                                     const Size& target)
{
    ReadImageFileFrameInterface* frame = getFrame();
    std::unique_ptr<RowIteratorInterface> rows(frame && _model ? frame->getRowIterator() : nullptr);
    SubSamplingRowIteratorInterface* sampled = dynamic_cast<SubSamplingRowIteratorInterface*>(rows.get());
    if (!sampled)
        return nullptr;
    PixelPoint last;
    lastCorner(last, origin, size);
    // Target size and region are likewise set before the provider reads the resulting size and
    // starts.
    sampled->setTargetSize(target);
    sampled->setFirst(origin.y, origin.x);
    sampled->setLast(last.y, last.x);
    return new ReadRowProviderImp(rows.release(), *_model);
}

// Tries the frame's own sub-sampling first, resamples whatever that does not deliver exactly, and
// turns the rows last.
RowProviderInterface* FileReadDescriptorImp::getScaledRowProvider(const double& scale, int32_t kernel)
{
    ReadImageFileFrameInterface* frame = getFrame();
    if (!frame || !_model)
        return nullptr;
    Size stored;
    getSize(stored);
    const double width = double(stored.width) * scale, height = double(stored.height) * scale;
    // A factor that makes no size (not a number, or beyond what a size holds) makes no rows.
    if (!(width < 2147483647.0) || !(height < 2147483647.0) || !(width > -1.0) || !(height > -1.0))
        return nullptr;
    // Fractions are cut off and each side keeps at least one pixel: 101 by 3 at 0.25 gives 25.25
    // by 0.75, so the target is 25 by 1.
    const Size target{std::max(1, int32_t(width)), std::max(1, int32_t(height))};
    std::unique_ptr<RowProviderInterface> rows;
    bool scaled = false;
    Size exact, available;
    SubSamplingInterface* sampling = dynamic_cast<SubSamplingInterface*>(frame);
    if (sampling && sampling->getSubsampledSize(stored, target, exact, available)) {
        // If the frame can deliver the target itself, no further scaling is needed; otherwise it
        // delivers the available size and the rest is scaled below.
        scaled = exact.width == target.width && exact.height == target.height;
        rows.reset(getSubsampledRowProvider(stored, PixelPoint{0, 0}, scaled ? target : available));
        if (!rows)
            scaled = false;
    }
    // Also reached when the frame offered a size but gave no iterator for it; the full rows are
    // then scaled, as scaled was set back to false.
    if (!rows)
        rows.reset(getRowProvider());
    if (!rows)
        return nullptr;
    RowProviderInterface* result = rows.release();
    if (!scaled) {
        result = kernel == 0 ? createScale(result, target)
                             : createResampledProvider(result, target, kernel, true, false, false, nullptr);
        if (!result)
            return nullptr;
    }
    // The target was worked out in stored orientation, so turning has to follow scaling.
    const int32_t orientation = frame->getOrientation();
    if (orientation != 0)
        result = new ReorientFilter(result, orientation);
    return result;
}

int32_t FileReadDescriptorImp::getFrameCount()
{
    ensureOpen();
    return _readFile ? _readFile->getFrameCount() : 0;
}

FileSpecifier FileReadDescriptorImp::getSourceSpecifier(int32_t frame)
{
    ensureOpen();
    return _readFile ? _readFile->copyFileSpecifier(frame) : FileSpecifier();
}

// FileReadDescriptor -------------------------------------------------------------

FileReadDescriptor::FileReadDescriptor() = default;

FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file) : _representation(new FileReadDescriptorImp)
{
    // A null resolver means the session's. The result is not kept: if no frame opens, the handle
    // still exists and getSize gives 0 by 0.
    _representation->construct(file, nullptr);
}

FileReadDescriptor::FileReadDescriptor(const FileReadDescriptor& other)
{
    if (!other.getImplementation())
        throwExceptionAsBase<FileDescriptorException>(kCopyText, 3);
    _representation.reset(new FileReadDescriptorImp);
    _representation->copyFrom(*other._representation);
}

FileReadDescriptor::~FileReadDescriptor() = default;

int32_t FileReadDescriptor::identifyFile(const FileSpecifier& file, ImageFormatCodec*& codec)
{
    // Without a session the codec argument is left as it was.
    PIXLORESession* session = PIXLORESession::getSession();
    return session ? session->findCodec(file, codec) : ImageFormatCodec::kNotRecognised;
}

void FileReadDescriptor::close()
{
    // This and the calls below use _representation unchecked; both public constructors set it.
    _representation->close();
}

int32_t FileReadDescriptor::getAccessType()
{
    return _representation->getAccessType();
}

void FileReadDescriptor::getSize(Size& size)
{
    _representation->getSize(size);
}

DataModel* FileReadDescriptor::getDataModel()
{
    return _representation->getDataModel();
}

FormatCodecPropertySetIterator* FileReadDescriptor::getProperties()
{
    return _representation->getProperties();
}

FormatCodecPropertyInterface* FileReadDescriptor::getProperty(int32_t id)
{
    return _representation->getProperty(id);
}

RowProviderInterface* FileReadDescriptor::getRowProvider()
{
    return _representation->getRowProvider();
}

FileReadDescriptorImp* FileReadDescriptor::getImplementation() const
{
    return dynamic_cast<FileReadDescriptorImp*>(_representation.get());
}

// ReadRowProviderImp -------------------------------------------------------------

ReadRowProviderImp::ReadRowProviderImp(RowIteratorInterface* rows, const DataModel& model)
    : _rows(rows), _model(model.clone()), _width(rows->getWidth()), _height(rows->getRowCount()),
      _rowBytes(dataTypeRowBytes(_width, model.dataType())), _rowsRemaining(0)
{
    _rows->start();
    // A negative row count from the iterator is treated as no rows.
    _rowsRemaining = std::max(_height, 0);
}

ReadRowProviderImp::~ReadRowProviderImp()
{
    // An exception leaving a destructor would end the program, so one raised by finish is caught
    // here and goes no further.
    try {
        _rows->finish();
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
    }
}

// Reads the row the iterator stands on, then moves it forward for the next call. Once no rows
// remain, the buffer is left untouched.
void ReadRowProviderImp::getNextRow(DataBuffer& row)
{
    if (_rowsRemaining <= 0)
        return;
    int32_t stored = _rows->getBytesPerRow();
    // The iterator may write more bytes than the data type needs, so the buffer must fit the
    // larger of the two. With 300 needed and 297 stored, a 300-byte buffer has its last 3 bytes
    // cleared.
    prepareRow(row, std::max(_rowBytes, stored));
    // Padding the iterator does not fill reads as zero.
    if (stored < row.size())
        std::memset(row.data() + std::max(stored, 0), 0, size_t(row.size() - std::max(stored, 0)));
    _rows->getRow(row);
    // The iterator is not moved past the last row.
    if (--_rowsRemaining > 0)
        _rows->next();
}

int32_t ReadRowProviderImp::rowsRemaining()
{
    return _rowsRemaining;
}

Size ReadRowProviderImp::getSize()
{
    return Size{_width, _height};
}

DataModel* ReadRowProviderImp::getDataModel()
{
    return _model.get();
}

bool ReadRowProviderImp::hasRuns()
{
    return false;
}

// The whole row counts as one run, whichever row is current, and asking does not move to another
// row.
bool ReadRowProviderImp::getNextRun(int32_t& start, int32_t& length)
{
    start = 0;
    length = _width;
    return true;
}

void ReadRowProviderImp::hint() {}

int32_t ReadRowProviderImp::getRunCount()
{
    return 1;
}

// The bytes the pixels need; the buffer filled by getNextRow can be longer when the iterator
// stores more.
int32_t ReadRowProviderImp::getRowBytes()
{
    return _rowBytes;
}

bool ReadRowProviderImp::isValid()
{
    return _rows != nullptr;
}

std::unique_ptr<PageSourceInterface> createPageSource(const FileReadDescriptor& file)
{
    return std::unique_ptr<PageSourceInterface>(new DescriptorPageSource(file));
}

} // namespace Pixlore
