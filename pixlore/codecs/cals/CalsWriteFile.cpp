/*
 * Collects a bilevel picture's settings in a header, then writes that header and the rows as group
 * 4 code to a new file or a caller's stream. The frame's setters and setProperty change the
 * header, and _writeFrame sends its bytes out first, so settings must be complete before the rows
 * are written. Output goes through _put, where a failed write raises; _writeFrame catches that to
 * close the target and passes the exception on. Correlations kept by the frame are saved only
 * after the image file is closed.
 */
#include "pixlore/codecs/cals/CalsWriteFile.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/FormatCodecError.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/base/NativeWriteFile.h"
#include "pixlore/codecs/ccitt/CCITTEncoder.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/models/DataModel.h"

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace Pixlore {

CalsWriteFileFrame::CalsWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : CorrelatedWriteFrame(std::move(correlations)), _compatibility(false)
{
}

void CalsWriteFileFrame::setSize(int32_t height, int32_t width)
{
    WriteImageFileFrameBase::setSize(height, width);
    _header.setPixelCount(width, height);
}

void CalsWriteFileFrame::setColorModelKind(int32_t kind)
{
    if (kind != kBitonalKind)
        FormatCodecError::raise(FormatCodecError::kInvalidColorModelText, FormatCodecError::kInvalidParameter);
    WriteImageFileFrameBase::setColorModelKind(kind);
}

void CalsWriteFileFrame::setBitsPerPixel(int32_t bits)
{
    if (bits != 1)
        FormatCodecError::raise(FormatCodecError::kInvalidBitsPerPixelText, FormatCodecError::kInvalidBitsPerPixel);
    WriteImageFileFrameBase::setBitsPerPixel(bits);
}

void CalsWriteFileFrame::setBitsUsedPerPixel(int32_t bits)
{
    if (bits != 1)
        FormatCodecError::raise(FormatCodecError::kInvalidBitsPerPixelText, FormatCodecError::kInvalidBitsPerPixel);
    WriteImageFileFrameBase::setBitsUsedPerPixel(bits);
}

void CalsWriteFileFrame::setPaletteCount(int32_t) {}

void CalsWriteFileFrame::setPalette(const uint8_t*) {}

FormatCodecPropertySetIterator* CalsWriteFileFrame::getProperties()
{
    CalsPropertySetIterator* properties = new CalsPropertySetIterator;
    addHeaderProperties(_header, *properties);
    CalsCompatabilityProperty compatibility(_compatibility);
    properties->addProperty(&compatibility);
    addEveryCorrelation(_correlations.get(), *properties);
    return properties;
}

FormatCodecPropertyInterface* CalsWriteFileFrame::getProperty(const StringBuffer& name)
{
    std::unique_ptr<CalsCompatabilityProperty> compatibility(new CalsCompatabilityProperty(_compatibility));
    if (compatibility->getName() == name)
        return compatibility.release();
    return headerPropertyNamed(_header, name);
}

FormatCodecPropertyInterface* CalsWriteFileFrame::getProperty(int32_t id)
{
    return id == FormatCodecPropertyInterface::kDensity
               ? new CalsDensityProperty(_header.density(), CalsDensityProperty::kById)
               : nullptr;
}

bool CalsWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (auto text = dynamic_cast<const CalsStringProperty*>(property)) {
        StringBuffer value;
        text->getValue(value);
        // The property's name picks the record, as "srcdocid:" does, and the loop accepts it only
        // if it is one of kTextRecords. A key of another record is refused, as is a value that is
        // not 8-bit text.
        const int32_t record = CalsHeader::recordOfKey(narrowName(text->getName()));
        if (value.encoding() != StringBuffer::kNarrow)
            return false;
        for (CalsHeader::Record textRecord : CalsHeader::kTextRecords)
            if (record == textRecord) {
                _header.setText(textRecord, text->text());
                return true;
            }
        return false;
    }
    if (auto density = dynamic_cast<const CalsDensityProperty*>(property)) {
        _header.setDensity(density->density());
        return true;
    }
    if (auto compatibility = dynamic_cast<const CalsCompatabilityProperty*>(property)) {
        compatibility->getValue(_compatibility);
        return true;
    }
    if (_keepCorrelation(property))
        return true;
    return false;
}

