/*
 * Translates the tRNS, pHYs and bKGD chunks between libpng's info structure and property objects,
 * and offers the zlib levels as a choice. Each fromChunk returns a new object that the caller
 * owns, or null when there is nothing to take over. Each writeChunk reads the image's layout from
 * the info structure where it needs it, and returns false without setting a chunk when the
 * property does not fit. Gray and RGB samples pass through pngSampleLevel on reading and
 * pngLevelSample on writing, so the properties deal in eight-bit levels at other bit depths too.
 */
#include "pixlore/codecs/png/PngStandardProperties.h"

#include "pixlore/codecs/png/PngLibrary.h"
#include "pixlore/models/DataModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pixlore {

namespace {

// Four-byte PNG numbers stop at 2^31 - 1.
const double kLargestPngNumber = 2147483647.0;
// Turns pixels per inch into pixels per metre: 72 per inch gives 2834.64, written as 2834.
const double kMetresPerInch = 39.37;
const double kCentimetresPerMetre = 100.0;
// Unitless resolutions keep about this many digits of their ratio.
const double kUnitlessPrecision = 1000.0;

bool isPositive(double value)
{
    return std::isfinite(value) && value > 0;
}

// Whole pixels per unit; 0, for no chunk, for what is not positive or does not fit.
png_uint_32 chunkNumber(double value)
{
    // The range is checked before the cast, because converting a double that does not fit is
    // undefined. 2147483647.5 still passes and is cut to 2147483647, while 0.4 is cut to 0 and so
    // also means no chunk.
    if (!isPositive(value) || value >= kLargestPngNumber + 1)
        return 0;
    return static_cast<png_uint_32>(std::trunc(value));
}

} // namespace

PngTransparency::PngTransparency(int32_t kind) : FormatCodecTransparency(kind)
{
    _flagB = true;
    _accessMode = kReadAndWritten;
    _loadTexts(PngTextIds::kTransparency);
}

FormatCodecPropertyInterface* PngTransparency::clone() const
{
    return new PngTransparency(*this);
}

// The default also takes in -1, the colour type of a write frame whose colour model is not
// settled.
int32_t PngTransparency::kindForColorType(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE:
        return kIndexTable;
    case PNG_COLOR_TYPE_GRAY:
        return kGrayTable;
    case PNG_COLOR_TYPE_RGB:
        return kKeyColors;
    default:
        return kAlphaChannel;
    }
}

PngTransparency* PngTransparency::fromChunk(png_struct_def* png, png_info_def* info)
{
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p key = nullptr;
    // libpng fills alphas and count for a palette image, and key for gray and RGB. The pointers
    // refer to libpng's own memory and are not freed here.
    const bool keyed = png_get_tRNS(png, info, &alphas, &count, &key) != 0;
    if (!keyed)
        return colorType == PNG_COLOR_TYPE_RGB_ALPHA ? new PngTransparency(kAlphaChannel) : nullptr;
    PngTransparency* transparency = new PngTransparency(kindForColorType(colorType));
    uint8_t table[kTableSize];
    // Everything starts opaque, as tRNS may list fewer alphas than the palette has entries: with 3
    // alphas, entries 3 and up stay 255.
    std::fill(table, table + kTableSize, uint8_t(255));
    if (colorType == PNG_COLOR_TYPE_PALETTE && alphas) {
        std::copy(alphas, alphas + std::min(count, kTableSize), table);
        transparency->setIndexTable(table);
    } else if (colorType == PNG_COLOR_TYPE_GRAY && key) {
        // The single gray key becomes one fully transparent slot in an otherwise opaque table.
        table[pngSampleLevel(key->gray, bitDepth)] = 0;
        transparency->setGrayTable(table);
    } else if (colorType == PNG_COLOR_TYPE_RGB && key) {
        const uint8_t colour[3] = {pngSampleLevel(key->red, bitDepth), pngSampleLevel(key->green, bitDepth),
                                   pngSampleLevel(key->blue, bitDepth)};
        transparency->setKeys24(1, colour);
    }
    return transparency;
}

