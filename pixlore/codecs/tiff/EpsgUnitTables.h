#ifndef PIXLORE_CODECS_TIFF_EPSGUNITTABLES_H
#define PIXLORE_CODECS_TIFF_EPSGUNITTABLES_H

#include <cstdint>

namespace Pixlore {

const int32_t kEpsgMetre = 9001;
const int32_t kEpsgDegree = 9102;

// The EPSG unit of measure of a coordinate system's axes, for files that
// name the system but not its unit. Codes the tables do not hold answer
// metre (projected) or degree (geographic).
int32_t epsgProjectedUnit(int32_t code);
int32_t epsgGeographicUnit(int32_t code);

} // namespace Pixlore

#endif
