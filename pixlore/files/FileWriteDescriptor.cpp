/*
 * Writes an image through a codec: the codec makes a write file, the write file makes a frame, and
 * the frame takes the size, depth, palette and properties before rows are pulled from a provider.
 * A stream has to be set before createImageFrame, because switching to one drops the current
 * frame, and properties come after it, because without a frame they are refused. The public handle
 * only forwards to its representation. RowProviderToRowIterator sits between provider and codec,
 * holding one row at a time.
 */
#include "pixlore/files/FileWriteDescriptor.h"

#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/codecs/WriteImageFileInterface.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/files/FileReadDescriptor.h"
#include "pixlore/models/ColorModel.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/models/RowProviderInterface.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/SessionCallbacks.h"
#include "pixlore/session/PIXLORESession.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Pixlore {

FileWriteDescriptorRep::~FileWriteDescriptorRep() = default;

// FileWriteDescriptorImp ---------------------------------------------------------

FileWriteDescriptorImp::FileWriteDescriptorImp()
    : _codec(nullptr), _file(StringBuffer(1, "", StringBuffer::kNarrow), 1), _stream(nullptr), _streamMode(false)
{
}

FileWriteDescriptorImp::~FileWriteDescriptorImp()
{
    // The write file created the frame, so the frame is released while that file still exists;
    // construct and setStream keep the same order.
    _frame.reset();
    _writeFile.reset();
}

// A null codec answers 0 and makes no write file; createImageFrame then leaves no frame.
int32_t FileWriteDescriptorImp::construct(ImageFormatCodec* codec)
{
    _codec = codec;
    if (!codec)
        return 0;
    _frame.reset();
    _writeFile.reset(codec->createWriteFile());
    return codec->getAccessFlags();
}

ImageFormatCodec* FileWriteDescriptorImp::getCodec()
{
    return _codec;
}

void FileWriteDescriptorImp::getFileSpecifier(FileSpecifier& file)
{
    file = _file;
}

bool FileWriteDescriptorImp::setFileSpecifier(const FileSpecifier& file)
{
    // The write file judges the path before _file changes, so getFileSpecifier keeps answering the
    // last accepted target after a refusal.
    if (file.path().isEmpty() || !_writeFile || !_writeFile->setFileSpecifier(file))
        return false;
    _file = file;
    return true;
}

bool FileWriteDescriptorImp::setStream(DataStreamInterface* stream)
{
    _stream = stream;
    _streamMode = true;
    // The codec must both implement the streaming interface and report the feature; casting a null
    // codec just yields null.
    ImageFormatCodecStreamingInterface* streaming = dynamic_cast<ImageFormatCodecStreamingInterface*>(_codec);
    if (!_codec || !streaming || !_codec->supportsFeature(ImageFormatCodec::kStreamingFeature))
        return false;
    _frame.reset();
    _writeFile.reset(streaming->createWriteStream(stream));
    return _writeFile != nullptr;
}

void FileWriteDescriptorImp::createImageFrame(const DataModel& model, Size size)
{
    _frame.reset();
    // The old frame is already gone, so a refused model leaves none and isFrameReady answers
    // false. This case is silent, whereas failing to get a frame from the write file raises an
    // exception.
    if (!_codec || !_codec->canWrite(model, size))
        return;
    WriteImageFileFrameInterface* frame = _writeFile ? _writeFile->createFrame() : nullptr;
    if (!frame)
        throwException<FileDescriptorException>(
            "FileWriteDescriptorImp::createImageFrame **Output file or stream not valid**", 4);
    // Ownership is taken before the setters run, so the frame is not leaked if one of them throws.
    _frame.reset(frame);
    frame->setColorModelKind(model.colorModelKind());
    frame->setSize(size.height, size.width);
    frame->setBitsPerPixel(dataTypeBits(model.dataType()));
    frame->setBitsUsedPerPixel(model.bitsUsedPerPixel());
    const RgbPalettzArezi* palette = dynamic_cast<const RgbPalettzArezi*>(&model);
    if (model.colorModelKind() != kPaletteKind || !palette || palette->getEntryCount() < 1)
        return;
    // The clamped count sizes both buffers and the frame's palette, so the three agree.
    const int32_t count = std::min<int32_t>(palette->getEntryCount(), int32_t(RgbPalettzArezi::kMaximumEntries));
    std::vector<uint32_t> entries(static_cast<size_t>(count), 0);
    palette->getEntries(0, count, entries.data());
    std::vector<uint8_t> rgb(size_t(count) * 3);
    // Entries are unpacked lowest byte first: 0x00332211 at index 2 puts 0x11, 0x22 and 0x33 into
    // rgb[6], rgb[7] and rgb[8].
    for (int32_t i = 0; i < count; ++i)
        for (int b = 0; b < 3; ++b)
            rgb[size_t(i) * 3 + size_t(b)] = uint8_t(entries[size_t(i)] >> (8 * b)); // alpha is dropped
    frame->setPaletteCount(count);
    frame->setPalette(rgb.data());
}

bool FileWriteDescriptorImp::isFrameReady()
{
    return _frame && _frame->isReady();
}

FormatCodecPropertySetIterator* FileWriteDescriptorImp::getProperties()
{
    return _frame ? _frame->getProperties() : nullptr;
}

FormatCodecPropertyInterface* FileWriteDescriptorImp::getPropertyByName(const StringBuffer& name)
{
    return _frame ? _frame->getProperty(name) : nullptr;
}