// Resets only the text records and the density; the size, _compatibility and kept correlations
// stay as they were.
void CalsWriteFileFrame::clearProperties()
{
    for (CalsHeader::Record record : CalsHeader::kTextRecords)
        _header.setText(record, "NONE");
    _header.setDensity(200);
}

bool CalsWriteFileFrame::isReady() const
{
    // The frame itself demands no setting beforehand; sizes that cannot be written are caught by
    // _canWriteFrame.
    return true;
}

CalsWriteFile::CalsWriteFile(ImageFormatCodec* codec, DataStreamInterface* stream)
    : StreamWriteFile(codec, "Cals does not support multiple frames", stream)
{
}

CalsWriteFile::~CalsWriteFile() = default;

bool CalsWriteFile::_openTarget(const FileSpecifier& target)
{
    return !_stream && _output.create(target);
}

bool CalsWriteFile::_canWriteFrame(const WriteImageFileFrameBase& frame) const
{
    // The width limit is the encoder's own, and it also bounds the code buffer that _writeFrame
    // allocates from the width.
    return frame.frameWidth() >= 1 && frame.frameWidth() <= CCITTEncoder::kMaxWidth && frame.frameHeight() >= 1;
}

void CalsWriteFile::_put(const uint8_t* bytes, size_t count)
{
    const bool written = _stream ? _stream->write(static_cast<int32_t>(count), bytes) : _output.write(bytes, count);
    if (!written)
        raiseWriteError();
}

int32_t CalsWriteFile::_writeFrame(WriteImageFileFrameBase& base, RowIteratorInterface& rows)
{
    CalsWriteFileFrame& frame = static_cast<CalsWriteFileFrame&>(base);
    const int32_t width = frame.frameWidth();
    // Widened to size_t before rounding up; a width of 10 gives 17 / 8 = 2 bytes.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    try {
        // Raised inside the try, so that it takes the same way out as a failed write.
        if (!_stream && !_output.isOpen())
            raiseWriteError();
        _put(frame.header().bytes(), CalsHeader::kBytes);
        std::unique_ptr<CCITTEncoder> encoder(createCCITTEncoder());
        if (!encoder || !encoder->setup(CCITTEncoder::kGroup4, 1, 0, width))
            raiseWriteError();
        // Room for the code of any row: no row takes two bytes a pixel.
        std::vector<uint8_t> code(2 * size_t(width) + 64);
        encoder->beginEncode(code.data(), static_cast<int32_t>(code.size()));
        DataBuffer row;
        prepareRowBuffer(row, rows, int64_t(rowBytes));
        storeRows(rows, row, frame.frameHeight(), [&](const uint8_t* data) {
            int32_t produced = 0;
            // Each row's code starts at the front of the buffer again and is put out at once, so
            // the buffer need only hold one row: for a width of 10 it has 84 bytes.
            encoder->rewindOutput();
            if (!encoder->encodeRows(data, static_cast<int32_t>(rowBytes), produced))
                raiseWriteError();
            _put(code.data(), size_t(produced));
        });
        // endEncode gives the code that closes the picture, so it comes after the last row and
        // goes out through the same buffer.
        encoder->rewindOutput();
        int32_t produced = 0;
        encoder->endEncode(produced);
        _put(code.data(), size_t(produced));
    } catch (...) {
        // An exception from the row source ends up here too. The file is closed without keep,
        // which is called only for a complete image.
        if (_stream)
            _stream->close();
        else
            _output.close();
        throw;
    }
    if (_stream) {
        // Side files belong to a target file, so none are saved for a caller's stream.
        _stream->close();
        return 1;
    }
    // keep marks the image as finished before the close. A kept file stays, so when the close
    // fails it has to be unlinked by its path before the error is raised.
    _output.keep();
    if (!_output.close()) {
        std::string path;
        if (codecFilePath(_target, path))
            unlink(path.c_str());
        raiseWriteError();
    }
    // The image is complete; a side file that fails now leaves it in place.
    saveSideFileCorrelations(frame.keptCorrelations(), frame.frameHeight(), width, 1);
    return 1;
}

} // namespace Pixlore
