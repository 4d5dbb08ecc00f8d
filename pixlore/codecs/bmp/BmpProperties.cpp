/*
 * Carries a density in pixels per centimetre, fixing the unit when it is built so that later only
 * the two values can differ.
 */
#include "pixlore/codecs/bmp/BmpProperties.h"

#include "pixlore/codecs/CodecText.h"

namespace Pixlore {

BmpDensityProperty::BmpDensityProperty(double x, double y) : FormatCodecDensity(0, 0, kPerCentimetre)
{
    _x = x;
    _y = y;
    _accessMode = kReadAndWritten;
    loadCodecString(BmpTextIds::kDensity, _name);
    loadCodecString(BmpTextIds::kDensity, _description);
}

FormatCodecPropertyInterface* BmpDensityProperty::clone() const
{
    return new BmpDensityProperty(*this);
}

bool BmpDensityProperty::setUnit(int32_t unit)
{
    // Nothing is stored: the unit already is the only one accepted.
    return unit == kPerCentimetre;
}

int32_t BmpDensityProperty::getDensityKind() const
{
    return 3;
}

} // namespace Pixlore