// IHDR, and PLTE for a palette image, must already be in the info structure: the colour type, the
// bit depth and the palette count are read from there.
bool PngTransparency::writeChunk(png_struct_def* png, png_info_def* info) const
{
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    png_color_16 key{};
    uint8_t table[kTableSize];
    int count = 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE && getIndexTable(table)) {
        // Entries past the palette, and opaque ones at the end, are left out.
        png_colorp palette = nullptr;
        int paletteCount = 0;
        png_get_PLTE(png, info, &palette, &paletteCount);
        count = std::min(paletteCount, kTableSize);
        // Alphas 255, 0, 128, 255 are cut to the first three, since a missing entry counts as
        // opaque. A table that is opaque throughout ends at 0 and gives no chunk.
        while (count > 0 && table[count - 1] == 255)
            --count;
        if (count == 0)
            return false;
    } else if (colorType == PNG_COLOR_TYPE_GRAY && getGrayTable(table)) {
        // For gray, tRNS holds one key, so the lowest level with alpha 0 is taken. Other levels,
        // partly transparent ones included, are not written.
        const uint8_t* transparent = std::find(table, table + kTableSize, uint8_t(0));
        if (transparent == table + kTableSize)
            return false;
        key.gray = pngLevelSample(static_cast<uint8_t>(transparent - table), bitDepth);
    } else if (colorType == PNG_COLOR_TYPE_RGB && _kind == kKeyColors && _count > 0 &&
               (_bitsPerEntry == 24 || _bitsPerEntry == 32)) {
        // Only the first key is written, from its first three bytes; the fourth byte of a 32-bit
        // entry is not read.
        key.red = pngLevelSample(_data[0], bitDepth);
        key.green = pngLevelSample(_data[1], bitDepth);
        key.blue = pngLevelSample(_data[2], bitDepth);
    } else {
        return false;
    }
    // libpng copies the alphas and the key, so the local table and key need not outlive the call.
    pngCall(png, [&] {
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, table, count, nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &key);
    });
    return true;
}

PngDensity::PngDensity() : FormatCodecDensity(1.0, 1.0, kPerCentimetre)
{
    _accessMode = kReadAndWritten;
    _loadTexts(PngTextIds::kDensity);
}

FormatCodecPropertyInterface* PngDensity::clone() const
{
    return new PngDensity(*this);
}

int32_t PngDensity::getDensityKind() const
{
    return 3;
}

bool PngDensity::setUnit(int32_t unit)
{
    // A refused unit leaves the current one in place.
    if (unit != kNoUnit && unit != kPerCentimetre && unit != kPerInch)
        return false;
    _unit = unit;
    return true;
}

PngDensity* PngDensity::fromChunk(png_struct_def* png, png_info_def* info)
{
    png_uint_32 x = 0, y = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (!png_get_pHYs(png, info, &x, &y, &unit) || x == 0 || y == 0)
        return nullptr;
    PngDensity* density = new PngDensity;
    if (unit == PNG_RESOLUTION_METER) {
        // Per metre to per centimetre: 3780 becomes 37.8.
        density->setResolution(x * 0.01, y * 0.01);
        density->setUnit(kPerCentimetre);
    } else {
        density->setResolution(x, y);
        density->setUnit(kNoUnit);
    }
    return density;
}

bool PngDensity::writeChunk(png_struct_def* png, png_info_def* info) const
{
    // This has to come before the scaling loop below, which would never end for two negative
    // values.
    if (!isPositive(_x) || !isPositive(_y))
        return false;
    png_uint_32 x = 0, y = 0;
    int unit = PNG_RESOLUTION_METER;
    if (_unit == kPerInch || _unit == kPerCentimetre) {
        const double factor = _unit == kPerInch ? kMetresPerInch : kCentimetresPerMetre;
        x = chunkNumber(_x * factor);
        y = chunkNumber(_y * factor);
    } else {
        // Only the ratio counts: both sides grow by one power of ten until
        // the smaller has its digits, as far as the larger still fits.
        unit = PNG_RESOLUTION_UNKNOWN;
        double smaller = std::min(_x, _y), larger = std::max(_x, _y), factor = 1;
        // For 1.5 and 1 the factor grows to 1000, which gives 1500 and 1000. Without scaling both
        // would be cut to 1 and the ratio lost.
        while (smaller * factor < kUnitlessPrecision && larger * factor * 10 <= kLargestPngNumber)
            factor *= 10;
        x = chunkNumber(_x * factor);
        y = chunkNumber(_y * factor);
    }
    // A value too small or too large for the chunk has become 0 here, and fromChunk would treat
    // such a pHYs as absent.
    if (x == 0 || y == 0)
        return false;
    pngCall(png, [&] { png_set_pHYs(png, info, x, y, unit); });
    return true;
}

