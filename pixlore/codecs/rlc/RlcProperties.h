#ifndef PIXLORE_CODECS_RLC_RLCPROPERTIES_H
#define PIXLORE_CODECS_RLC_RLCPROPERTIES_H

#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"
#include "pixlore/codecs/properties/FormatCodecValueProperty.h"
#include "pixlore/codecs/rastertrailer/RasterEdits.h"
#include "pixlore/codecs/rastertrailer/RasterTrailer.h"

#include <cstdint>
#include <string>

namespace Pixlore {

// The RLC codec's texts.
namespace RlcTextIds {
const int32_t kFormatName = 12100;
const int32_t kFormatDescription = 12101;
const int32_t kLibraryVersion = 12102;
const int32_t kExtension = 12103;
const int32_t kCorrelationName = 12104;
const int32_t kReferenceName = 12106;
const int32_t kForegroundName = 12108;
const int32_t kDensityName = 12122;
} // namespace RlcTextIds

// Where the image lies: the placement turned by quarter turns and degrees,
// the origin moved to the corner the turn brings first.
class RlcCorrelation : public FormatCodecCorrelation {
public:
    RlcCorrelation(const RasterPlacement& placement, int32_t columns, int32_t rows);

    FormatCodecPropertyInterface* clone() const override;
};

class RlcDensity : public FormatCodecDensity {
public:
    explicit RlcDensity(double resolution);

    FormatCodecPropertyInterface* clone() const override;
    int32_t getDensityKind() const override;
};

class RlcForegroundColor : public FormatCodecColorProperty, public RlcProperty {
public:
    explicit RlcForegroundColor(int16_t field);

    FormatCodecPropertyInterface* clone() const override;
};

// The path of the file that a reference block names.
class RlcImageReference : public FormatCodecStringProperty, public RlcProperty {
public:
    explicit RlcImageReference(const StringBuffer& path);

    FormatCodecPropertyInterface* clone() const override;
};

class RlcPropertySetIterator : public FormatCodecPropertySetIterator {};

// The 200-byte reference header block (type 4): a placement and a path.
struct RlcReferenceBlock {
    static constexpr int32_t kBytes = 200;
    static constexpr int32_t kPathBytes = 144;

    RasterPlacement placement;
    int16_t foreground = 0;
    // The path's bytes up to its terminating zero; terminated is false
    // when all 144 bytes are taken.
    std::string path;
    bool terminated = false;

    // False when the block lies outside the file or cannot be read whole.
    bool read(const CodecInputFile& file, int64_t offset);
};

} // namespace Pixlore

#endif
