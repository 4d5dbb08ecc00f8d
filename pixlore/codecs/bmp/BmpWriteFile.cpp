/*
 * Describes and writes single-frame uncompressed BMP files of 1, 2, 4, 8 or 24 bits per pixel. A
 * BmpWriteFileFrame gathers colour kind, bit count, palette and resolution through its setters,
 * where the kind decides which bit counts are taken. BmpWriteFile::_writeImage turns that
 * description into headers and a colour table, writes them at offset 0 and then passes the
 * delivered rows through storeRow. canWrite and isConsistent share the size limit in
 * fitsSizeField, the first for a proposed image, the second for a frame as it stands.
 */
#include "pixlore/codecs/bmp/BmpWriteFile.h"

#include "pixlore/codecs/FormatCodecError.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/runtime/DataBuffer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace Pixlore {

namespace {

const int64_t kHeadersBytes = 14 + 40;

[[noreturn]] void invalidBits()
{
    FormatCodecError::raise(FormatCodecError::kInvalidBitsPerPixelText, FormatCodecError::kInvalidBitsPerPixel);
}

bool isPaletteBitCount(int32_t bits)
{
    return bits == 2 || bits == 4 || bits == 8;
}

// Rows are padded to a multiple of 4 bytes. Five pixels at 24 bits take 120 bits: 120 + 31 is 151,
// shifted by 3 gives 18, and clearing the low two bits leaves 16, which is 15 bytes rounded up.
int64_t storedRowBytes(int32_t bitCount, int32_t width)
{
    return ((int64_t(bitCount) * width + 31) >> 3) & ~int64_t(3);
}

// The file's size fits its 32-bit size field.
bool fitsSizeField(int32_t bitCount, int32_t paletteCount, int32_t height, int32_t width)
{
    const int64_t bytes = kHeadersBytes + 4 * int64_t(paletteCount) + int64_t(height) * storedRowBytes(bitCount, width);
    return bytes <= int64_t(std::numeric_limits<uint32_t>::max());
}

// Pixels per metre from pixels per centimetre, held within the field.
int32_t perMetre(double perCentimetre)
{
    const double value = perCentimetre * 100 + 0.5;
    // The test is negated so that NaN, which fails the comparison, ends as 0 along with negative
    // values.
    if (!(value >= 0))
        return 0;
    // Checked before the cast, because converting a double outside the int32_t range is undefined.
    // Within it, 28.3465 per centimetre (72 per inch) becomes 2835.15 and is cut to 2835.
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// count gray entries from black to white, evenly spaced, as red, green, blue.
void fillGrayRamp(uint8_t* rgb, int32_t count)
{
    // count must be above 1, or the division is by zero; bit counts of 2, 4 and 8 give 4, 16 and
    // 256. For 4 the entries are 0, 85, 170 and 255.
    for (int32_t index = 0; index < count; ++index)
        std::memset(rgb + 3 * index, index * 255 / (count - 1), 3);
}

// One delivered row into its stored form.
void storeRow(const uint8_t* row, uint8_t* stored, int32_t bitCount, int32_t width)
{
    switch (bitCount) {
    case 1:
        std::memcpy(stored, row, static_cast<size_t>((width + 7) / 8));
        break;
    case 2:
        // Pixels are ORed in, so stored must arrive zeroed. The leftmost pixel takes the top two
        // bits: values 1, 2, 3, 0 become 0x40 | 0x20 | 0x0C = 0x6C.
        for (int32_t column = 0; column < width; ++column)
            stored[column / 4] |= static_cast<uint8_t>((row[column] & 3) << (6 - 2 * (column & 3)));
        break;
    case 4:
        // An even column fills the high four bits, so values 5 and 10 become 0x5A; this too relies
        // on zeroed bytes.
        for (int32_t column = 0; column < width; ++column)
            stored[column / 2] |= static_cast<uint8_t>((row[column] & 15) << (column & 1 ? 0 : 4));
        break;
    case 8:
        std::memcpy(stored, row, static_cast<size_t>(width));
        break;
    default:
        // Red, green, blue turn into BMP's order of blue, green, red, and the fourth delivered
        // byte is dropped.
        for (int32_t column = 0; column < width; ++column) {
            const uint8_t* pixel = row + 4 * size_t(column);
            uint8_t* into = stored + 3 * size_t(column);
            into[0] = pixel[2];
            into[1] = pixel[1];
            into[2] = pixel[0];
        }
        break;
    }
}

} // namespace

// A bit count of 0 stands for not chosen yet; setColorModelKind replaces it for RGB, gray and
// bitonal kinds.
BmpWriteFileFrame::BmpWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : CorrelatedWriteFrame(std::move(correlations)), _bitCount(0), _xResolution(0), _yResolution(0), _colorsUsed(0)
{
}

bool BmpWriteFileFrame::canWrite(int32_t kind, int32_t dataType, int32_t bitsUsed, int32_t height, int32_t width)
{
    if (width <= 0 || height <= 0 || width == std::numeric_limits<int32_t>::max() ||
        height == std::numeric_limits<int32_t>::max())
        return false;
    // RGB may be described as 32 bits but is measured at 24, the depth _writeImage stores. Palette
    // and gray images are measured with a full table of 1 << bitsUsed entries, as no actual count
    // is given here.
    switch (kind) {
    case kRgbKind:
        return dataType == kThirtyTwoBit && (bitsUsed == 24 || bitsUsed == 32) && fitsSizeField(24, 0, height, width);
    case kPaletteKind:
    case kGrayKind:
        return dataType == kEightBit && isPaletteBitCount(bitsUsed) &&
               fitsSizeField(bitsUsed, 1 << bitsUsed, height, width);
    case kBitonalKind:
        return dataType == kOneBit && bitsUsed == 1 && fitsSizeField(1, 2, height, width);
    default:
        return false;
    }
}

void BmpWriteFileFrame::setColorModelKind(int32_t kind)
{
    WriteImageFileFrameBase::setColorModelKind(kind);
    switch (kind) {
    case kRgbKind:
        // Other depths are left alone here; isConsistent later refuses an RGB frame that still
        // has, say, 8.
        if (_bitCount == 0 || _bitCount == 32)
            _bitCount = 24;
        break;
    case kGrayKind:
        // A depth not chosen yet becomes 8 without a ramp being made here; the written file does
        // not depend on it, as _writeImage fills its own.
        if (_bitCount == 0)
            _bitCount = 8;
        else if (isPaletteBitCount(_bitCount))
            _makeGrayPalette();
        else
            invalidBits();
        break;
    case kBitonalKind: {
        // With white at index 0 and black at 1, storeRow can copy the packed bits as they come: a
        // clear bit shows white, a set one black.
        static const uint8_t whiteThenBlack[6] = {255, 255, 255, 0, 0, 0};
        std::memcpy(_palette, whiteThenBlack, sizeof whiteThenBlack);
        _paletteCount = 2;
        _colorsUsed = 2;
        _bitCount = 1;
        break;
    }
    default:
        break;
    }
}

void BmpWriteFileFrame::setBitsUsedPerPixel(int32_t bits)
{
    // 16 is refused ahead of the switch, and so for plain data too, which otherwise takes any
    // count.
    if (bits == 16)
        invalidBits();
    switch (_colorModelKind) {
    case kRgbKind:
        if (bits != 24 && bits != 32)
            invalidBits();
        // 32 is accepted but kept as 24, while the base class below still gets the caller's value.
        _bitCount = 24;
        break;
    case kPaletteKind:
        if (!isPaletteBitCount(bits))
            invalidBits();
        _bitCount = bits;
        break;
    case kGrayKind:
        if (!isPaletteBitCount(bits))
            invalidBits();
        _bitCount = bits;
        _makeGrayPalette();
        break;
    case kBitonalKind:
        if (bits != 1)
            invalidBits();
        _bitCount = 1;
        break;
    case kPlainData:
        _bitCount = bits;
        break;
    default:
        return;
    }
    WriteImageFileFrameBase::setBitsUsedPerPixel(bits);
}

void BmpWriteFileFrame::setPalette(const uint8_t* rgb)
{
    WriteImageFileFrameBase::setPalette(rgb);
    // Read after the base call, to pick up the count as that call leaves it. The colour count in
    // the file comes from paletteCount in _writeImage, not from _colorsUsed.
    _colorsUsed = _paletteCount;
}

void BmpWriteFileFrame::_makeGrayPalette()
{
    _paletteCount = 1 << _bitCount;
    _colorsUsed = _paletteCount;
    fillGrayRamp(_palette, _paletteCount);
}

BmpDensityProperty* BmpWriteFileFrame::_newDensity() const
{
    // Undoes the factor of 100 in perMetre. As whole numbers are stored, a resolution set as
    // 28.3465 comes back as 28.35.
    return new BmpDensityProperty(_xResolution * 0.01, _yResolution * 0.01);
}

FormatCodecPropertySetIterator* BmpWriteFileFrame::getProperties()
{
    FormatCodecPropertySetIterator* properties = collectFrameProperties<BmpPropertySetIterator>(_newDensity(), nullptr);
    addEveryCorrelation(_correlations.get(), *properties);
    return properties;
}

FormatCodecPropertyInterface* BmpWriteFileFrame::getProperty(const StringBuffer& name)
{
    // Only the density is looked up by name; correlations are reached by id or through
    // getProperties.
    return keepIfNamed(_newDensity(), name);
}

FormatCodecPropertyInterface* BmpWriteFileFrame::getProperty(int32_t id)
{
    if (id == FormatCodecPropertyInterface::kCorrelation)
        return cloneFirstCorrelation(_correlations.get());
    return id == FormatCodecPropertyInterface::kDensity ? _newDensity() : nullptr;
}

bool BmpWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    // A null pointer or a property of another type makes the cast null and goes on to the
    // correlation test.
    if (const BmpDensityProperty* density = dynamic_cast<const BmpDensityProperty*>(property)) {
        double x, y;
        density->getResolution(x, y);
        _xResolution = perMetre(x);
        _yResolution = perMetre(y);
        return true;
    }
    if (_keepCorrelation(property))
        return true;
    return false;
}

