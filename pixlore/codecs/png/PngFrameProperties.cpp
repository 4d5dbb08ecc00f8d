/*
 * Holds the properties found in a PNG file's chunks and hands them out. The constructor asks each
 * property's factory once, leaving a null pointer where there is no chunk; afterwards the object
 * only answers queries, listing the properties or cloning one by id or by name. Texts are kept in
 * two parallel vectors, one for the property and one for the keyword as the file spells it.
 */
#include "pixlore/codecs/png/PngFrameProperties.h"

#include "pixlore/codecs/png/PngLibrary.h"

namespace Pixlore {

namespace {

// An absent property stays null. Otherwise the caller owns the clone, and the stored original is
// never given away.
template <class Property>
FormatCodecPropertyInterface* cloneOf(const std::unique_ptr<Property>& property)
{
    return property ? property->clone() : nullptr;
}

} // namespace

PngFrameProperties::PngFrameProperties(png_struct_def* png, png_info_def* info, bool hasGammaChunk)
    : _hasSignificantBits(false)
{
    const int colorType = png_get_color_type(png, info);
    // The colour bit is clear for gray both with and without alpha; palette images have it set and
    // so count as coloured.
    const bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    _transparency.reset(PngTransparency::fromChunk(png, info));
    // libpng can report a gamma derived from an sRGB chunk, so asking it alone would not prove
    // that the file has a gAMA chunk.
    if (hasGammaChunk)
        _gamma.reset(PngGamma::fromChunk(png, info));
    _density.reset(PngDensity::fromChunk(png, info));
    _background.reset(PngBackground::fromChunk(png, info));
    _srgb.reset(PngSRGB::fromChunk(png, info));
    _scale.reset(PngScale::fromChunk(png, info));
    _pageOffset.reset(PngPageOffset::fromChunk(png, info));
    if (gray) {
        _graySignificantBits.reset(PngGraySignificantBits::fromChunk(png, info, true));
        // Kept apart from the pointer because the property may come from the bit depth: a 4-bit
        // gray file without sBIT has the property, but this flag is false.
        _hasSignificantBits = png_get_valid(png, info, PNG_INFO_sBIT) != 0;
    }
    _histogram.reset(PngHistogram::fromChunk(png, info));
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        _interlacing.reset(new PngInterlacing);
        _interlacing->setValue(true);
    }
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int index = 0; index < count && texts; ++index) {
        const png_text& text = texts[index];
        // International texts have other compression codes and are passed over.
        if (text.compression != PNG_TEXT_COMPRESSION_NONE && text.compression != PNG_TEXT_COMPRESSION_zTXt)
            continue;
        _texts.emplace_back(PngText::fromText(text.key, text.text, text.text_length));
        // Must be added together with the text above, since byName uses one index for both
        // vectors. The original keyword is kept because PngText turns unknown keywords into
        // titles.
        _keywords.emplace_back(text.key ? text.key : "");
    }
}

void PngFrameProperties::addTo(FormatCodecPropertySetIterator& list) const
{
    // This array sets the listing order, with the texts following in file order. The histogram is
    // not part of it and is reached through byName only.
    const FormatCodecPropertyInterface* ordered[] = {_transparency.get(), _gamma.get(),      _density.get(),
                                                     _background.get(),   _srgb.get(),       _scale.get(),
                                                     _pageOffset.get(),   _graySignificantBits.get(), _interlacing.get()};
    for (const FormatCodecPropertyInterface* property : ordered)
        list.addProperty(property);
    for (const auto& text : _texts)
        list.addProperty(text.get());
}

FormatCodecPropertyInterface* PngFrameProperties::byId(int32_t id) const
{
    switch (id) {
    case FormatCodecPropertyInterface::kDensity:
        return cloneOf(_density);
    case FormatCodecPropertyInterface::kTransparency:
        return cloneOf(_transparency);
    case FormatCodecPropertyInterface::kColor:
        return cloneOf(_background);
    default:
        return nullptr;
    }
}

FormatCodecPropertyInterface* PngFrameProperties::byName(const StringBuffer& name) const
{
    using namespace PngTextIds;
    if (pngNameMatches(kDensity, name))
        return cloneOf(_density);
    if (pngNameMatches(kBackground, name))
        return cloneOf(_background);
    if (pngNameMatches(kTransparency, name))
        return cloneOf(_transparency);
    if (pngNameMatches(kGamma, name))
        return cloneOf(_gamma);
    if (pngNameMatches(kScale, name))
        return cloneOf(_scale);
    if (pngNameMatches(kPageOffset, name))
        return cloneOf(_pageOffset);
    if (pngNameMatches(kSRGB, name))
        return cloneOf(_srgb);
    if (pngNameMatches(kHistogram, name))
        return cloneOf(_histogram);
    // A value taken from the bit depth is listed by addTo but not found by name.
    if (pngNameMatches(kGraySignificantBits, name))
        return _hasSignificantBits ? cloneOf(_graySignificantBits) : nullptr;
    for (int32_t kind = 0; kind < PngText::kKindCount; ++kind) {
        if (!pngNameMatches(PngText::nameIdOfKind(kind), name))
            continue;
        for (size_t index = 0; index < _texts.size(); ++index) {
            // Compares the file's own keyword, not the text's kind: a text keyed "Foo" is held as
            // a title but is not returned for the title's name. When a keyword occurs twice, the
            // first in the file wins.
            if (_keywords[index] == PngText::keyword(kind))
                return _texts[index]->clone();
        }
        return nullptr;
    }
    return nullptr;
}

} // namespace Pixlore
