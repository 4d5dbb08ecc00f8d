/*
 * Rewrites pixels on their way from an input to a keyed paste, so that one value can stand for all
 * transparent ones. The constructor inspects the input's model once and fixes the mode, the key,
 * the replacement and a 256-entry table. After that getNextRow changes whole rows in place and
 * convertPixelValue changes single values, both by the same rules, so a converted colour still
 * matches the delivered pixels. hasTransparency lets a caller find out beforehand whether a model
 * has transparency at all, and shares the alpha lookup with the constructor.
 */
#include "pixlore/images/KeyColorMapper.h"

#include "pixlore/models/ColorModel.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

namespace {

// The key has alpha 0 while the other values that RGB mapping produces have alpha 255, so no
// visible pixel can equal the key.
const uint32_t kRgbKey = 0x00000100;
const uint32_t kRgbReplacement = 0xFF000000;
const uint32_t kAlphaMask = 0xFF000000;

// The alpha of each of the 256 levels or entries; false for other models.
bool levelAlphas(const DataModel& model, uint8_t alphas[256])
{
    if (const RgbPalettzArezi* palette = dynamic_cast<const RgbPalettzArezi*>(&model)) {
        for (int32_t index = 0; index < 256; ++index)
            alphas[index] = palette->alpha(index);
        return true;
    }
    if (const RgbGrayModel* gray = dynamic_cast<const RgbGrayModel*>(&model)) {
        // A bitonal model has only its two levels.
        int32_t levels = model.colorModelKind() == kBitonalKind ? 2 : 256;
        // Entries 2 to 255 of a bitonal model keep this 255, so a search for alpha 0 cannot hit a
        // level the model lacks.
        std::memset(alphas, 255, 256);
        for (int32_t level = 0; level < levels; ++level)
            alphas[level] = gray->alpha(level);
        return true;
    }
    return false;
}

} // namespace

bool hasTransparency(const DataModel& model)
{
    switch (model.colorModelKind()) {
    case kRgbKind:
        return model.bitsUsedPerPixel() == 32;
    case kGrayKind:
    case kPaletteKind:
    case kBitonalKind: {
        uint8_t alphas[256];
        if (!levelAlphas(model, alphas))
            return false;
        for (uint8_t alpha : alphas)
            if (alpha == 0)
                return true;
        return false;
    }
    default:
        return false;
    }
}

KeyColorMapper::KeyColorMapper(RowProviderInterface* input)
    : _sourceHeight(0), _sourceWidth(0), _rowsDelivered(0), _kind(kPlainData), _active(false)
{
    // Starts as the identity, so that levels not remapped below stay as they are.
    for (int32_t level = 0; level < 256; ++level)
        _indexMap[level] = static_cast<uint8_t>(level);
    if (!addInput(input))
        return;
    Size size = input->getSize();
    const DataModel* model = input->getDataModel();
    _sourceWidth = size.width;
    _sourceHeight = size.height;
    if (!model)
        return;
    init(size);
    _kind = model->colorModelKind();
    _key = PixelValue(model->pixelType());
    _replacement = PixelValue(model->pixelType());
    if (_kind == kRgbKind) {
        _active = model->bitsUsedPerPixel() == 32;
        _key.lowWord = kRgbKey;
        _replacement.lowWord = kRgbReplacement;
        return;
    }
    uint8_t alphas[256];
    if ((_kind != kGrayKind && _kind != kPaletteKind) || !levelAlphas(*model, alphas))
        return;
    int32_t firstTransparent = -1;
    for (int32_t level = 0; level < 256; ++level) {
        if (alphas[level] != 0)
            continue;
        if (firstTransparent < 0)
            firstTransparent = level;
        // With levels 3, 7 and 9 transparent, 7 and 9 map to 3, and 3 maps to itself.
        _indexMap[level] = static_cast<uint8_t>(firstTransparent);
    }
    if (firstTransparent < 0)
        return;
    _active = true;
    _key.lowWord = uint32_t(firstTransparent);
    // The level just below the first transparent one has a nonzero alpha: first transparent 5
    // gives 4. If this yields 0 and level 0 is not fully opaque, the first level with alpha 255 is
    // taken instead; without one it stays 0.
    int32_t replacement = firstTransparent > 0 ? firstTransparent - 1 : 0;
    if (replacement == 0 && alphas[0] != 255)
        for (int32_t level = 1; level < 256; ++level)
            if (alphas[level] == 255) {
                replacement = level;
                break;
            }
    _replacement.lowWord = uint32_t(replacement);
}

void KeyColorMapper::getNextRow(DataBuffer& row)
{
    if (inputCount() == 0 || !isInitialized())
        return;
    RowProviderInterface* input = getInput(0);
    prepareRow(row, getRowBytes());
    input->getNextRow(row);
    uint8_t* bytes = row.data();
    // Counted even when mapping is inactive, because rowsRemaining relies on this count and does
    // not ask the input.
    ++_rowsDelivered;
    if (!_active || !bytes)
        return;
    // Only what the row holds is mapped, whatever the input reports.
    int64_t width = _sourceWidth;
    if (_kind == kRgbKind) {
        width = std::min<int64_t>(width, row.size() / 4);
        for (int64_t pixel = 0; pixel < width; ++pixel) {
            PixelValue value(kRgbPixel);
            // Copied through memcpy because the byte buffer promises no alignment for 32-bit
            // access.
            std::memcpy(&value.lowWord, bytes + 4 * pixel, 4);
            _map(value);
            std::memcpy(bytes + 4 * pixel, &value.lowWord, 4);
        }
        return;
    }
    width = std::min<int64_t>(width, row.size());
    for (int64_t pixel = 0; pixel < width; ++pixel)
        bytes[pixel] = _indexMap[bytes[pixel]];
}

int32_t KeyColorMapper::rowsRemaining()
{
    int32_t remaining = _sourceHeight - _rowsDelivered;
    return remaining > 0 ? remaining : 0;
}

void KeyColorMapper::_map(PixelValue& value) const
{
    if (!_active)
        return;
    if (_kind == kRgbKind) {
        // Alpha 0 has to be tested first, since the key itself would also pass the second test,
        // which ignores alpha. So 0x00123456 becomes 0x00000100, 0x80000100 becomes 0xFF000000,
        // and 0x80123456 becomes 0xFF123456.
        if ((value.lowWord & kAlphaMask) == 0)
            value.lowWord = kRgbKey;
        else if ((value.lowWord | kAlphaMask) == (kRgbKey | kAlphaMask))
            value.lowWord = kRgbReplacement;
        else
            value.lowWord |= kAlphaMask;
        return;
    }
    // Only the low byte is a level or index; the upper 24 bits are kept.
    value.lowWord = (value.lowWord & ~0xFFu) | _indexMap[value.lowWord & 0xFF];
}

PixelValue* KeyColorMapper::convertPixelValue(PixelValue& value)
{
    // The base conversion runs first, because _map expects a value already in the input's model.
    ImageFilter::convertPixelValue(value);
    _map(value);
    return &value;
}

} // namespace Pixlore
