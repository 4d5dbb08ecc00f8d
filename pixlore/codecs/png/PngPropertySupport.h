#ifndef PIXLORE_CODECS_PNG_PNGPROPERTYSUPPORT_H
#define PIXLORE_CODECS_PNG_PNGPROPERTYSUPPORT_H

#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecValueProperty.h"

#include <cstdint>

// libpng's structures, named without its header.
struct png_struct_def;
struct png_info_def;

namespace Pixlore {

// String ids of the PNG codec's texts: its names and descriptions (the
// description of a property follows its name).
namespace PngTextIds {
const int32_t kFormatName = 11100;
const int32_t kFormatDescription = 11101;
const int32_t kExtension = 11102;
const int32_t kTransparency = 11103;
const int32_t kGamma = 11105;
const int32_t kDensity = 11107;
const int32_t kScale = 11111;
const int32_t kScaleWidth = 11113;
const int32_t kScaleHeight = 11115;
const int32_t kScaleMetre = 11117;
const int32_t kScaleRadian = 11119;
const int32_t kScaleUnit = 11121;
const int32_t kPageOffset = 11123;
const int32_t kPageOffsetX = 11125;
const int32_t kPageOffsetY = 11127;
const int32_t kPageOffsetUnit = 11129;
const int32_t kPageOffsetPixel = 11131;
const int32_t kPageOffsetMicrometre = 11133;
const int32_t kBackground = 11135;
const int32_t kSRGB = 11137;
const int32_t kFirstText = 11139; // the ten texts every second id from here
const int32_t kPerceptual = 11159;
const int32_t kRelativeColorimetric = 11161;
const int32_t kSaturation = 11163;
const int32_t kAbsoluteColorimetric = 11165;
const int32_t kHistogram = 11167;
const int32_t kGraySignificantBits = 11169;
const int32_t kScaleNone = 11171;
const int32_t kCompression = 11173;
const int32_t kFirstCompressionLevel = 11175; // the five levels every second id from here
const int32_t kInterlacing = 11185;
} // namespace PngTextIds

// The codec's own properties are numbered 0 to 16.
const int32_t kPngCustomPropertyCount = 17;

// The name id of the codec's own property of that index; -1 outside 0 to 16.
int32_t pngCustomPropertyNameId(int32_t index);

// Whether the name equals the text of that name id.
bool pngNameMatches(int32_t nameId, const StringBuffer& name);

// Samples of a bit depth and the eight-bit levels that rows carry: low
// depths scale to the full range, sixteen bits keep the high byte, as the
// rows are delivered; levels go back to the nearest sample.
uint8_t pngSampleLevel(uint32_t sample, int bitDepth);
uint16_t pngLevelSample(uint8_t level, int bitDepth);

// The second base of the codec's own properties: their index, a flag
// nothing consults, and how they put their value into a file.
class PngCustomProperty {
public:
    virtual ~PngCustomProperty();
    virtual uint8_t getCustomFlag() const;
    // Puts the value into libpng's info structure before the header is
    // written; false when there is nothing to write.
    virtual bool writeChunk(png_struct_def* png, png_info_def* info) const = 0;

    int32_t getCustomIndex() const { return _customIndex; }

protected:
    explicit PngCustomProperty(int32_t customIndex);

    int32_t _customIndex;
    uint8_t _customFlag;
};

// A member of an enumeration: a name and a description only.
class PngVoidProperty : public FormatCodecPropertyInterface {
public:
    explicit PngVoidProperty(int32_t nameId);

    FormatCodecPropertyInterface* clone() const override;
};

// An enumeration whose members are PngVoidProperty choices.
class PngEnumProperty : public FormatCodecExclusivePropertySetInterface {
public:
    // Choices by name id; the first is selected.
    PngEnumProperty(int32_t nameId, const int32_t* choiceNameIds, int32_t choiceCount);

    FormatCodecPropertyInterface* clone() const override;
};

// A number with a range, read and written.
template <class Base, class Number>
class PngRangeProperty : public Base {
public:
    PngRangeProperty(int32_t nameId, Number minimum, Number maximum, Number value) : Base(minimum, maximum, value)
    {
        this->_accessMode = FormatCodecPropertyInterface::kReadAndWritten;
        this->_loadTexts(nameId);
    }

    FormatCodecPropertyInterface* clone() const override { return new PngRangeProperty(*this); }
};

using PngIntegerProperty = PngRangeProperty<FormatCodecIntProperty, int32_t>;
using PngDoubleProperty = PngRangeProperty<FormatCodecDoubleProperty, double>;

// The list in which the codec hands out properties.
class PngPropertySetIterator : public FormatCodecPropertySetIterator {
public:
    using FormatCodecPropertySetIterator::FormatCodecPropertySetIterator;
};

} // namespace Pixlore

#endif