void BmpWriteFileFrame::clearProperties()
{
    _xResolution = 0;
    _yResolution = 0;
}

bool BmpWriteFileFrame::isReady() const
{
    return true;
}

bool BmpWriteFileFrame::isConsistent() const
{
    if (_width <= 0 || _height <= 0)
        return false;
    // A palette may have fewer entries than its bit count allows, but not zero. For gray the
    // palette count is not tested, since the full ramp is written whatever the frame holds.
    switch (_colorModelKind) {
    case kRgbKind:
        return (_bitCount == 24 || _bitCount == 32) && _paletteCount == 0 && fitsSizeField(24, 0, _height, _width);
    case kPaletteKind:
        return isPaletteBitCount(_bitCount) && _paletteCount >= 1 && _paletteCount <= (1 << _bitCount) &&
               fitsSizeField(_bitCount, _paletteCount, _height, _width);
    case kGrayKind:
        return isPaletteBitCount(_bitCount) && fitsSizeField(_bitCount, 1 << _bitCount, _height, _width);
    case kBitonalKind:
        return _bitCount == 1 && _paletteCount == 2 && fitsSizeField(1, 2, _height, _width);
    default:
        return false;
    }
}

BmpWriteFile::BmpWriteFile(ImageFormatCodec* codec)
    : CorrelatedNativeWriteFile(codec, "BMP does not support multiple frames")
{
}

