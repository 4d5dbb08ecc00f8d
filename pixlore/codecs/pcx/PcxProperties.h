#ifndef PIXLORE_CODECS_PCX_PCXPROPERTIES_H
#define PIXLORE_CODECS_PCX_PCXPROPERTIES_H

#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"

#include <cstdint>

namespace Pixlore {

// The PCX codec's texts.
namespace PcxTextIds {
const int32_t kExtension = 8100;
const int32_t kFormatName = 8101;
const int32_t kFormatDescription = 8102;
const int32_t kDensityName = 8103;
const int32_t kDensityDescription = 8104;
} // namespace PcxTextIds

// The resolution of a PCX file in dots per inch, whole numbers that the
// header's two 16-bit fields hold.
class PcxDensityProperty : public FormatCodecDensity {
public:
    PcxDensityProperty(uint16_t x, uint16_t y);

    FormatCodecPropertyInterface* clone() const override;
    // False, keeping the old values, unless both are whole numbers from 0
    // to 65535.
    bool setResolution(double x, double y) override;
    // True for per inch only; nothing is stored.
    bool setUnit(int32_t unit) override;
    int32_t getDensityKind() const override;

    uint16_t fieldX() const { return _fieldX; }
    uint16_t fieldY() const { return _fieldY; }

private:
    uint16_t _fieldX;
    uint16_t _fieldY;
};

class PcxPropertySetIterator : public FormatCodecPropertySetIterator {};

} // namespace Pixlore

#endif
