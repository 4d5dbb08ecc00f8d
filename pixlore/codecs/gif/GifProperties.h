#ifndef PIXLORE_CODECS_GIF_GIFPROPERTIES_H
#define PIXLORE_CODECS_GIF_GIFPROPERTIES_H

#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecTransparency.h"

#include <cstdint>

namespace Pixlore {

// The GIF codec's texts.
namespace GifTextIds {
const int32_t kFormatName = 5100;
const int32_t kFormatDescription = 5101;
const int32_t kLibraryVersion = 5102;
const int32_t kExtension = 5103;
const int32_t kTransparencyName = 5104;
const int32_t kTransparencyDescription = 5105;
} // namespace GifTextIds

// The colour index a graphic control block marks transparent, as a table
// of 256 opacities, 0 at that index.
class GifTransparency : public FormatCodecTransparency {
public:
    explicit GifTransparency(int32_t transparentIndex);

    FormatCodecPropertyInterface* clone() const override;
};

class GifPropertySetIterator : public FormatCodecPropertySetIterator {};

} // namespace Pixlore

#endif