FormatCodecPropertyInterface* FileWriteDescriptorImp::getProperty(int32_t id)
{
    return _frame ? _frame->getProperty(id) : nullptr;
}

bool FileWriteDescriptorImp::setProperty(const FormatCodecPropertyInterface* property)
{
    return _frame && property && _frame->setProperty(property);
}

bool FileWriteDescriptorImp::copyProperties(const FileReadDescriptor& source)
{
    std::unique_ptr<FormatCodecPropertySetIterator> properties(
        const_cast<FileReadDescriptor&>(source).getProperties());
    if (!properties || !_frame)
        return false;
    for (properties->start(); !properties->isDone(); properties->next()) {
        if (!_frame->setProperty(properties->getCurrent())) {
            // One refusal resets the whole frame, not just the copied part, so properties set
            // earlier through setProperty go too.
            _frame->clearProperties();
            return false;
        }
    }
    return true;
}

int32_t FileWriteDescriptorImp::writeImageFrame(RowProviderInterface* provider)
{
    // The provider is wrapped before the write file is checked, so it is deleted on return even
    // when nothing is written.
    std::unique_ptr<RowProviderToRowIterator> rows(provider ? new RowProviderToRowIterator(provider) : nullptr);
    if (!rows || !_writeFile)
        return 0;
    return _writeFile->writeFrame(_frame.get(), rows.get());
}

// FileWriteDescriptor --------------------------------------------------------------

FileWriteDescriptor::FileWriteDescriptor(ImageFormatCodec* codec) : _representation(new FileWriteDescriptorImp)
{
    _representation->construct(codec);
}

FileWriteDescriptor::~FileWriteDescriptor() = default;

bool FileWriteDescriptor::canWrite(ImageFormatCodec* codec, const DataModel& model, Size size)
{
    return codec && codec->canWrite(model, size);
}

bool FileWriteDescriptor::setFileSpecifier(const FileSpecifier& file)
{
    return _representation->setFileSpecifier(file);
}

void FileWriteDescriptor::createImageFrame(const DataModel& model, Size size)
{
    _representation->createImageFrame(model, size);
}

bool FileWriteDescriptor::isFrameReady()
{
    return _representation->isFrameReady();
}

FormatCodecPropertyInterface* FileWriteDescriptor::getProperty(int32_t id)
{
    return _representation->getProperty(id);
}

bool FileWriteDescriptor::setProperty(const FormatCodecPropertyInterface* property)
{
    return _representation->setProperty(property);
}

int32_t FileWriteDescriptor::writeImageFrame(RowProviderInterface* provider)
{
    return _representation->writeImageFrame(provider);
}

// RowProviderToRowIterator ---------------------------------------------------------

RowProviderToRowIterator::RowProviderToRowIterator(RowProviderInterface* provider)
    : _provider(provider), _packedRowBytes(0), _rowCount(0), _width(0), _rowsTaken(0), _monitor(nullptr),
      _interval(1), _sinceReport(0), _continue(true)
{
    if (!provider)
        return;
    const Size size = provider->getSize();
    const DataModel* model = provider->getDataModel();
    _width = std::max(size.width, 0);
    _rowCount = std::max(size.height, 0);
    // Bits are rounded up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2. The product is
    // formed in 64 bits because depth times width can exceed 32. Without a model the packed size
    // stays 0.
    if (model)
        _packedRowBytes = int32_t((int64_t(dataTypeBits(model->dataType())) * _width + 7) / 8);
    // The provider's rows may carry padding, so the buffer fits whichever is larger, its row or
    // the packed one.
    prepareRow(_row, std::max(provider->getRowBytes(), _packedRowBytes));
    PIXLORESession* session = PIXLORESession::getSession();
    _monitor = session ? session->getProgressMonitor() : nullptr;
    _interval = _rowCount >= 100 ? _rowCount / 100 : 1;
}

RowProviderToRowIterator::~RowProviderToRowIterator() = default;

void RowProviderToRowIterator::_fetch()
{
    // Once the provider is exhausted or released the buffer stays as it was, so the next() after
    // the final row is harmless.
    if (_provider && _provider->rowsRemaining() > 0)
        fetchRow(*_provider, _row, _packedRowBytes);
}

// Loads the first row, so it has to come before the first getRow. The provider is not rewound.
void RowProviderToRowIterator::start()
{
    _rowsTaken = 0;
    _fetch();
}

void RowProviderToRowIterator::getRow(DataBuffer& row)
{
    uint8_t* out = prepareRow(row, _packedRowBytes);
    // Only the packed part is copied: a 12-byte row with 9 packed bytes hands out 9. The position
    // does not move, so repeated calls give the same row.
    std::memcpy(out, _row.data(), size_t(std::min(_packedRowBytes, _row.size())));
}

// The result says whether the monitor lets the writing go on, not whether a row was left; the
// caller has to count against getRowCount. Without a monitor it stays true.
bool RowProviderToRowIterator::next()
{
    ++_rowsTaken;
    _fetch();
    if (_monitor && ++_sinceReport > _interval) {
        _continue = _monitor->progress(_rowsTaken, _rowCount);
        _sinceReport = 0;
    }
    return _continue;
}

int32_t RowProviderToRowIterator::getBytesPerRow() const
{
    return _packedRowBytes;
}

int32_t RowProviderToRowIterator::getRowCount() const
{
    return _rowCount;
}

int32_t RowProviderToRowIterator::getWidth() const
{
    return _width;
}

// The counts and the last row loaded remain available afterwards.
void RowProviderToRowIterator::finish()
{
    _provider.reset();
}

} // namespace Pixlore
