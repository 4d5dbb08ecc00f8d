/*
 * Supplies what the PNG codec's properties share: the name id for a property index, name
 * comparison, conversion between file samples and eight-bit levels, and small property classes
 * that load their texts by name id.
 */
#include "pixlore/codecs/png/PngPropertySupport.h"

#include "pixlore/codecs/CodecText.h"

#include <algorithm>

namespace Pixlore {

int32_t pngCustomPropertyNameId(int32_t index)
{
    using namespace PngTextIds;
    // The position is the property index. Text names step by two because the id after each name is
    // its description.
    static const int32_t kNames[kPngCustomPropertyCount] = {
        kGamma,         kScale,          kPageOffset,      kSRGB,            kHistogram,      kGraySignificantBits,
        kFirstText,     kFirstText + 2,  kFirstText + 4,   kFirstText + 6,   kFirstText + 8,  kFirstText + 10,
        kFirstText + 12, kFirstText + 14, kFirstText + 16, kFirstText + 18, kInterlacing,
    };
    if (index < 0 || index >= kPngCustomPropertyCount)
        return -1;
    return kNames[index];
}

bool pngNameMatches(int32_t nameId, const StringBuffer& name)
{
    StringBuffer candidate;
    loadCodecString(nameId, candidate);
    return candidate == name;
}

uint8_t pngSampleLevel(uint32_t sample, int bitDepth)
{
    if (bitDepth >= 16)
        return static_cast<uint8_t>(std::min<uint32_t>(sample, 0xFFFF) >> 8);
    if (bitDepth >= 8)
        return static_cast<uint8_t>(std::min<uint32_t>(sample, 0xFF));
    // Taking at least one bit keeps top from being 0, which the division below could not survive.
    // With 4 bits top is 15, so sample 7 gives 7 * 255 / 15 = 119.
    const uint32_t top = (1u << std::max(bitDepth, 1)) - 1;
    return static_cast<uint8_t>(std::min(sample, top) * 255 / top);
}

uint16_t pngLevelSample(uint8_t level, int bitDepth)
{
    // 257 spreads the level over both bytes, so 255 becomes 65535 and the high byte is the level
    // again.
    if (bitDepth >= 16)
        return static_cast<uint16_t>(level * 257);
    if (bitDepth >= 8)
        return level;
    const uint32_t top = (1u << std::max(bitDepth, 1)) - 1;
    // Adding 127 rounds to the nearest sample: at 2 bits, level 128 gives (384 + 127) / 255 = 2,
    // where plain division would give 1.
    return static_cast<uint16_t>((level * top + 127) / 255);
}

PngCustomProperty::PngCustomProperty(int32_t customIndex) : _customIndex(customIndex), _customFlag(0) {}

PngCustomProperty::~PngCustomProperty() = default;

uint8_t PngCustomProperty::getCustomFlag() const
{
    return _customFlag;
}

PngVoidProperty::PngVoidProperty(int32_t nameId)
{
    _valueType = kNameOnly;
    _accessMode = kReportedOnly;
    _loadTexts(nameId);
}

FormatCodecPropertyInterface* PngVoidProperty::clone() const
{
    return new PngVoidProperty(*this);
}

PngEnumProperty::PngEnumProperty(int32_t nameId, const int32_t* choiceNameIds, int32_t choiceCount)
{
    _accessMode = kReadAndWritten;
    _loadTexts(nameId);
    for (int32_t choice = 0; choice < choiceCount; ++choice) {
        PngVoidProperty member(choiceNameIds[choice]);
        addProperty(&member);
    }
}

FormatCodecPropertyInterface* PngEnumProperty::clone() const
{
    return new PngEnumProperty(*this);
}

} // namespace Pixlore
