/*
 * Converts pixel rows, and single pixel values, between RGB, gray, palette and bitonal models, as
 * filters that pull their rows from another row provider. The base class connects the input, holds
 * the row buffer and counts the rows left. A converter's constructor looks at the source model,
 * fills the lookup tables it needs and calls _finishInit; without that call the filter gives no
 * rows. getNextRow then prepares the output row and has _convertRow take one input row and
 * translate it. applyPixelValueConversion does the matching translation for one value, so it must
 * be kept in step with _convertRow.
 */
#include "pixlore/models/ColorConversionFilters.h"

#include "pixlore/models/ColorModel.h"

#include <cstring>

namespace Pixlore {

namespace {

const uint32_t kOpaqueBlack = 0xFF000000u;
// Multiplying a level by this copies it into the three colour bytes: 0x80 becomes 0x808080. No
// carry passes between the bytes while the level is at most 255.
const uint32_t kGrayStep = 0x010101u;

// The index counts pixels, not bytes. memcpy avoids any need for the row to be aligned to four
// bytes; on a little-endian machine the low byte, red, lands first, which is the order
// luminanceRow reads.
inline void storeWord(uint8_t* row, int32_t index, uint32_t word)
{
    std::memcpy(row + 4 * size_t(index), &word, 4);
}

// The three weighted channels, multiplied once: the sum of the table entries
// is the sum of the products, so the values are those of the plain formula.
struct LuminanceWeights {
    double red[256], green[256], blue[256];
    LuminanceWeights()
    {
        for (int v = 0; v < 256; ++v) {
            red[v] = 0.299 * v;
            green[v] = 0.587 * v;
            blue[v] = 0.114 * v;
        }
    }
};

const LuminanceWeights& weights()
{
    // Built on the first call and shared from then on; the language runs this initialisation once
    // even when several threads arrive together.
    static const LuminanceWeights table;
    return table;
}

void luminanceRow(const uint8_t* rgba, uint8_t* out, int32_t width)
{
    const LuminanceWeights& w = weights();
    // Adding 0.5 before the cast rounds to the nearest level. The weights add up to 1, so white
    // gives about 255.5 and is cut to 255, which still fits the byte; pure red gives 76.745 and is
    // stored as 76. The fourth byte of each pixel is skipped.
    for (int32_t i = 0; i < width; ++i, rgba += 4)
        out[i] = static_cast<uint8_t>(static_cast<int>(w.red[rgba[0]] + w.green[rgba[1]] + w.blue[rgba[2]] + 0.5));
}

// The two buffers must not overlap: going forward, the word of pixel 0 would cover the bytes of
// pixels 1 to 3 before they are read. widenInPlace is the form for one shared buffer.
void lookupWords(const uint8_t* in, uint8_t* out, int32_t width, const uint32_t* table)
{
    for (int32_t i = 0; i < width; ++i)
        storeWord(out, i, table[in[i]]);
}

// The bytes at the start of row become words, from the last pixel to the
// first, so that each byte is read before its word can cover it.
void widenInPlace(uint8_t* row, int32_t width, const uint32_t* table)
{
    // The row needs room for 4 * width bytes. Pixel i fills bytes 4i to 4i + 3, none of them below
    // i, so the indices still to be read stay intact.
    for (int32_t i = width - 1; i >= 0; --i)
        storeWord(row, i, table[row[i]]);
}

void mapBytes(const uint8_t* in, uint8_t* out, int32_t width, const uint8_t* map)
{
    for (int32_t i = 0; i < width; ++i)
        out[i] = map[in[i]];
}

// The two overloads let unpackBits choose its output layout by the Pixel type alone: a uint8_t
// fills one byte, a uint32_t a whole word.
inline void storePixel(uint8_t* out, int32_t index, uint8_t value)
{
    out[index] = value;
}

inline void storePixel(uint8_t* out, int32_t index, uint32_t value)
{
    storeWord(out, index, value);
}

// One pixel per bit, eight from each source byte, the first in its top bit.
template <class Pixel>
void unpackBits(const uint8_t* bits, uint8_t* out, int32_t width, Pixel zero, Pixel one)
{
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        unsigned byte = bits[i >> 3];
        for (int b = 0; b < 8; ++b)
            storePixel(out, i + b, (byte & (0x80u >> b)) ? one : zero);
    }
    // Up to seven pixels remain. For a width of 10, pixels 8 and 9 come from the two top bits of
    // bits[1], and its other six bits are ignored.
    for (; i < width; ++i)
        storePixel(out, i, (bits[i >> 3] & (0x80u >> (i & 7))) ? one : zero);
}

// Bit set for levels of 128 and more; the last byte's unused bits are zero.
void packThreshold(const uint8_t* gray, uint8_t* out, int32_t width)
{
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        unsigned byte = 0;
        // The shift by 7 leaves 1 for levels from 128 and 0 below, and the first pixel is pushed
        // up to the top bit: levels 200, 100, 128 and five zeros pack to 0xA0.
        for (int b = 0; b < 8; ++b)
            byte = (byte << 1) | (gray[i + b] >> 7);
        out[i >> 3] = static_cast<uint8_t>(byte);
    }
    // Without this test a width that is a multiple of 8 would write one byte past the packed
    // pixels.
    if (i < width) {
        unsigned byte = 0;
        for (int b = 0; i + b < width; ++b)
            byte |= unsigned(gray[i + b] >> 7) << (7 - b);
        out[i >> 3] = static_cast<uint8_t>(byte);
    }
}

