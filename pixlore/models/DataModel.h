#ifndef PIXLORE_MODELS_DATAMODEL_H
#define PIXLORE_MODELS_DATAMODEL_H

#include <cstdint>

namespace Pixlore {

// Data types: the width of one pixel unit.
enum DataType : int32_t {
    kOneBit = 0,
    kEightBit = 1,
    kSixteenBit = 2,
    kThirtyTwoBit = 3,
    kSixtyFourBit = 4,
};

// Colour model kinds. A constructor argument of this type tells the
// colour-model forms of the constructors from the plain-data ones.
enum ColorModelKind : int32_t {
    kPlainData = 0,
    kRgbKind = 1,
    kPaletteKind = 2,
    kGrayKind = 3,
    kBitonalKind = 4,
};

enum SampleFormat : int32_t {
    kUnspecifiedSamples = 0,
    kUnsignedSamples = 1,
    kSignedSamples = 2,
    kFloatingSamples = 3,
};

// Pixel types choose the row operations and the width of a PixelValue: the
// data type for plain data, then one per colour model.
enum PixelType : int32_t {
    kBitonalPixel = 5,
    kGrayPixel = 6,
    kPalettePixel = 7,
    kRgbPixel = 8,
};

// Bits of one pixel unit: 1, 8, 16, 32 or 64; 8 for an unknown type.
int32_t dataTypeBits(int32_t type);
// Bytes of a row of width pixels, padded to a multiple of 8. 0 for an
// unknown type, a width below 1, or a row beyond the 32-bit range.
int32_t dataTypeRowBytes(int32_t width, int32_t type);
// The square tile edge of codes 0 to 4 (64 to 1024); other codes leave both unchanged.
void tileEdgeForCode(int32_t code, int32_t& height, int32_t& width);

class DataModelAttributes {
public:
    virtual int32_t dataType() const = 0;
    virtual int32_t bitsUsedPerPixel() const = 0;
    virtual int32_t colorModelKind() const = 0;
    virtual int32_t pixelType() const = 0;
    virtual int32_t sampleFormat() const = 0;
    virtual ~DataModelAttributes();
};

// How many bits a pixel occupies and carries, how its numbers are held, and
// the tile edge tiled images of it use by default.
class DataModel : public DataModelAttributes {
public:
    DataModel(ColorModelKind kind, int32_t sampleFormat, int32_t dataType);
    // Plain data.
    DataModel(int32_t sampleFormat, int32_t dataType, int32_t bitsUsedPerPixel);
    DataModel(ColorModelKind kind, int32_t sampleFormat, int32_t dataType, int32_t bitsUsedPerPixel);
    DataModel(const DataModel& other) = default;
    DataModel& operator=(const DataModel& other) = default;

    int32_t dataType() const override;
    int32_t bitsUsedPerPixel() const override;
    int32_t colorModelKind() const override;
    int32_t pixelType() const override;
    int32_t sampleFormat() const override;

    virtual DataModel* clone() const;
    virtual int32_t tileSizeCode() const;
    // Whether a tiled image of this data type may use the tile edge code.
    virtual bool isTileSizeSupported(int32_t code) const;
    virtual bool hasDataType(int32_t type) const;
    // Kind, data type and bits used; the sample format is not compared.
    virtual bool operator==(const DataModel& other) const;
    virtual bool operator!=(const DataModel& other) const;

    int32_t bitsPerSample() const { return _bitsPerSample; }

private:
    void _setTileSizeCode();

    int32_t _colorModelKind;
    int32_t _dataType;
    int32_t _sampleFormat;
    uint8_t _bitsPerSample;
    int32_t _bitsUsedPerPixel;
    int32_t _tileSizeCode;
};

} // namespace Pixlore

#endif
