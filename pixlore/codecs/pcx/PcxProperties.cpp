/*
 * Implements a per-inch density whose values are held twice, as the base class's doubles and as
 * 16-bit header fields; the constructor and setResolution set both together so that they agree.
 */
#include "pixlore/codecs/pcx/PcxProperties.h"

#include "pixlore/codecs/CodecText.h"

#include <cmath>

namespace Pixlore {

PcxDensityProperty::PcxDensityProperty(uint16_t x, uint16_t y)
    : FormatCodecDensity(0, 0, kPerCentimetre), _fieldX(x), _fieldY(y)
{
    _x = x;
    _y = y;
    _unit = kPerInch;
    _accessMode = kReadAndWritten;
    loadCodecString(PcxTextIds::kDensityName, _name);
    loadCodecString(PcxTextIds::kDensityDescription, _description);
}

FormatCodecPropertyInterface* PcxDensityProperty::clone() const
{
    return new PcxDensityProperty(*this);
}

bool PcxDensityProperty::setResolution(double x, double y)
{
    // 72.5 fails the first comparison, and so does NaN, which is unequal to itself. Both values
    // are tested before either is stored.
    auto fits = [](double value) { return value == std::floor(value) && value >= 0 && value <= 65535; };
    if (!fits(x) || !fits(y))
        return false;
    _x = x;
    _y = y;
    _fieldX = static_cast<uint16_t>(x);
    _fieldY = static_cast<uint16_t>(y);
    return true;
}

bool PcxDensityProperty::setUnit(int32_t unit)
{
    return unit == kPerInch;
}

int32_t PcxDensityProperty::getDensityKind() const
{
    return 1;
}

} // namespace Pixlore