// Alpha goes to the top byte, so level 128 with alpha 255 becomes 0xFF808080. The table must hold
// 256 words.
void grayWords(const RgbGrayModel& gray, uint32_t* table)
{
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = (uint32_t(gray.alpha(int32_t(i))) << 24) | (i * kGrayStep);
}

// Entries past the palette's count are opaque black, as a palette holds them.
void paletteWords(const RgbPalettzArezi& palette, uint32_t* table)
{
    // getEntries is asked only for the palette's own count, so the table is filled beforehand.
    // With all 256 places set, an index byte beyond the palette still finds a defined colour.
    for (int i = 0; i < 256; ++i)
        table[i] = kOpaqueBlack;
    palette.getEntries(0, palette.getEntryCount(), table);
}

void luminanceMap(const uint32_t* words, uint8_t* map)
{
    for (int i = 0; i < 256; ++i)
        map[i] = luminance(words[i]);
}

uint32_t bitonalBlack(const RgbGrayModel& bitonal)
{
    return uint32_t(bitonal.alpha(0)) << 24;
}

uint32_t bitonalWhite(const RgbGrayModel& bitonal)
{
    return (uint32_t(bitonal.alpha(1)) << 24) | 0xFFFFFFu;
}

// Only the alphas of the two end levels survive; those of levels 1 to 254 have no place in a
// two-level model.
BitonalModel bitonalFromGray(const RgbGrayModel& gray)
{
    BitonalModel bitonal;
    bitonal.setAlpha(0, gray.alpha(0));
    bitonal.setAlpha(1, gray.alpha(255));
    return bitonal;
}

// The alphas go to levels 0 and 255 because those are the levels unpackBits is given when bitonal
// rows become gray.
RgbGrayModel grayFromBitonal(const RgbGrayModel& bitonal)
{
    RgbGrayModel gray;
    gray.setAlpha(0, bitonal.alpha(0));
    gray.setAlpha(255, bitonal.alpha(1));
    return gray;
}

// Black is entry 0 and white entry 1, so a source bit is itself the palette index.
RgbPalettzArezi paletteFromBitonal(const RgbGrayModel& bitonal)
{
    const uint32_t entries[2] = {bitonalBlack(bitonal), bitonalWhite(bitonal)};
    return RgbPalettzArezi(2, entries);
}

// The alpha of each entry goes to the level it maps to; later entries win.
RgbGrayModel grayFromPalette(const RgbPalettzArezi& palette, const uint8_t* map)
{
    RgbGrayModel gray;
    // Different colours can share a level: if entries 3 and 7 both map to 76, level 76 ends with
    // the alpha of entry 7.
    for (int32_t i = 0; i < palette.getEntryCount(); ++i)
        gray.setAlpha(map[i], palette.alpha(i));
    return gray;
}

