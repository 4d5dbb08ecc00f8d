/*
 * Holds the values a JPEG file carries beside its pixels, or its encoder is told. Each constructor
 * passes its value to the base, then sets the access mode and loads the texts for its own string
 * id. The density setters store first and judge afterwards, so their answer tells whether the
 * header can hold the values, not whether they were kept.
 */
#include "pixlore/codecs/jfif/JfifProperties.h"

#include <cmath>
#include <limits>

namespace Pixlore {

namespace {

// A whole number within the 32-bit range; false when it had to be held there.
bool wholeNumber(double value, int32_t& whole)
{
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(value)) {
        whole = 0;
        return false;
    }
    // Cuts towards zero, so 72.9 gives 72 and -0.5 gives 0. A double holds both 32-bit limits
    // exactly, so what passes the two tests fits the cast.
    const double truncated = std::trunc(value);
    if (truncated > std::numeric_limits<int32_t>::max()) {
        whole = std::numeric_limits<int32_t>::max();
        return false;
    }
    if (truncated < std::numeric_limits<int32_t>::min()) {
        whole = std::numeric_limits<int32_t>::min();
        return false;
    }
    whole = static_cast<int32_t>(truncated);
    return true;
}

// What the sixteen-bit density fields of the JFIF header can hold.
bool fitsJfifField(int32_t value)
{
    return value >= 0 && value <= 65535;
}

} // namespace

JfifProperty::~JfifProperty() = default;

int32_t JfifProperty::getPropertyKind() const
{
    return 1;
}

JfifDensity::JfifDensity() : FormatCodecDensity(1, 1, kNoUnit)
{
    _accessMode = kReadAndWritten;
    _loadTexts(JfifTextIds::kDensity);
}

FormatCodecPropertyInterface* JfifDensity::clone() const
{
    return new JfifDensity(*this);
}

int32_t JfifDensity::getDensityKind() const
{
    return 1;
}

bool JfifDensity::setResolution(double x, double y)
{
    int32_t wholeX = 0, wholeY = 0;
    const bool heldX = wholeNumber(x, wholeX);
    const bool heldY = wholeNumber(y, wholeY);
    // Stored whatever the conversions answered: 70000 by 72 is kept as given and answers false, as
    // 70000 is above 65535.
    const bool fits = setIntegerResolution(wholeX, wholeY);
    return heldX && heldY && fits;
}

bool JfifDensity::setIntegerResolution(int32_t x, int32_t y)
{
    _x = x;
    _y = y;
    return fitsJfifField(x) && fitsJfifField(y);
}

bool JfifDensity::setUnit(int32_t unit)
{
    // A refused unit leaves the earlier one in place.
    if (unit != kNoUnit && unit != kPerCentimetre && unit != kPerInch)
        return false;
    _unit = unit;
    return true;
}

JfifCompression::JfifCompression() : FormatCodecIntProperty(0, 100, 100)
{
    // Set here by hand; the other constructors in this group leave _id as their base made it.
    _id = kCompression;
    _accessMode = kWrittenOnly;
    _loadTexts(JfifTextIds::kCompression);
}

FormatCodecPropertyInterface* JfifCompression::clone() const
{
    return new JfifCompression(*this);
}

JfifProgressiveOutput::JfifProgressiveOutput() : FormatCodecBooleanProperty(false)
{
    _accessMode = kWrittenOnly;
    _loadTexts(JfifTextIds::kProgressiveOutput);
}

FormatCodecPropertyInterface* JfifProgressiveOutput::clone() const
{
    return new JfifProgressiveOutput(*this);
}

JfifComment::JfifComment(const StringBuffer& text, int32_t maxLength) : FormatCodecStringProperty(text, maxLength)
{
    _accessMode = kReadAndWritten;
    _loadTexts(JfifTextIds::kComment);
}

FormatCodecPropertyInterface* JfifComment::clone() const
{
    return new JfifComment(*this);
}

} // namespace Pixlore
