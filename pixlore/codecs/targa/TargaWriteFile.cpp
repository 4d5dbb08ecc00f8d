/*
 * Collects the description of a Targa picture and writes it with its rows as one uncompressed
 * file. The frame checks each setting against the chosen colour model and passes it on to
 * TargaHeaderWriter, which keeps the header bytes and colour map ready to be stored.
 * TargaWriteFile then refuses a header that does not match the frame, and writes header, colour
 * map, closing area and finally the rows. The colour model has to be set before the bits used, and
 * 32 bits used before the transparency property, because each step is judged by the one before.
 */
#include "pixlore/codecs/targa/TargaWriteFile.h"

#include "pixlore/codecs/FormatCodecError.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/runtime/DataBuffer.h"

#include <cstring>
#include <memory>

namespace Pixlore {

namespace {

// Relies on raise not returning, as the attribute promises the callers.
[[noreturn]] void invalidBits()
{
    FormatCodecError::raise(FormatCodecError::kInvalidBitsPerPixelText, FormatCodecError::kInvalidBitsPerPixel);
}

// 65535 would fit the 16-bit field but is refused, as are 0 and negative sides.
bool takesSide(int32_t side)
{
    return side > 0 && side < 65535;
}

} // namespace

TargaHeaderWriter::TargaHeaderWriter() : _bytes{}, _colorMap{}, _rgb{}, _alpha(false) {}

// A side out of range leaves its field as it was, without an error. After 50 rows, a call with
// 70000 keeps 50 in the header; _canWriteFrame later finds that it differs from the frame's height
// and refuses.
void TargaHeaderWriter::setSize(int32_t height, int32_t width)
{
    if (takesSide(width))
        putLittleEndian16(_bytes + 12, static_cast<uint32_t>(width));
    if (takesSide(height))
        putLittleEndian16(_bytes + 14, static_cast<uint32_t>(height));
}

int32_t TargaHeaderWriter::width() const
{
    return littleEndian16(_bytes + 12);
}

int32_t TargaHeaderWriter::height() const
{
    return littleEndian16(_bytes + 14);
}

// The image type has to be in place before setAlpha is called, since setAlpha chooses by it what
// to update. Through setAlpha this also rebuilds the stored colour map from _rgb, so colours given
// earlier survive a change of model.
void TargaHeaderWriter::setColorMapped()
{
    _bytes[1] = 1;
    _bytes[2] = 1;
    putLittleEndian16(_bytes + 3, 0);
    putLittleEndian16(_bytes + 5, TargaHeader::kMaxColorMapEntries);
    _bytes[16] = 8;
    setAlpha(_alpha);
}

// Gray has no alpha here, and the flag itself is cleared: going on to true colour afterwards
// starts at 24 bits.
void TargaHeaderWriter::setGray()
{
    _bytes[1] = 0;
    _bytes[2] = 3;
    putLittleEndian16(_bytes + 5, 0);
    _bytes[7] = 0;
    _bytes[16] = 8;
    setAlpha(false);
}

void TargaHeaderWriter::setTrueColor()
{
    _bytes[1] = 0;
    _bytes[2] = 2;
    putLittleEndian16(_bytes + 5, 0);
    _bytes[7] = 0;
    // Sets the depth to 24 or 32 according to the alpha flag, which is kept from before.
    setAlpha(_alpha);
}

// Keeps three things in step: the alpha bits in the descriptor, the flag, and the size of a pixel
// or a colour map entry. The descriptor's other bits become 0, which puts the origin at the bottom
// left. Before an image type is chosen no size is touched; setColorMapped or setTrueColor applies
// the flag later.
void TargaHeaderWriter::setAlpha(bool alpha)
{
    _alpha = alpha;
    _bytes[17] = alpha ? 8 : 0;
    if (_bytes[2] == 1) {
        _bytes[7] = alpha ? 32 : 24;
        // The entries follow the entry size.
        setColorMap(_rgb);
    } else if (_bytes[2] == 2) {
        _bytes[16] = alpha ? 32 : 24;
    }
}

// Keeps the colours as plain triples in _rgb and derives the stored entries from them, so the
// entry size can change without losing colours.
void TargaHeaderWriter::setColorMap(const uint8_t* rgb)
{
    // setAlpha passes _rgb itself, and memcpy must not be given overlapping memory.
    if (rgb != _rgb)
        std::memcpy(_rgb, rgb, sizeof _rgb);
    // setColorMapped comes back here through setAlpha with the image type now 1, so the second
    // call fills the entries and the recursion ends.
    if (_bytes[2] != 1) {
        setColorMapped();
        return;
    }
    const size_t entryBytes = _alpha ? 4 : 3;
    for (int32_t index = 0; index < TargaHeader::kMaxColorMapEntries; ++index) {
        uint8_t* entry = _colorMap + entryBytes * index;
        entry[0] = _rgb[3 * index + 2];
        entry[1] = _rgb[3 * index + 1];
        entry[2] = _rgb[3 * index];
        // The triples carry no alpha, so each entry is written opaque.
        if (_alpha)
            entry[3] = 255;
    }
}

// With 256 entries this is 768 bytes, or 1024 with alpha. The writer uses it both as the amount to
// store and to find where the rows begin.
size_t TargaHeaderWriter::colorMapBytes() const
{
    return _bytes[2] == 1 ? size_t(TargaHeader::kMaxColorMapEntries) * (_alpha ? 4 : 3) : 0;
}

TargaWriteFileFrame::TargaWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : CorrelatedWriteFrame(std::move(correlations)), _alphaWanted(false)
{
}

void TargaWriteFileFrame::setSize(int32_t height, int32_t width)
{
    WriteImageFileFrameBase::setSize(height, width);
    _header.setSize(height, width);
}

void TargaWriteFileFrame::setColorModelKind(int32_t kind)
{
    switch (kind) {
    case kRgbKind:
        _header.setTrueColor();
        break;
    case kPaletteKind:
        _header.setColorMapped();
        break;
    case kGrayKind:
        _header.setGray();
        break;
    default:
        // Raised before the base class is told, so a refused kind changes neither the header nor
        // the frame.
        FormatCodecError::raise(FormatCodecError::kInvalidColorModelText, FormatCodecError::kInvalidParameter);
    }
    WriteImageFileFrameBase::setColorModelKind(kind);
}

// These are the bits of a pixel as the caller delivers it, not as stored: true colour has to come
// as 32 bits even when 24 are written. Until a colour model is chosen, both 8 and 32 pass.
void TargaWriteFileFrame::setBitsPerPixel(int32_t bits)
{
    const bool fits = _colorModelKind == kPlainData ? bits == 8 || bits == 32
                      : _colorModelKind == kRgbKind ? bits == 32
                                                    : bits == 8;
    if (!fits)
        invalidBits();
    WriteImageFileFrameBase::setBitsPerPixel(bits);
}

void TargaWriteFileFrame::setBitsUsedPerPixel(int32_t bits)
{
    // Cleared first, so a refused value or another colour model does not keep an earlier wish for
    // alpha.
    _alphaWanted = false;
    bool fits;
    switch (_colorModelKind) {
    case kPlainData:
        fits = bits == 8 || bits == 24 || bits == 32;
        break;
    case kRgbKind:
        fits = bits == 24 || bits == 32;
        // Asking for 32 bits only permits alpha. The header stays at 24 until setProperty receives
        // an alpha-channel transparency.
        _alphaWanted = bits == 32;
        break;
    default:
        fits = bits == 8;
        break;
    }
    if (!fits)
        invalidBits();
    WriteImageFileFrameBase::setBitsUsedPerPixel(bits);
}

void TargaWriteFileFrame::setPalette(const uint8_t* rgb)
{
    if (!rgb)
        return;
    // The header copies all 256 triples, so entries of an earlier, longer palette would otherwise
    // reach the file.
    std::memset(_palette, 0, sizeof _palette);
    WriteImageFileFrameBase::setPalette(rgb);
    _header.setColorMap(_palette);
}

FormatCodecPropertySetIterator* TargaWriteFileFrame::getProperties()
{
    FormatCodecPropertySetIterator* properties = collectFrameProperties<TargaPropertySetIterator>(
        getProperty(FormatCodecPropertyInterface::kTransparency), nullptr);
    addEveryCorrelation(_correlations.get(), *properties);
    return properties;
}

FormatCodecPropertyInterface* TargaWriteFileFrame::getProperty(const StringBuffer&)
{
    return nullptr;
}

FormatCodecPropertyInterface* TargaWriteFileFrame::getProperty(int32_t id)
{
    return id == FormatCodecPropertyInterface::kTransparency && _alphaWanted ? new TargaTransparency : nullptr;
}

bool TargaWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    // Correlations are tried first; what remains has to be an alpha-channel transparency, and
    // false tells the caller that the property was not taken.
    if (_keepCorrelation(property))
        return true;
    const FormatCodecTransparency* transparency = dynamic_cast<const FormatCodecTransparency*>(property);
    if (transparency && transparency->getKind() == FormatCodecTransparency::kAlphaChannel && _alphaWanted) {
        _header.setAlpha(true);
        return true;
    }
    return false;
}