// The upper 24 bits stay as they were: 0x00112233 with byte 0x4C becomes 0x0011224C.
void setLowByte(PixelValue& value, uint8_t byte)
{
    value.lowWord = (value.lowWord & ~0xFFu) | byte;
}

// The models some converters bring their input to first.
const DataModel* rgbInput()
{
    // Being static, the model stays valid after the return and must not be deleted by the caller;
    // the same holds for the two functions below.
    static const RgbModel model;
    return &model;
}

const DataModel* grayInput()
{
    static const RgbGrayModel model;
    return &model;
}

const DataModel* bitonalInput()
{
    static const BitonalModel model;
    return &model;
}

// The cut at 128 must match packThreshold, or a converted value would differ from the same pixel
// in a converted row.
uint8_t whiteOrBlackBit(uint8_t gray)
{
    return gray >= 128 ? 1 : 0;
}

} // namespace

// Red is the low byte, then green and blue; the top byte is ignored. Table and rounding are those
// of luminanceRow, so a single colour gets the level its pixel gets in a row: 0x00FF0000, pure
// blue, gives 29.
uint8_t luminance(uint32_t rgbWord)
{
    const LuminanceWeights& w = weights();
    return static_cast<uint8_t>(
        static_cast<int>(w.red[rgbWord & 0xFF] + w.green[(rgbWord >> 8) & 0xFF] + w.blue[(rgbWord >> 16) & 0xFF] + 0.5));
}

// The base ------------------------------------------------------------------

ColorConversionFilter::ColorConversionFilter(RowProviderInterface* input, int32_t kind, const DataModel* required)
    : _rowsRemaining(0), _width(0), _kind(kind), _usable(false)
{
    // addInput works on a copy, so input still holds the caller's pointer for the fallback below.
    RowProviderInterface* connected = input;
    _usable = required ? addInput(connected, *required) : addInput(connected);
    // An input that cannot be connected is still owned, so that nothing leaks.
    if (!_usable && input) {
        RowProviderInterface* unchanged = input;
        ImageFilter::addInput(unchanged);
    }
}

// Null tells a derived constructor to stop before _finishInit; _rowsRemaining then stays 0 and
// getNextRow returns at once.
const DataModel* ColorConversionFilter::_sourceModel()
{
    return _usable ? getInput(0)->getDataModel() : nullptr;
}

void ColorConversionFilter::_finishInit(const DataModel& output, int32_t readType)
{
    RowProviderInterface* input = getInput(0);
    Size size = input->getSize();
    init(size, output);
    _width = size.width;
    _rowsRemaining = size.height;
    int32_t bytes = input->getRowBytes();
    int32_t read = dataTypeRowBytes(_width, readType);
    // The input needs room for its whole row, while the conversion loops read by _width and
    // readType however long that row is, so the larger size is taken.
    _rowBuffer.resize(bytes > read ? bytes : read);
}

// Each call uses up one input row, so _convertRow must read just once or the input falls out of
// step with _rowsRemaining. The pointer is good only until the next call, which refills the same
// buffer.
const uint8_t* ColorConversionFilter::_nextInputRow()
{
    getInput(0)->getNextRow(_rowBuffer);
    return _rowBuffer.data();
}

void ColorConversionFilter::getNextRow(DataBuffer& row)
{
    // With no rows left, or after a constructor that gave up, the caller's row is left untouched.
    if (_rowsRemaining <= 0 || !isInitialized())
        return;
    // Most converters write straight through row.data() without checking its size, so the row must
    // have its full length first.
    prepareRow(row, getRowBytes());
    _convertRow(row);
    --_rowsRemaining;
}

int32_t ColorConversionFilter::rowsRemaining()
{
    return _rowsRemaining;
}

PixelValue* ColorConversionFilter::convertPixelValue(PixelValue& value)
{
    // The base class handles the value first; this filter's own step then works on what it leaves,
    // in the same object.
    ImageFilter::convertPixelValue(value);
    applyPixelValueConversion(value);
    return &value;
}

// RGB to gray -----------------------------------------------------------------

