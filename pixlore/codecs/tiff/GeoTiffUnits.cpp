/*
 * Maps unit codes to GeoTIFF units and back through fixed switches, and sorts coordinate-system
 * codes by number range.
 */
#include "pixlore/codecs/tiff/GeoTiffUnits.h"

namespace Pixlore {

int32_t unitCodeOfGeoTiffUnit(int32_t geoTiffUnit)
{
    switch (geoTiffUnit) {
    case 9001:
        return kUnitMetre;
    // Four GeoTIFF feet share one code, so the way back is lossy: 9005 is read as kUnitFoot and
    // written as 9002.
    case 9002:
    case 9004:
    case 9005:
    case 9006:
        return kUnitFoot;
    case 9003:
        return kUnitUsSurveyFoot;
    case 9101:
        return kUnitRadian;
    case 9104:
        return kUnitArcSecond;
    case 9102:
        return kUnitDegree;
    default:
        return kUnitNone;
    }
}

int32_t geoTiffUnitOfUnitCode(int32_t unitCode)
{
    switch (unitCode) {
    case kUnitNone:
        return 32767;
    case kUnitMetre:
        return 9001;
    case kUnitFoot:
        return 9002;
    case kUnitUsSurveyFoot:
        return 9003;
    case kUnitRadian:
        return 9101;
    case kUnitArcSecond:
        return 9104;
    case kUnitDegree:
        return 9102;
    // kUnitCentimetre and kUnitInch end here.
    default:
        return 0;
    }
}

bool isAngularUnitCode(int32_t unitCode)
{
    return unitCode == kUnitRadian || unitCode == kUnitArcSecond || unitCode == kUnitDegree;
}

bool isGeographicSystemCode(int32_t code)
{
    return code >= 4000 && code <= 4999;
}

bool isProjectedSystemCode(int32_t code)
{
    // 32633 counts as projected, while 32767, the user-defined value, lies just above the range.
    return (code >= 2000 && code <= 3999) || (code >= 20000 && code <= 32766);
}

} // namespace Pixlore
