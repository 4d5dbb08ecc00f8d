#ifndef PIXLORE_CODECS_BMP_BMPPROPERTIES_H
#define PIXLORE_CODECS_BMP_BMPPROPERTIES_H

#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"

#include <cstdint>

namespace Pixlore {

// The BMP codec's texts.
namespace BmpTextIds {
const int32_t kExtension = 101;
const int32_t kSecondExtension = 102;
const int32_t kThirdExtension = 103;
const int32_t kFormatName = 104;
const int32_t kFormatDescription = 105;
const int32_t kDensity = 106; // name and description
} // namespace BmpTextIds

// The resolution of a BMP file in pixels per centimetre (the file holds
// pixels per metre); no other unit is taken.
class BmpDensityProperty : public FormatCodecDensity {
public:
    BmpDensityProperty(double x, double y);

    FormatCodecPropertyInterface* clone() const override;
    // False, and the unit kept, for any unit but per centimetre.
    bool setUnit(int32_t unit) override;
    int32_t getDensityKind() const override;
};

class BmpPropertySetIterator : public FormatCodecPropertySetIterator {};

} // namespace Pixlore

#endif