RgbToGray::RgbToGray(RowProviderInterface* input) : ColorConversionFilter(input, kGrayKind, rgbInput())
{
    // The gray model is a default one, so alphas of the RGB source are not carried over.
    if (_sourceModel())
        _finishInit(RgbGrayModel(), kThirtyTwoBit);
}

void RgbToGray::_convertRow(DataBuffer& row)
{
    luminanceRow(_nextInputRow(), row.data(), _width);
}

void RgbToGray::applyPixelValueConversion(PixelValue& value)
{
    if (value.pixelType != kRgbPixel)
        return;
    setLowByte(value, luminance(value.lowWord));
    value.pixelType = kGrayPixel;
}

// Palette, gray or bitonal to RGB ----------------------------------------------

ConvertToRgb::ConvertToRgb(RowProviderInterface* input, int32_t kind) : ColorConversionFilter(input, kind, nullptr)
{
    const DataModel* source = _sourceModel();
    if (!source)
        return;
    if (kind == kPaletteKind) {
        const RgbPalettzArezi* palette = dynamic_cast<const RgbPalettzArezi*>(source);
        if (!palette)
            return;
        paletteWords(*palette, _table);
        _finishInit(RgbModel(32), kEightBit);
    } else if (kind == kGrayKind || kind == kBitonalKind) {
        // The same cast serves gray and bitonal sources; kind, not the class, decides how the
        // model is read.
        const RgbGrayModel* gray = dynamic_cast<const RgbGrayModel*>(source);
        if (!gray)
            return;
        if (kind == kGrayKind) {
            grayWords(*gray, _table);
        } else {
            // Any non-zero bitonal value is white.
            _table[0] = bitonalBlack(*gray);
            // Rows need only entries 0 and 1, but applyPixelValueConversion looks up the whole low
            // byte, which may be any value up to 255.
            for (int i = 1; i < 256; ++i)
                _table[i] = bitonalWhite(*gray);
        }
        _finishInit(RgbModel(32), kind == kGrayKind ? kEightBit : kOneBit);
    }
}

void ConvertToRgb::_convertRow(DataBuffer& row)
{
    const uint8_t* in = _nextInputRow();
    if (_kind == kBitonalKind)
        unpackBits<uint32_t>(in, row.data(), _width, _table[0], _table[1]);
    else
        lookupWords(in, row.data(), _width, _table);
}

void ConvertToRgb::applyPixelValueConversion(PixelValue& value)
{
    if (value.pixelType == kRgbPixel)
        return;
    value.lowWord = _table[value.lowByte()];
    value.pixelType = kRgbPixel;
}

// Gray to RGB, palette or bitonal ---------------------------------------------

ConvertGrayTo::ConvertGrayTo(RowProviderInterface* input, int32_t kind)
    : ColorConversionFilter(input, kind, grayInput())
{
    const RgbGrayModel* gray = dynamic_cast<const RgbGrayModel*>(_sourceModel());
    if (!gray)
        return;
    grayWords(*gray, _table);
    if (kind == kRgbKind) {
        bool translucent = false;
        // One level that is not fully opaque is enough to need the 32-bit model; the words stored
        // are four bytes per pixel either way.
        for (int i = 0; i < 256; ++i)
            translucent |= gray->alpha(i) != 255;
        _finishInit(RgbModel(translucent ? 32 : 24), kEightBit);
    } else if (kind == kPaletteKind) {
        // Entry i is the colour of gray level i, which is why rows and values can keep their bytes
        // unchanged.
        _finishInit(RgbPalettzArezi(256, _table), kEightBit);
    } else if (kind == kBitonalKind) {
        _finishInit(bitonalFromGray(*gray), kEightBit);
    }
}

void ConvertGrayTo::_convertRow(DataBuffer& row)
{
    if (_kind == kBitonalKind) {
        packThreshold(_nextInputRow(), row.data(), _width);
        return;
    }
    // Gray levels are palette indices; RGB words are widened in place.
    getInput(0)->getNextRow(row);
    // The input has just written its gray bytes into this same row, so the widening relies on
    // prepareRow keeping them.
    if (_kind == kRgbKind)
        widenInPlace(prepareRow(row, getRowBytes()), _width, _table);
}

