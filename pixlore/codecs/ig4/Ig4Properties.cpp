/*
 * Builds the correlation, density and foreground colour properties of an IG4 image from its header
 * block. The constructors copy the values out, so the properties do not depend on the header
 * afterwards. All three are marked as reported only and as having a value.
 */
#include "pixlore/codecs/ig4/Ig4Properties.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/models/DataModel.h"

namespace Pixlore {

Ig4Correlation::Ig4Correlation(const RasterHeaderBlock& header)
{
    const RasterPlacement& placement = header.placement;
    _origin = Point3d{placement.originX, placement.originY, 0};
    _scale = Vector2d(placement.scale, placement.scale);
    _rotation = 0;
    // A resolution of 0 gives pixels of one unit, never a division by 0.
    const double size = placement.resolution != 0 ? 1 / placement.resolution : 1;
    // A resolution of 200 gives pixels of 1 / 200 = 0.005 units in both directions.
    _pixelSize = Vector2d(size, size);
    _units = 6;
    _valid = 1;
    _accessMode = kReportedOnly;
    _status = kHasValue;
    loadCodecString(Ig4TextIds::kCorrelationName, _name);
    // A description's text id follows its name's: 6104 is the name here and 6105 the description.
    loadCodecString(Ig4TextIds::kCorrelationName + 1, _description);
}

FormatCodecPropertyInterface* Ig4Correlation::clone() const
{
    return new Ig4Correlation(*this);
}

Ig4Density::Ig4Density(const RasterHeaderBlock& header) : FormatCodecDensity(0, 0, kPerInch)
{
    // The zeros given to the base class are only placeholders; the one resolution of the header
    // serves both axes.
    _x = _y = header.placement.resolution;
    _unit = kPerInch;
    _accessMode = kReportedOnly;
    _status = kHasValue;
    loadCodecString(Ig4TextIds::kDensityName, _name);
    loadCodecString(Ig4TextIds::kDensityName + 1, _description);
}

FormatCodecPropertyInterface* Ig4Density::clone() const
{
    return new Ig4Density(*this);
}

int32_t Ig4Density::getDensityKind() const
{
    return 2;
}

Ig4ForegroundColor::Ig4ForegroundColor(int16_t field) : FormatCodecColorProperty(kForeground), Ig4Property(1)
{
    // The cast drops the high byte, so a field of 0x0105 gives the value 5.
    _color = PixelValue(kBitonalPixel, uint8_t(field));
    _accessMode = kReportedOnly;
    _status = kHasValue;
    loadCodecString(Ig4TextIds::kForegroundName, _name);
    loadCodecString(Ig4TextIds::kForegroundName + 1, _description);
}

FormatCodecPropertyInterface* Ig4ForegroundColor::clone() const
{
    return new Ig4ForegroundColor(*this);
}

} // namespace Pixlore
