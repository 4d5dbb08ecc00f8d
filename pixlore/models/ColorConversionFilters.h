#ifndef PIXLORE_MODELS_COLORCONVERSIONFILTERS_H
#define PIXLORE_MODELS_COLORCONVERSIONFILTERS_H

#include "pixlore/models/ImageFilter.h"

namespace Pixlore {

// Gray from RGB: 0.299 R + 0.587 G + 0.114 B + 0.5, in double precision, truncated.
uint8_t luminance(uint32_t rgbWord);

// The converters the colour models create: one input (owned), delivered in
// the output model; single values (clear colours, key colours) convert the
// same way, after the filters in front of them. A converter whose input
// cannot be connected, or given a kind it does not serve, stays
// uninitialised (isValid false) and delivers no rows.
class ColorConversionFilter : public ImageFilter {
public:
    void getNextRow(DataBuffer& row) override;
    int32_t rowsRemaining() override;
    PixelValue* convertPixelValue(PixelValue& value) override;
    // This converter's own step, acting only on values of its source type.
    virtual void applyPixelValueConversion(PixelValue& value) = 0;

protected:
    // With a required model, the input is first brought to it.
    ColorConversionFilter(RowProviderInterface* input, int32_t kind, const DataModel* required);

    // The connected input's model; null when nothing usable is connected.
    const DataModel* _sourceModel();
    // Initialises with the input's size; the row buffer holds a whole input
    // row, and at least the row of the data type the converter reads.
    void _finishInit(const DataModel& output, int32_t readType);
    // Converts the next row into row, which holds getRowBytes bytes.
    virtual void _convertRow(DataBuffer& row) = 0;
    // The input's next row, in the row buffer.
    const uint8_t* _nextInputRow();

    DataBuffer _rowBuffer;
    int32_t _rowsRemaining;
    int32_t _width;
    int32_t _kind;

private:
    bool _usable;
};

class RgbToGray : public ColorConversionFilter {
public:
    explicit RgbToGray(RowProviderInterface* input);
    void applyPixelValueConversion(PixelValue& value) override;

private:
    void _convertRow(DataBuffer& row) override;
};

// From palette (2), gray (3) or bitonal (4) to 32-bit RGB.
class ConvertToRgb : public ColorConversionFilter {
public:
    ConvertToRgb(RowProviderInterface* input, int32_t kind);
    void applyPixelValueConversion(PixelValue& value) override;

private:
    void _convertRow(DataBuffer& row) override;
    uint32_t _table[256];
};

// From gray to RGB (1), palette (2) or bitonal (4).
class ConvertGrayTo : public ColorConversionFilter {
public:
    ConvertGrayTo(RowProviderInterface* input, int32_t kind);
    void applyPixelValueConversion(PixelValue& value) override;

private:
    void _convertRow(DataBuffer& row) override;
    uint32_t _table[256];
};

// From RGB (1), palette (2) or bitonal (4) to gray.
class ConvertToGray : public ColorConversionFilter {
public:
    ConvertToGray(RowProviderInterface* input, int32_t kind);
    void applyPixelValueConversion(PixelValue& value) override;

private:
    void _convertRow(DataBuffer& row) override;
    uint8_t _map[256];
};

class GrayToBitonal : public ColorConversionFilter {
public:
    explicit GrayToBitonal(RowProviderInterface* input);
    void applyPixelValueConversion(PixelValue& value) override;

private:
    void _convertRow(DataBuffer& row) override;
};

// From bitonal to RGB (1), palette (2) or gray (3).
class ConvertBitonalTo : public ColorConversionFilter {
public:
    ConvertBitonalTo(RowProviderInterface* input, int32_t kind);
    void applyPixelValueConversion(PixelValue& value) override;

private:
    void _convertRow(DataBuffer& row) override;
    uint32_t _black;
    uint32_t _white;
};

// From palette to RGB (1) or gray (3).
class ConvertPaletteTo : public ColorConversionFilter {
public:
    ConvertPaletteTo(RowProviderInterface* input, int32_t kind);
    void applyPixelValueConversion(PixelValue& value) override;

private:
    void _convertRow(DataBuffer& row) override;
    uint32_t _entries[256];
    uint8_t _map[256];
};

// From gray (3) or bitonal (4) to a palette.
class ConvertToPalette : public ColorConversionFilter {
public:
    ConvertToPalette(RowProviderInterface* input, int32_t kind);
    void applyPixelValueConversion(PixelValue& value) override;

private:
    void _convertRow(DataBuffer& row) override;
};

} // namespace Pixlore

#endif