void TargaWriteFileFrame::clearProperties() {}

// Does not test anything; the size and image type are checked in _canWriteFrame.
bool TargaWriteFileFrame::isReady() const
{
    return true;
}

TargaWriteFile::TargaWriteFile(ImageFormatCodec* codec)
    : CorrelatedNativeWriteFile(codec, "Targa does not support multiple frames")
{
}

int32_t TargaWriteFile::_sideFileBits(const TargaWriteFileFrame&) const
{
    // Eight bits whatever the picture's depth, as the resource file has always said.
    return 8;
}

bool TargaWriteFile::_canWriteFrame(const WriteImageFileFrameBase& frame) const
{
    // The cast needs a frame made by this codec. Image type 0 means that no colour model was set,
    // and comparing with the frame's own size catches sides that setSize did not take over.
    const TargaHeaderWriter& header = static_cast<const TargaWriteFileFrame&>(frame).header();
    return header.imageType() != 0 && takesSide(header.width()) && takesSide(header.height()) &&
           header.width() == frame.frameWidth() && header.height() == frame.frameHeight();
}

int32_t TargaWriteFile::_writeImage(WriteImageFileFrameBase& base, RowIteratorInterface& rows, CodecOutputFile& output)
{
    const TargaHeaderWriter& header = static_cast<TargaWriteFileFrame&>(base).header();
    const int32_t width = header.width();
    const int32_t height = header.height();
    const int32_t depth = header.depth();
    const size_t storedRowBytes = size_t(width) * size_t(depth / 8);
    const size_t colorMapBytes = header.colorMapBytes();
    writeAtOrRaise(output, 0, header.bytes(), TargaHeader::kBytes);
    if (colorMapBytes > 0)
        writeAtOrRaise(output, TargaHeader::kBytes, header.colorMap(), colorMapBytes);
    const int64_t dataOffset = TargaHeader::kBytes + int64_t(colorMapBytes);
    // Computed in 64 bits and known before any row is stored. A 100 by 50 colour-mapped picture
    // without alpha has its rows 768 bytes after the header and ends 5000 bytes later.
    const int64_t dataEnd = dataOffset + int64_t(height) * int64_t(storedRowBytes);

    // With alpha the extension area says so; the footer points at it.
    uint8_t tail[TargaHeader::kExtensionBytes + TargaHeader::kFooterBytes] = {};
    size_t tailBytes = TargaHeader::kFooterBytes;
    // Without alpha the tail is the footer alone, and its extension offset stays 0, meaning none.
    uint8_t* footer = tail;
    if (header.alpha()) {
        putLittleEndian16(tail, TargaHeader::kExtensionBytes);
        tail[469] = ' ';
        tail[494] = 4;
        footer = tail + TargaHeader::kExtensionBytes;
        tailBytes += TargaHeader::kExtensionBytes;
        putLittleEndian32(footer, static_cast<uint32_t>(dataEnd));
    }
    std::memcpy(footer + 8, TargaHeader::kSignature, sizeof TargaHeader::kSignature);
    // The tail is written ahead of the rows at its final place, which works because uncompressed
    // rows have a fixed size.
    writeAtOrRaise(output, dataEnd, tail, tailBytes);

    DataBuffer row;
    const int64_t deliveredBytes = int64_t(width) * (depth == 8 ? 1 : 4);
    prepareRowBuffer(row, rows, deliveredBytes);
    BottomUpRowWriter stored(output, dataOffset, storedRowBytes, height);
    storeRows(rows, row, height, [&](const uint8_t* from) {
        uint8_t* into = stored.nextRow();
        if (depth == 8) {
            std::memcpy(into, from, storedRowBytes);
            return;
        }
        // Three-byte pixels drop the delivered alpha; the source still advances by four.
        const size_t step = size_t(depth / 8);
        for (int32_t x = 0; x < width; ++x, from += 4, into += step) {
            into[0] = from[2];
            into[1] = from[1];
            into[2] = from[0];
            if (step == 4)
                into[3] = from[3];
        }
    });
    // The rows above were only put into memory the writer handed out, so this has to follow the
    // last one.
    stored.flush();
    return 1;
}

} // namespace Pixlore
