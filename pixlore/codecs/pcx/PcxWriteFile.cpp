#include "pixlore/codecs/pcx/PcxWriteFile.h"

#include "pixlore/codecs/FormatCodecError.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/pcx/PcxHeader.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/runtime/DataBuffer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace Pixlore {

namespace {

const int32_t kMaxSide = 65536;
const int32_t kInvalidSize = 9;

[[noreturn]] void invalidBits(int32_t code)
{
    FormatCodecError::raise(FormatCodecError::kInvalidBitsPerPixelText, code);
}

// The header counts the bytes of a line in 16 bits.
bool lineFits(int32_t planeBits, int32_t width)
{
    return (int64_t(width) * planeBits + 7) / 8 <= 65535;
}

void putRun(uint8_t value, size_t count, CodecWriteBuffer& out)
{
    if (count == 1 && value < 192) {
        out.appendByte(value);
        return;
    }
    out.appendByte(static_cast<uint8_t>(192 + count));
    out.appendByte(value);
}

} // namespace

void encodePcxLine(const uint8_t* line, size_t count, CodecWriteBuffer& out)
{
    size_t at = 0;
    while (at < count) {
        const uint8_t value = line[at];
        size_t run = 1;
        while (at + run < count && line[at + run] == value && run < 63)
            ++run;
        putRun(value, run, out);
        at += run;
    }
}

PcxWriteFileFrame::PcxWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : CorrelatedWriteFrame(std::move(correlations)), _planeBits(0), _dpiX(0), _dpiY(0)
{
    for (int32_t index = 0; index < kMaxPaletteEntries; ++index)
        std::memset(_palette + 3 * index, index, 3);
    _paletteCount = kMaxPaletteEntries;
}

bool PcxWriteFileFrame::canWrite(int32_t kind, int32_t dataType, int32_t bitsUsed, int32_t height, int32_t width)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    if ((kind == kPaletteKind || kind == kGrayKind) && dataType == kEightBit && bitsUsed == 8)
        return lineFits(8, width);
    return kind == kBitonalKind && dataType == kOneBit && bitsUsed == 1;
}

void PcxWriteFileFrame::setSize(int32_t height, int32_t width)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        invalidBits(kInvalidSize);
    WriteImageFileFrameBase::setSize(height, width);
}

void PcxWriteFileFrame::setColorModelKind(int32_t kind)
{
    if (kind < kPaletteKind || kind > kBitonalKind)
        invalidBits(FormatCodecError::kInvalidParameter);
    if (kind == kBitonalKind) {
        _planeBits = 1;
        _paletteCount = 2;
    } else if (_planeBits == 0) {
        _planeBits = 8;
    } else if (_planeBits != 8) {
        invalidBits(FormatCodecError::kInvalidBitsPerPixel);
    }
    WriteImageFileFrameBase::setColorModelKind(kind);
}

void PcxWriteFileFrame::setBitsUsedPerPixel(int32_t bits)
{
    if (bits != 1 && bits != 8)
        invalidBits(FormatCodecError::kInvalidBitsPerPixel);
    switch (_colorModelKind) {
    case kPlainData:
        _planeBits = bits;
        break;
    case kPaletteKind:
    case kGrayKind:
        if (bits != 8)
            invalidBits(FormatCodecError::kInvalidBitsPerPixel);
        break;
    case kBitonalKind:
        if (bits != 1)
            invalidBits(FormatCodecError::kInvalidBitsPerPixel);
        break;
    default:
        return;
    }
    WriteImageFileFrameBase::setBitsUsedPerPixel(bits);
}

void PcxWriteFileFrame::setPalette(const uint8_t* rgb)
{
    if (!rgb)
        return;
    std::memset(_palette, 0, sizeof _palette);
    WriteImageFileFrameBase::setPalette(rgb);
}

PcxDensityProperty* PcxWriteFileFrame::_newDensity() const
{
    return new PcxDensityProperty(_dpiX, _dpiY);
}

FormatCodecPropertySetIterator* PcxWriteFileFrame::getProperties()
{
    return collectFrameProperties<PcxPropertySetIterator>(_newDensity(), _correlations.get());
}

