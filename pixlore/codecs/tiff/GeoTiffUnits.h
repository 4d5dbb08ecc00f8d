#ifndef PIXLORE_CODECS_TIFF_GEOTIFFUNITS_H
#define PIXLORE_CODECS_TIFF_GEOTIFFUNITS_H

#include <cstdint>

namespace Pixlore {

// The unit codes of correlations against the GeoTIFF (EPSG) units.
enum CorrelationUnit : int32_t {
    kUnitNone = 0,
    kUnitCentimetre = 3,
    kUnitMetre = 4,
    kUnitInch = 6,
    kUnitFoot = 7,
    kUnitUsSurveyFoot = 8,
    kUnitRadian = 23,
    kUnitArcSecond = 24,
    kUnitDegree = 25,
};

// A GeoTIFF unit read from a file as a unit code; units the codes do not
// name are none.
int32_t unitCodeOfGeoTiffUnit(int32_t geoTiffUnit);
// The GeoTIFF unit written for a unit code: none is user-defined (32767),
// codes without a GeoTIFF unit are 0.
int32_t geoTiffUnitOfUnitCode(int32_t unitCode);
// Whether the code is an angle, so that it belongs in the angular units key.
bool isAngularUnitCode(int32_t unitCode);

// Ranges of EPSG coordinate-system codes.
bool isGeographicSystemCode(int32_t code);
bool isProjectedSystemCode(int32_t code);

} // namespace Pixlore

#endif