WriteImageFileFrameInterface* BmpWriteFile::createFrame()
{
    return hasOutputFile() ? CorrelatedNativeWriteFile::createFrame() : nullptr;
}

int32_t BmpWriteFile::_sideFileBits(const BmpWriteFileFrame& frame) const
{
    // The same choice as bitCount in _writeImage; the two must change together.
    return frame.colorModelKind() == kRgbKind ? 24 : frame.bitCount();
}

bool BmpWriteFile::_canWriteFrame(const WriteImageFileFrameBase& frame) const
{
    return static_cast<const BmpWriteFileFrame&>(frame).isConsistent();
}

int32_t BmpWriteFile::_writeImage(WriteImageFileFrameBase& base, RowIteratorInterface& rows, CodecOutputFile& output)
{
    BmpWriteFileFrame& frame = static_cast<BmpWriteFileFrame&>(base);
    const int32_t width = frame.frameWidth();
    const int32_t height = frame.frameHeight();
    const int32_t kind = frame.colorModelKind();
    // No 32-bit file is written: RGB goes out as 24 bits.
    const int32_t bitCount = kind == kRgbKind ? 24 : frame.bitCount();
    // A gray picture always carries its full ramp.
    const int32_t paletteCount = kind == kRgbKind ? 0 : kind == kGrayKind ? 1 << bitCount : frame.paletteCount();
    const int64_t rowBytes = storedRowBytes(bitCount, width);
    // 54 bytes of headers plus 4 per entry: 54 for RGB, 62 for bitonal, 1078 for 256 grays. The
    // 32-bit casts rely on fitsSizeField having held for this frame.
    const uint32_t dataOffset = static_cast<uint32_t>(kHeadersBytes + 4 * paletteCount);
    const uint32_t imageBytes = static_cast<uint32_t>(rowBytes * height);

    // Fields not set below stay 0, among them the compression field at offset 30, where 0 means
    // uncompressed, and the fourth byte of each palette entry.
    std::vector<uint8_t> headers(dataOffset, 0);
    uint8_t* at = headers.data();
    at[0] = 'B';
    at[1] = 'M';
    putLittleEndian32(at + 2, dataOffset + imageBytes);
    putLittleEndian32(at + 10, dataOffset);
    putLittleEndian32(at + 14, 40);
    putLittleEndian32(at + 18, static_cast<uint32_t>(width));
    // A positive height tells readers that the bottom row is stored first, so the rows must go out
    // through a bottom-up writer.
    putLittleEndian32(at + 22, static_cast<uint32_t>(height));
    putLittleEndian16(at + 26, 1);
    putLittleEndian16(at + 28, static_cast<uint32_t>(bitCount));
    putLittleEndian32(at + 34, imageBytes);
    putLittleEndian32(at + 38, static_cast<uint32_t>(frame.xResolution()));
    putLittleEndian32(at + 42, static_cast<uint32_t>(frame.yResolution()));
    putLittleEndian32(at + 46, static_cast<uint32_t>(paletteCount));
    uint8_t palette[3 * WriteImageFileFrameBase::kMaxPaletteEntries];
    if (kind == kGrayKind)
        fillGrayRamp(palette, paletteCount);
    else
        std::memcpy(palette, frame.palette(), sizeof palette);
    for (int32_t index = 0; index < paletteCount; ++index) {
        uint8_t* entry = at + kHeadersBytes + 4 * index;
        entry[0] = palette[3 * index + 2];
        entry[1] = palette[3 * index + 1];
        entry[2] = palette[3 * index];
    }
    writeAtOrRaise(output, 0, headers.data(), headers.size());

    // Only bitonal rows arrive packed; 2-bit and 4-bit ones hold a byte per pixel. A width of 10
    // means 40 bytes for RGB, 2 for bitonal and 10 otherwise.
    const int64_t deliveredBytes = kind == kRgbKind ? 4 * int64_t(width) : bitCount == 1 ? (width + 7) / 8 : width;
    DataBuffer row;
    prepareRowBuffer(row, rows, deliveredBytes);
    BottomUpRowWriter stored(output, dataOffset, static_cast<size_t>(rowBytes), height);
    storeRows(rows, row, height, [&](const uint8_t* from) { storeRow(from, stored.nextRow(), bitCount, width); });
    stored.flush();
    return 1;
}

} // namespace Pixlore
