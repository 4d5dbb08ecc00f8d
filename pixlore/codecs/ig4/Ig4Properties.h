#ifndef PIXLORE_CODECS_IG4_IG4PROPERTIES_H
#define PIXLORE_CODECS_IG4_IG4PROPERTIES_H

#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"
#include "pixlore/codecs/rastertrailer/RasterEdits.h"
#include "pixlore/codecs/rastertrailer/RasterTrailer.h"

#include <cstdint>

namespace Pixlore {

// The IG4 codec's texts.
namespace Ig4TextIds {
const int32_t kFormatName = 6100;
const int32_t kFormatDescription = 6101;
const int32_t kLibraryVersion = 6102;
const int32_t kExtension = 6103;
const int32_t kCorrelationName = 6104;
const int32_t kForegroundName = 6106; // the first of the codec's own kinds, two texts each
const int32_t kDensityName = 6120;
} // namespace Ig4TextIds

// Where the image lies, from the header block: never rotated.
class Ig4Correlation : public FormatCodecCorrelation {
public:
    explicit Ig4Correlation(const RasterHeaderBlock& header);

    FormatCodecPropertyInterface* clone() const override;
};

// The resolution per inch, from the header block.
class Ig4Density : public FormatCodecDensity {
public:
    explicit Ig4Density(const RasterHeaderBlock& header);

    FormatCodecPropertyInterface* clone() const override;
    int32_t getDensityKind() const override;
};

// The value of the image's set pixels, the low byte of the header's field.
class Ig4ForegroundColor : public FormatCodecColorProperty, public Ig4Property {
public:
    explicit Ig4ForegroundColor(int16_t field);

    FormatCodecPropertyInterface* clone() const override;
};

class Ig4PropertySetIterator : public FormatCodecPropertySetIterator {};

} // namespace Pixlore

#endif