void ConvertGrayTo::applyPixelValueConversion(PixelValue& value)
{
    if (value.pixelType != kGrayPixel)
        return;
    if (_kind == kRgbKind) {
        value.lowWord = _table[value.lowByte()];
        value.pixelType = kRgbPixel;
    } else if (_kind == kPaletteKind) {
        value.pixelType = kPalettePixel;
    } else if (_kind == kBitonalKind) {
        setLowByte(value, whiteOrBlackBit(value.lowByte()));
        value.pixelType = kBitonalPixel;
    }
}

// RGB, palette or bitonal to gray ---------------------------------------------

ConvertToGray::ConvertToGray(RowProviderInterface* input, int32_t kind) : ColorConversionFilter(input, kind, nullptr)
{
    const DataModel* source = _sourceModel();
    if (!source)
        return;
    if (kind == kRgbKind) {
        _finishInit(RgbGrayModel(), kThirtyTwoBit);
    } else if (kind == kPaletteKind) {
        const RgbPalettzArezi* palette = dynamic_cast<const RgbPalettzArezi*>(source);
        if (!palette)
            return;
        uint32_t entries[256];
        paletteWords(*palette, entries);
        // The map must be complete before grayFromPalette uses it to place the alphas.
        luminanceMap(entries, _map);
        _finishInit(grayFromPalette(*palette, _map), kEightBit);
    } else if (kind == kBitonalKind) {
        const RgbGrayModel* bitonal = dynamic_cast<const RgbGrayModel*>(source);
        if (!bitonal)
            return;
        _finishInit(grayFromBitonal(*bitonal), kOneBit);
    }
}

void ConvertToGray::_convertRow(DataBuffer& row)
{
    const uint8_t* in = _nextInputRow();
    if (_kind == kRgbKind)
        luminanceRow(in, row.data(), _width);
    else if (_kind == kPaletteKind)
        mapBytes(in, row.data(), _width, _map);
    else
        unpackBits<uint8_t>(in, row.data(), _width, 0, 255);
}

void ConvertToGray::applyPixelValueConversion(PixelValue& value)
{
    if (value.pixelType == kGrayPixel)
        return;
    if (_kind == kRgbKind)
        setLowByte(value, luminance(value.lowWord));
    else if (_kind == kPaletteKind)
        setLowByte(value, _map[value.lowByte()]);
    else if (_kind == kBitonalKind)
        setLowByte(value, value.lowByte() ? 255 : 0);
    else
        return;
    // Reached only when one of the three kinds has changed the value; for another kind the type
    // stays as it was.
    value.pixelType = kGrayPixel;
}

// Gray to bitonal -------------------------------------------------------------

GrayToBitonal::GrayToBitonal(RowProviderInterface* input) : ColorConversionFilter(input, kBitonalKind, grayInput())
{
    if (const RgbGrayModel* gray = dynamic_cast<const RgbGrayModel*>(_sourceModel()))
        _finishInit(bitonalFromGray(*gray), kEightBit);
}

void GrayToBitonal::_convertRow(DataBuffer& row)
{
    packThreshold(_nextInputRow(), row.data(), _width);
}

void GrayToBitonal::applyPixelValueConversion(PixelValue& value)
{
    if (value.pixelType != kGrayPixel)
        return;
    setLowByte(value, whiteOrBlackBit(value.lowByte()));
    value.pixelType = kBitonalPixel;
}

// Bitonal to RGB, palette or gray ---------------------------------------------

ConvertBitonalTo::ConvertBitonalTo(RowProviderInterface* input, int32_t kind)
    : ColorConversionFilter(input, kind, bitonalInput()), _black(kOpaqueBlack), _white(0xFFFFFFFFu)
{
    const RgbGrayModel* bitonal = dynamic_cast<const RgbGrayModel*>(_sourceModel());
    if (!bitonal)
        return;
    // Both words carry the alphas of the source model, so the RGB output is declared as 32 bits
    // without testing for translucency.
    _black = bitonalBlack(*bitonal);
    _white = bitonalWhite(*bitonal);
    if (kind == kRgbKind)
        _finishInit(RgbModel(32), kOneBit);
    else if (kind == kPaletteKind)
        _finishInit(paletteFromBitonal(*bitonal), kOneBit);
    else if (kind == kGrayKind)
        _finishInit(grayFromBitonal(*bitonal), kOneBit);
}