FormatCodecPropertyInterface* PcxWriteFileFrame::getProperty(const StringBuffer& name)
{
    return keepIfNamed(_newDensity(), name);
}

FormatCodecPropertyInterface* PcxWriteFileFrame::getProperty(int32_t id)
{
    return id == FormatCodecPropertyInterface::kDensity ? _newDensity() : nullptr;
}

bool PcxWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (const PcxDensityProperty* density = dynamic_cast<const PcxDensityProperty*>(property)) {
        _dpiX = density->fieldX();
        _dpiY = density->fieldY();
        return true;
    }
    if (_keepCorrelation(property))
        return true;
    return false;
}

void PcxWriteFileFrame::clearProperties()
{
    _dpiX = 0;
    _dpiY = 0;
}

bool PcxWriteFileFrame::isReady() const
{
    return true;
}

bool PcxWriteFileFrame::isConsistent() const
{
    // One row or one column makes a window end of 0, which readers take for none.
    if (_width < 2 || _height < 2 || !lineFits(_planeBits, _width))
        return false;
    switch (_colorModelKind) {
    case kPaletteKind:
        return _planeBits == 8 && _paletteCount >= 1 && _paletteCount <= kMaxPaletteEntries;
    case kGrayKind:
        return _planeBits == 8;
    case kBitonalKind:
        return _planeBits == 1 && _paletteCount == 2;
    default:
        return false;
    }
}

size_t PcxWriteFileFrame::bytesPerLine() const
{
    return _planeBits == 1 ? (size_t(_width) + 7) / 8 : size_t(_width);
}

void PcxWriteFileFrame::header(uint8_t bytes[128]) const
{
    std::memset(bytes, 0, PcxHeader::kBytes);
    bytes[0] = 10;
    bytes[1] = 5;
    bytes[2] = 1;
    bytes[3] = static_cast<uint8_t>(_planeBits);
    putLittleEndian16(bytes + 8, static_cast<uint32_t>(_width - 1));
    putLittleEndian16(bytes + 10, static_cast<uint32_t>(_height - 1));
    putLittleEndian16(bytes + 12, _dpiX);
    putLittleEndian16(bytes + 14, _dpiY);
    // Readers that take a 1-bit picture's colours from the header's map
    // find black and white there.
    if (_planeBits == 1)
        std::memset(bytes + 16 + 3, 255, 3);
    bytes[65] = 1;
    putLittleEndian16(bytes + 66, static_cast<uint32_t>(bytesPerLine()));
}

PcxWriteFile::PcxWriteFile(ImageFormatCodec* codec)
    : CorrelatedNativeWriteFile(codec, "PCX does not support multiple frames")
{
}

int32_t PcxWriteFile::_sideFileBits(const PcxWriteFileFrame& frame) const
{
    return frame.bitsPerPixel();
}

bool PcxWriteFile::_canWriteFrame(const WriteImageFileFrameBase& frame) const
{
    return static_cast<const PcxWriteFileFrame&>(frame).isConsistent();
}

int32_t PcxWriteFile::_writeImage(WriteImageFileFrameBase& base, RowIteratorInterface& rows, CodecOutputFile& output)
{
    PcxWriteFileFrame& frame = static_cast<PcxWriteFileFrame&>(base);
    CodecWriteBuffer out(output);
    uint8_t header[PcxHeader::kBytes];
    frame.header(header);
    out.append(header, sizeof header);

    const size_t lineBytes = frame.bytesPerLine();
    const bool bitonal = frame.planeBits() == 1;
    DataBuffer row;
    prepareRowBuffer(row, rows, int64_t(lineBytes));
    storeRows(rows, row, frame.frameHeight(), [&](uint8_t* line) {
        // Black is a set bit in the library, white in the file.
        if (bitonal)
            for (size_t at = 0; at < lineBytes; ++at)
                line[at] = static_cast<uint8_t>(~line[at]);
        encodePcxLine(line, lineBytes, out);
    });
    out.appendByte(12);
    out.append(frame.palette(), PcxHeader::kEndPaletteBytes);
    out.flush();
    return 1;
}

} // namespace Pixlore