PngBackground::PngBackground() : FormatCodecColorProperty(kBackground)
{
    _flagB = true;
    _accessMode = kReadAndWritten;
    _loadTexts(PngTextIds::kBackground);
}

FormatCodecPropertyInterface* PngBackground::clone() const
{
    return new PngBackground(*this);
}

PngBackground* PngBackground::fromChunk(png_struct_def* png, png_info_def* info)
{
    png_color_16p colour = nullptr;
    if (!png_get_bKGD(png, info, &colour) || !colour)
        return nullptr;
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    PixelValue value;
    // Palette has to be tested first, because PNG_COLOR_TYPE_PALETTE also contains the
    // PNG_COLOR_MASK_COLOR bit.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        value = PixelValue(kPalettePixel, colour->index);
    } else if ((colorType & PNG_COLOR_MASK_COLOR) != 0) {
        // Red goes into the lowest byte: levels 255, 128, 0 give 0x0080FF. writeChunk takes the
        // word apart in the same order.
        value = PixelValue(kRgbPixel, uint32_t(pngSampleLevel(colour->red, bitDepth)) |
                                          uint32_t(pngSampleLevel(colour->green, bitDepth)) << 8 |
                                          uint32_t(pngSampleLevel(colour->blue, bitDepth)) << 16);
    } else if (bitDepth == 1) {
        value = PixelValue(kBitonalPixel, colour->gray & 1u);
    } else {
        value = PixelValue(kGrayPixel, pngSampleLevel(colour->gray, bitDepth));
    }
    PngBackground* background = new PngBackground;
    background->setColor(value, kBackground);
    return background;
}

bool PngBackground::writeChunk(png_struct_def* png, png_info_def* info) const
{
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    png_color_16 colour{};
    const uint32_t word = _color.lowWord;
    if (colorType == PNG_COLOR_TYPE_PALETTE && _color.pixelType == kPalettePixel) {
        colour.index = static_cast<png_byte>(word);
    } else if ((colorType & PNG_COLOR_MASK_COLOR) != 0 && _color.pixelType == kRgbPixel) {
        colour.red = pngLevelSample(static_cast<uint8_t>(word), bitDepth);
        colour.green = pngLevelSample(static_cast<uint8_t>(word >> 8), bitDepth);
        colour.blue = pngLevelSample(static_cast<uint8_t>(word >> 16), bitDepth);
    } else if (colorType == PNG_COLOR_TYPE_GRAY && _color.pixelType == kBitonalPixel) {
        // Any value but 0 is white.
        colour.gray = pngLevelSample((word & 0xFF) != 0 ? 255 : 0, bitDepth);
    } else if (colorType == PNG_COLOR_TYPE_GRAY && _color.pixelType == kGrayPixel) {
        colour.gray = pngLevelSample(static_cast<uint8_t>(word), bitDepth);
    } else {
        return false;
    }
    pngCall(png, [&] { png_set_bKGD(png, info, &colour); });
    return true;
}

PngCompressionType::PngCompressionType(int32_t nameId, int32_t level) : _level(level)
{
    _valueType = kNameOnly;
    _accessMode = kWrittenOnly;
    _loadTexts(nameId);
}

FormatCodecPropertyInterface* PngCompressionType::clone() const
{
    return new PngCompressionType(*this);
}

PngCompression::PngCompression()
{
    static const int32_t kLevels[] = {0, 1, 3, 6, 9};
    _id = kCompression;
    _accessMode = kWrittenOnly;
    _loadTexts(PngTextIds::kCompression);
    for (int32_t choice = 0; choice < 5; ++choice) {
        PngCompressionType level(PngTextIds::kFirstCompressionLevel + 2 * choice, kLevels[choice]);
        addProperty(&level);
        // The loop position serves as the index, so the choices must be added in the order of
        // kLevels; level 6 makes it 3.
        if (kLevels[choice] == kDefaultLevel)
            _defaultIndex = _selectedIndex = choice;
    }
}

FormatCodecPropertyInterface* PngCompression::clone() const
{
    return new PngCompression(*this);
}

int32_t PngCompression::getLevel() const
{
    // The cast yields null both for a missing property and for one of another class, and either
    // way the default level is used.
    const PngCompressionType* level = dynamic_cast<const PngCompressionType*>(getProperty(_selectedIndex));
    return level ? level->getLevel() : kDefaultLevel;
}

} // namespace Pixlore