void ConvertBitonalTo::_convertRow(DataBuffer& row)
{
    const uint8_t* in = _nextInputRow();
    if (_kind == kRgbKind)
        unpackBits<uint32_t>(in, row.data(), _width, _black, _white);
    else if (_kind == kPaletteKind)
        unpackBits<uint8_t>(in, row.data(), _width, 0, 1);
    else
        unpackBits<uint8_t>(in, row.data(), _width, 0, 255);
}

void ConvertBitonalTo::applyPixelValueConversion(PixelValue& value)
{
    if (value.pixelType != kBitonalPixel)
        return;
    bool white = value.lowByte() != 0;
    if (_kind == kRgbKind) {
        value.lowWord = white ? _white : _black;
        value.pixelType = kRgbPixel;
    } else if (_kind == kPaletteKind) {
        value.pixelType = kPalettePixel;
    } else if (_kind == kGrayKind) {
        setLowByte(value, white ? 255 : 0);
        value.pixelType = kGrayPixel;
    }
}

// Palette to RGB or gray ------------------------------------------------------

ConvertPaletteTo::ConvertPaletteTo(RowProviderInterface* input, int32_t kind)
    : ColorConversionFilter(input, kind, nullptr)
{
    const RgbPalettzArezi* palette = dynamic_cast<const RgbPalettzArezi*>(_sourceModel());
    if (!palette)
        return;
    paletteWords(*palette, _entries);
    luminanceMap(_entries, _map);
    if (kind == kRgbKind) {
        bool translucent = false;
        // Entries past the count need no test, since paletteWords made them opaque.
        for (int32_t i = 0; i < palette->getEntryCount(); ++i)
            translucent |= palette->alpha(i) != 255;
        _finishInit(RgbModel(translucent ? 32 : 24), kEightBit);
    } else if (kind == kGrayKind) {
        _finishInit(grayFromPalette(*palette, _map), kEightBit);
    }
}

void ConvertPaletteTo::_convertRow(DataBuffer& row)
{
    const uint8_t* in = _nextInputRow();
    if (_kind == kRgbKind)
        lookupWords(in, row.data(), _width, _entries);
    else
        mapBytes(in, row.data(), _width, _map);
}

void ConvertPaletteTo::applyPixelValueConversion(PixelValue& value)
{
    if (value.pixelType != kPalettePixel)
        return;
    if (_kind == kRgbKind) {
        value.lowWord = _entries[value.lowByte()];
        value.pixelType = kRgbPixel;
    } else if (_kind == kGrayKind) {
        setLowByte(value, _map[value.lowByte()]);
        value.pixelType = kGrayPixel;
    }
}

// Gray or bitonal to a palette ------------------------------------------------

ConvertToPalette::ConvertToPalette(RowProviderInterface* input, int32_t kind)
    : ColorConversionFilter(input, kind, nullptr)
{
    const DataModel* source = _sourceModel();
    if (!source)
        return;
    if (kind == kGrayKind) {
        // The gray alphas are not carried over.
        uint32_t entries[256];
        // Entry i is gray level i, so _convertRow can let the input write its row directly into
        // the output.
        for (uint32_t i = 0; i < 256; ++i)
            entries[i] = kOpaqueBlack + i * kGrayStep;
        _finishInit(RgbPalettzArezi(256, entries), kEightBit);
    } else if (kind == kBitonalKind) {
        if (const RgbGrayModel* bitonal = dynamic_cast<const RgbGrayModel*>(source))
            _finishInit(paletteFromBitonal(*bitonal), kOneBit);
    }
}

void ConvertToPalette::_convertRow(DataBuffer& row)
{
    if (_kind == kGrayKind)
        getInput(0)->getNextRow(row);
    else
        unpackBits<uint8_t>(_nextInputRow(), row.data(), _width, 0, 1);
}

void ConvertToPalette::applyPixelValueConversion(PixelValue& value)
{
    if (value.pixelType == kPalettePixel)
        return;
    value.pixelType = kPalettePixel;
}

} // namespace Pixlore
