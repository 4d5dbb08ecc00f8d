/*
 * Describes how the pixels of an image are stored and derives the storage sizes that follow from
 * it. The free functions turn a data type into unit bits and padded row bytes, and a tile code
 * into an edge. The constructors all end in the four-argument one, which stores the description
 * and picks a default tile code from the data type alone. Afterwards the methods only read that
 * state, and whole-object assignment is the one way to change it.
 */
#include "pixlore/models/DataModel.h"

#include <cstdint>

namespace Pixlore {

int32_t dataTypeBits(int32_t type)
{
    switch (type) {
    case kOneBit:
        return 1;
    case kSixteenBit:
        return 16;
    case kThirtyTwoBit:
        return 32;
    case kSixtyFourBit:
        return 64;
    default:
        return 8;
    }
}

int32_t dataTypeRowBytes(int32_t width, int32_t type)
{
    if (width <= 0)
        return 0;
    // Sums run in 64 bits because 8 bytes times a large 32-bit width would overflow before the
    // range test at the end.
    int64_t bytes;
    switch (type) {
    case kOneBit:
        bytes = (int64_t(width) + 7) / 8;
        break;
    case kEightBit:
        bytes = width;
        break;
    case kSixteenBit:
        bytes = 2 * int64_t(width);
        break;
    case kThirtyTwoBit:
        bytes = 4 * int64_t(width);
        break;
    case kSixtyFourBit:
        bytes = 8 * int64_t(width);
        break;
    default:
        return 0;
    }
    // Rounds up to the next multiple of 8: a one-bit row of 10 pixels needs 2 bytes and becomes 8,
    // a 16-bit row of 5 pixels goes from 10 to 16.
    bytes = (bytes + 7) & ~int64_t(7);
    // No buffer of the library can hold a longer row.
    return bytes > INT32_MAX ? 0 : static_cast<int32_t>(bytes);
}

void tileEdgeForCode(int32_t code, int32_t& height, int32_t& width)
{
    if (code < 0 || code > 4)
        return;
    // Each code doubles the edge, so code 2 gives 256 by 256.
    height = width = 64 << code;
}

DataModelAttributes::~DataModelAttributes() = default;

// Without a bit count, a pixel is taken to use its whole unit, such as 32 bits for kThirtyTwoBit.
DataModel::DataModel(ColorModelKind kind, int32_t sampleFormat, int32_t dataType)
    : DataModel(kind, sampleFormat, dataType, dataTypeBits(dataType))
{
}

DataModel::DataModel(int32_t sampleFormat, int32_t dataType, int32_t bitsUsedPerPixel)
    : DataModel(kPlainData, sampleFormat, dataType, bitsUsedPerPixel)
{
}

DataModel::DataModel(ColorModelKind kind, int32_t sampleFormat, int32_t dataType, int32_t bitsUsedPerPixel)
    : _colorModelKind(kind),
      _dataType(dataType),
      _sampleFormat(sampleFormat),
      _bitsPerSample(static_cast<uint8_t>(dataTypeBits(dataType))),
      _bitsUsedPerPixel(bitsUsedPerPixel),
      _tileSizeCode(0)
{
    _setTileSizeCode();
}

// Every default tile holds 32,768 or 65,536 bytes.
void DataModel::_setTileSizeCode()
{
    // Edge squared times unit size: one-bit 512 x 512 / 8 = 32,768 bytes, 16-bit 128 x 128 x 2 =
    // 32,768, eight-bit 256 x 256 = 65,536.
    switch (_dataType) {
    case kOneBit:
        _tileSizeCode = 3;
        break;
    case kSixteenBit:
    case kThirtyTwoBit:
        _tileSizeCode = 1;
        break;
    case kSixtyFourBit:
        _tileSizeCode = 0;
        break;
    default:
        _tileSizeCode = 2;
        break;
    }
}

int32_t DataModel::dataType() const
{
    return _dataType;
}

int32_t DataModel::bitsUsedPerPixel() const
{
    return _bitsUsedPerPixel;
}

int32_t DataModel::colorModelKind() const
{
    return _colorModelKind;
}

// Depends on the data type only, whatever the colour model kind; an unknown type reads as
// eight-bit, in line with dataTypeBits.
int32_t DataModel::pixelType() const
{
    switch (_dataType) {
    case kOneBit:
    case kSixteenBit:
    case kThirtyTwoBit:
    case kSixtyFourBit:
        return _dataType;
    default:
        return kEightBit;
    }
}

int32_t DataModel::sampleFormat() const
{
    return _sampleFormat;
}

// The caller owns the copy. A subclass has to override this, or its clone is a plain DataModel
// without the subclass's own state.
DataModel* DataModel::clone() const
{
    return new DataModel(static_cast<ColorModelKind>(_colorModelKind), _sampleFormat, _dataType, _bitsUsedPerPixel);
}

int32_t DataModel::tileSizeCode() const
{
    return _tileSizeCode;
}

// For the five known types the default from _setTileSizeCode is among the accepted codes; keep the
// two switches in step.
bool DataModel::isTileSizeSupported(int32_t code) const
{
    switch (_dataType) {
    case kOneBit:
        return code == 3 || code == 4;
    case kEightBit:
        return code >= 1 && code <= 4;
    case kSixteenBit:
        return code >= 1 && code <= 3;
    case kThirtyTwoBit:
        return code >= 0 && code <= 4;
    case kSixtyFourBit:
        return code >= 0 && code <= 2;
    default:
        return false;
    }
}

bool DataModel::hasDataType(int32_t type) const
{
    return _dataType == type;
}

// Compares through the virtual accessors rather than the fields, so a subclass that overrides one
// is compared by what it reports.
bool DataModel::operator==(const DataModel& other) const
{
    return colorModelKind() == other.colorModelKind() && dataType() == other.dataType() &&
           bitsUsedPerPixel() == other.bitsUsedPerPixel();
}

bool DataModel::operator!=(const DataModel& other) const
{
    return !(*this == other);
}

} // namespace Pixlore
