/*
 * Decides which colour conversions exist between the RGB, gray, bitonal and palette models and
 * builds the row filters that perform them, while the palette part also stores and checks its
 * entries. A model learns the other side's kind through kindOf, tests it in canConvertTo or
 * canConvertFrom, and hands the kind and the input to a filter. convertColorModel at the end
 * drives this from outside: it asks the source model, then the required one, and replaces the
 * caller's provider with the filter. Because bitonal, gray and palette all derive from RgbModel,
 * decisions rest on the kind number, not on the C++ type.
 */
#include "pixlore/models/ColorModel.h"

#include "pixlore/models/ColorConversionFilters.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <cstring>

namespace Pixlore {

namespace {

const uint32_t kOpaqueBlack = 0xFF000000u;
const uint32_t kOpaqueGray = 0xFF808080u;

// Casts sideways from the colour interface to DataModel, which is a separate base of the models.
// An object that is not also a DataModel yields -1, which matches no kind, so the conversion tests
// refuse it.
int32_t kindOf(const ColorModelInterface& model)
{
    const DataModel* data = dynamic_cast<const DataModel*>(&model);
    return data ? data->colorModelKind() : -1;
}

// Inclusive at both ends. Callers rely on the kinds being numbered RGB 1, palette 2, gray 3,
// bitonal 4, so renumbering them would change which conversions are accepted.
bool kindIn(int32_t kind, int32_t first, int32_t last)
{
    return kind >= first && kind <= last;
}

int32_t rgbBits(int32_t bitsUsedPerPixel)
{
    return bitsUsedPerPixel == 24 || bitsUsedPerPixel == 32 ? bitsUsedPerPixel : 32;
}

// Entries a palette of the given bits used may hold: 2 to that power, at most 256.
int32_t entryLimit(int32_t bitsUsedPerPixel)
{
    // Handled before the shift below, so a large bit count never shifts past the width of an int.
    if (bitsUsedPerPixel >= 8)
        return RgbPalettzArezi::kMaximumEntries;
    // 4 bits give 16 entries and 2 bits give 4. Zero or negative bits give 1, since a shift by a
    // negative amount is undefined.
    return bitsUsedPerPixel <= 0 ? 1 : 1 << bitsUsedPerPixel;
}

// The result also bounds later setEntries calls through entryLimit: a count of 1 gives 2 bits and
// room for 4 entries, a count of 2 gives 8 bits and room for 256.
int32_t paletteBits(int32_t count)
{
    return count < 2 ? 2 : 8;
}

int32_t sharedPaletteBits(int32_t count)
{
    return count <= 1 ? 2 : 8;
}

// The sum is formed in 64 bits: start 2147483647 with count 1 gives 2147483648 and is refused,
// where a 32-bit sum would overflow. A count of 0 passes as long as start does not exceed limit.
bool withinRange(int32_t start, int32_t count, int32_t limit)
{
    return start >= 0 && count >= 0 && int64_t(start) + count <= limit;
}

} // namespace

ColorModelInterface::~ColorModelInterface() = default;

// A cross-cast that needs the object's runtime type; a null model gives null as well.
const ColorModelInterface* colorModelView(const DataModel* model)
{
    return dynamic_cast<const ColorModelInterface*>(model);
}

// RGB ----------------------------------------------------------------------------

RgbModel::RgbModel() : RgbModel(32)
{
}

RgbModel::RgbModel(int32_t bitsUsedPerPixel)
    : DataModel(kRgbKind, kUnsignedSamples, kThirtyTwoBit, rgbBits(bitsUsedPerPixel))
{
}

RgbModel::RgbModel(ColorModelKind kind, int32_t dataType) : DataModel(kind, kUnsignedSamples, dataType)
{
}

RgbModel::RgbModel(ColorModelKind kind, int32_t dataType, int32_t bitsUsedPerPixel)
    : DataModel(kind, kUnsignedSamples, dataType, bitsUsedPerPixel)
{
}

int32_t RgbModel::colorModelKind() const
{
    return kRgbKind;
}

int32_t RgbModel::pixelType() const
{
    return kRgbPixel;
}

RgbModel* RgbModel::clone() const
{
    return new RgbModel(bitsUsedPerPixel());
}

bool RgbModel::canConvertTo(const ColorModelInterface& target) const
{
    int32_t kind = kindOf(target);
    return kind == kRgbKind || kind == kGrayKind;
}

// Only gray needs a filter here. For an RGB target the input comes back unwrapped, even if the two
// differ in bits used.
RowProviderInterface* RgbModel::createConverterTo(const ColorModelInterface& target, RowProviderInterface* input) const
{
    return kindOf(target) == kGrayKind ? new RgbToGray(input) : input;
}

// The range takes in RGB itself, for which createConverterFrom returns the input without a filter.
bool RgbModel::canConvertFrom(const ColorModelInterface& source) const
{
    return kindIn(kindOf(source), kRgbKind, kBitonalKind);
}

RowProviderInterface* RgbModel::createConverterFrom(const ColorModelInterface& source,
                                                    RowProviderInterface* input) const
{
    int32_t kind = kindOf(source);
    return kindIn(kind, kPaletteKind, kBitonalKind) ? new ConvertToRgb(input, kind) : input;
}

// Gray ---------------------------------------------------------------------------

RgbGrayModel::RgbGrayModel() : RgbGrayModel(kGrayKind, kEightBit)
{
}

RgbGrayModel::RgbGrayModel(ColorModelKind kind, int32_t dataType) : RgbModel(kind, dataType)
{
    // Every level starts fully opaque; this also runs for bitonal models, which share the table.
    std::memset(_alphas, 255, sizeof _alphas);
}

int32_t RgbGrayModel::colorModelKind() const
{
    return kGrayKind;
}

int32_t RgbGrayModel::pixelType() const
{
    return kGrayPixel;
}

RgbGrayModel* RgbGrayModel::clone() const
{
    RgbGrayModel* copy = new RgbGrayModel();
    // The new model starts with all alphas at 255, so the table has to be copied over.
    std::memcpy(copy->_alphas, _alphas, sizeof _alphas);
    return copy;
}

bool RgbGrayModel::canConvertTo(const ColorModelInterface& target) const
{
    int32_t kind = kindOf(target);
    return kind == kRgbKind || kind == kPaletteKind || kind == kBitonalKind;
}

// Getting the same pointer back means nothing was wrapped, so the caller still owns the input.
RowProviderInterface* RgbGrayModel::createConverterTo(const ColorModelInterface& target,
                                                      RowProviderInterface* input) const
{
    return canConvertTo(target) ? new ConvertGrayTo(input, kindOf(target)) : input;
}

bool RgbGrayModel::canConvertFrom(const ColorModelInterface& source) const
{
    int32_t kind = kindOf(source);
    return kind == kRgbKind || kind == kPaletteKind || kind == kBitonalKind;
}

RowProviderInterface* RgbGrayModel::createConverterFrom(const ColorModelInterface& source,
                                                        RowProviderInterface* input) const
{
    return canConvertFrom(source) ? new ConvertToGray(input, kindOf(source)) : input;
}

// Bitonal ------------------------------------------------------------------------

BitonalModel::BitonalModel() : RgbGrayModel(kBitonalKind, kOneBit)
{
}

int32_t BitonalModel::colorModelKind() const
{
    return kBitonalKind;
}

int32_t BitonalModel::pixelType() const
{
    return kBitonalPixel;
}

BitonalModel* BitonalModel::clone() const
{
    BitonalModel* copy = new BitonalModel();
    // A one-bit pixel can only be level 0 or 1, so these two alphas are the ones carried over.
    copy->setAlpha(0, alpha(0));
    copy->setAlpha(1, alpha(1));
    return copy;
}

bool BitonalModel::canConvertTo(const ColorModelInterface& target) const
{
    // The range 1 to 3 covers RGB, palette and gray and leaves out bitonal itself.
    return kindIn(kindOf(target), kRgbKind, kGrayKind);
}

RowProviderInterface* BitonalModel::createConverterTo(const ColorModelInterface& target,
                                                      RowProviderInterface* input) const
{
    return canConvertTo(target) ? new ConvertBitonalTo(input, kindOf(target)) : input;
}

bool BitonalModel::canConvertFrom(const ColorModelInterface& source) const
{
    // Gray is the sole source accepted; RGB and palette rows have no direct filter to bitonal.
    return kindOf(source) == kGrayKind;
}

RowProviderInterface* BitonalModel::createConverterFrom(const ColorModelInterface& source,
                                                        RowProviderInterface* input) const
{
    return canConvertFrom(source) ? new GrayToBitonal(input) : input;
}

// Palette ------------------------------------------------------------------------

RgbPalettzArezi::RgbPalettzArezi(int32_t count)
    : RgbModel(kPaletteKind, kEightBit, paletteBits(count)), _count(count < 2 ? 2 : count)
{
    // The initialiser has already raised counts below 2, so after this the count lies between 2
    // and 256.
    if (_count > kMaximumEntries)
        _count = kMaximumEntries;
    for (uint32_t& entry : _entries)
        entry = kOpaqueBlack;
}

RgbPalettzArezi::RgbPalettzArezi(int32_t count, const uint32_t* entries)
    : RgbModel(kPaletteKind, kEightBit, sharedPaletteBits(count)), _count(0)
{
    _takeEntries(count, entries, kMaximumEntries);
}

// The given bits set the limit: with 4 bits and a count of 20, the first 16 entries are kept.
RgbPalettzArezi::RgbPalettzArezi(int32_t bitsUsedPerPixel, int32_t count, const uint32_t* entries)
    : RgbModel(kPaletteKind, kEightBit, bitsUsedPerPixel), _count(0)
{
    _takeEntries(count, entries, entryLimit(bitsUsedPerPixel));
}

// A count of 1 or less becomes two entries, the second opaque gray. Nothing
// is read beyond the count given: without a first entry it is opaque black.
void RgbPalettzArezi::_takeEntries(int32_t count, const uint32_t* entries, int32_t limit)
{
    // All 256 slots are filled, not just those in use, so alpha(), which accepts any index modulo
    // 256, never reads an unset entry.
    for (uint32_t& entry : _entries)
        entry = kOpaqueBlack;
    // With a count of 1 and the entry 0xFF0000FF, the palette becomes that red followed by opaque
    // gray, and its count is 2.
    if (count <= 1) {
        _count = 2;
        if (count == 1 && entries)
            _entries[0] = entries[0];
        _entries[1] = kOpaqueGray;
        return;
    }
    _count = count < limit ? count : limit;
    // Null entries are allowed: the count is still taken and the slots stay opaque black.
    if (entries)
        std::memcpy(_entries, entries, size_t(_count) * sizeof(uint32_t));
}

int32_t RgbPalettzArezi::colorModelKind() const
{
    return kPaletteKind;
}

int32_t RgbPalettzArezi::pixelType() const
{
    return kPalettePixel;
}

RgbPalettzArezi* RgbPalettzArezi::clone() const
{
    // Passing the bits explicitly keeps them; the constructor without them would derive the bits
    // from the count again.
    return new RgbPalettzArezi(bitsUsedPerPixel(), _count, _entries);
}

bool RgbPalettzArezi::operator==(const DataModel& other) const
{
    const RgbPalettzArezi* palette = dynamic_cast<const RgbPalettzArezi*>(&other);
    if (other.colorModelKind() != kPaletteKind || !palette)
        return false;
    // The counts must agree before the loop, which uses this palette's count to index both tables.
    if (palette->bitsUsedPerPixel() != bitsUsedPerPixel() || palette->_count != _count)
        return false;
    // The mask drops the alpha byte: 0xFF102030 and 0x00102030 differ by 0xFF000000, which masks
    // to 0, so they count as equal.
    for (int32_t i = 0; i < _count; ++i)
        if ((palette->_entries[i] ^ _entries[i]) & 0x00FFFFFFu)
            return false;
    return true;
}

bool RgbPalettzArezi::canConvertTo(const ColorModelInterface& target) const
{
    int32_t kind = kindOf(target);
    return kind == kRgbKind || kind == kGrayKind;
}

RowProviderInterface* RgbPalettzArezi::createConverterTo(const ColorModelInterface& target,
                                                         RowProviderInterface* input) const
{
    return canConvertTo(target) ? new ConvertPaletteTo(input, kindOf(target)) : input;
}

bool RgbPalettzArezi::canConvertFrom(const ColorModelInterface& source) const
{
    int32_t kind = kindOf(source);
    return kind == kGrayKind || kind == kBitonalKind;
}

RowProviderInterface* RgbPalettzArezi::createConverterFrom(const ColorModelInterface& source,
                                                           RowProviderInterface* input) const
{
    return canConvertFrom(source) ? new ConvertToPalette(input, kindOf(source)) : input;
}

int32_t RgbPalettzArezi::getEntryCount() const
{
    return _count;
}

void RgbPalettzArezi::setEntries(int32_t start, int32_t count, const uint32_t* entries)
{
    // The bound is the capacity given by the bits used, not the current count: an 8-bit palette of
    // 10 entries accepts start 10, count 5. A null pointer is accepted only with a count of 0.
    if (!withinRange(start, count, entryLimit(bitsUsedPerPixel())) || (count > 0 && !entries))
        throwExceptionAsBase<RgbPalettzAreziException>("Attempt to set invalid palette entries", 0);
    if (count > 0)
        std::memcpy(_entries + start, entries, size_t(count) * sizeof(uint32_t));
}

void RgbPalettzArezi::getEntries(int32_t start, int32_t count, uint32_t* entries) const
{
    // Stricter than setEntries, since the bound is the entry count: with 10 entries, start 10 and
    // count 5 raises the exception.
    if (!withinRange(start, count, _count) || (count > 0 && !entries))
        throwExceptionAsBase<RgbPalettzAreziException>("Attempt to get invalid palette entries", 0);
    if (count > 0)
        std::memcpy(entries, _entries + start, size_t(count) * sizeof(uint32_t));
}

// Conversion of a row provider ---------------------------------------------------------

bool convertColorModel(RowProviderInterface*& provider, const DataModel& required)
{
    if (!provider)
        return false;
    const DataModel* model = provider->getDataModel();
    if (!model)
        return false;
    // Checked before the colour views, so plain data that already matches succeeds although it has
    // no colour side.
    if (!(*model != required))
        return true;
    const ColorModelInterface* source = colorModelView(model);
    const ColorModelInterface* target = colorModelView(&required);
    if (!source || !target)
        return false;
    // When both sides could convert, the source decides: gray to palette gets ConvertGrayTo, not
    // ConvertToPalette. The old provider then belongs to the filter, so the caller must release
    // only the pointer it now holds. RGB to bitonal is refused by both sides and ends in false;
    // going through gray takes two calls.
    if (source->canConvertTo(*target))
        provider = source->createConverterTo(*target, provider);
    else if (target->canConvertFrom(*source))
        provider = target->createConverterFrom(*source, provider);
    else
        return false;
    return true;
}

} // namespace Pixlore
