/*
 * Turns the numbers of an RLC trailer block into the properties a frame reports, and reads the
 * 200-byte reference block that some of them come from. RlcReferenceBlock::read fills a placement,
 * a foreground field and a path; RlcReadFileFrame::getProperties builds the property objects from
 * these or from a header block. Each constructor sets the value, its access mode and its status
 * and loads its texts, so an object is complete once built and clone is a plain copy.
 */
#include "pixlore/codecs/rlc/RlcProperties.h"

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/models/DataModel.h"

#include <cstring>

namespace Pixlore {

namespace {

double doubleAt(const uint8_t* bytes)
{
    // Joining two little-endian halves gives the same bits on a host of either byte order, and
    // memcpy needs no alignment of the source bytes.
    const uint64_t bits = uint64_t(littleEndian32(bytes)) | (uint64_t(littleEndian32(bytes + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

RlcCorrelation::RlcCorrelation(const RasterPlacement& placement, int32_t columns, int32_t rows)
{
    _origin = Point3d{placement.originX, placement.originY, 0};
    // A resolution of 0 gives pixels of size 1 instead of a division by zero.
    const double size = placement.resolution != 0 ? 1 / placement.resolution : 1;
    _pixelSize = Vector2d(size, size);
    _scale = Vector2d(placement.scale, placement.scale);
    _units = 6;
    _rotation = placement.quarterTurns * 1.5707963267948966 + placement.degrees * 0.017453292519943295;
    const double dx = columns * size * placement.scale;
    const double dy = rows * size * placement.scale;
    // The comparisons are exact, so a quarter turn plus half a degree leaves the origin where it
    // is. One quarter turn of 200 rows at resolution 100 and scale 1 moves x by 200 * 0.01 = 2.
    if (_rotation == 1.5707963267948966) {
        _origin.x += dy;
    } else if (_rotation == 3.141592653589793) {
        _origin.x += dx;
        _origin.y += dy;
    } else if (_rotation == 4.71238898038469) {
        _origin.y += dx;
    }
    _valid = 1;
    _accessMode = kReportedOnly;
    _status = kHasValue;
    _loadTexts(RlcTextIds::kCorrelationName);
}

FormatCodecPropertyInterface* RlcCorrelation::clone() const
{
    return new RlcCorrelation(*this);
}

RlcDensity::RlcDensity(double resolution) : FormatCodecDensity(0, 0, kPerInch)
{
    _x = _y = resolution;
    _unit = kPerInch;
    _accessMode = kReportedOnly;
    _status = kHasValue;
    _loadTexts(RlcTextIds::kDensityName);
}

FormatCodecPropertyInterface* RlcDensity::clone() const
{
    return new RlcDensity(*this);
}

int32_t RlcDensity::getDensityKind() const
{
    return 2;
}

RlcForegroundColor::RlcForegroundColor(int16_t field) : FormatCodecColorProperty(kForeground), RlcProperty(1)
{
    // Only the low byte of the field is kept: 0x0103 gives palette index 3.
    _color = PixelValue(kPalettePixel, uint8_t(field));
    _accessMode = kReportedOnly;
    _status = kHasValue;
    _loadTexts(RlcTextIds::kForegroundName);
}

FormatCodecPropertyInterface* RlcForegroundColor::clone() const
{
    return new RlcForegroundColor(*this);
}

RlcImageReference::RlcImageReference(const StringBuffer& path)
    : FormatCodecStringProperty(path, path.byteLength()), RlcProperty(2)
{
    _id = kCodecSpecific;
    _accessMode = kReportedOnly;
    _status = kHasValue;
    _loadTexts(RlcTextIds::kReferenceName);
}

FormatCodecPropertyInterface* RlcImageReference::clone() const
{
    return new RlcImageReference(*this);
}

bool RlcReferenceBlock::read(const CodecInputFile& file, int64_t offset)
{
    uint8_t bytes[kBytes];
    // On failure the members keep the values they had, so a new block stays at its defaults.
    if (offset < 0 || file.readAt(offset, bytes, kBytes) != kBytes)
        return false;
    placement.originX = doubleAt(bytes);
    placement.originY = doubleAt(bytes + 8);
    placement.scale = doubleAt(bytes + 16);
    placement.resolution = doubleAt(bytes + 24);
    placement.degrees = doubleAt(bytes + 32);
    placement.quarterTurns = static_cast<int16_t>(littleEndian16(bytes + 44));
    foreground = static_cast<int16_t>(littleEndian16(bytes + 48));
    const char* text = reinterpret_cast<const char*>(bytes + 56);
    // The search stops at the block's end, 56 + 144 = 200. A path of 143 bytes and a zero counts
    // as terminated, one of 144 bytes does not.
    const size_t length = strnlen(text, kPathBytes);
    terminated = length < size_t(kPathBytes);
    path.assign(text, length);
    return true;
}

} // namespace Pixlore
