#ifndef PIXLORE_CODECS_TARGA_TARGAPROPERTIES_H
#define PIXLORE_CODECS_TARGA_TARGAPROPERTIES_H

#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecTransparency.h"

#include <cstdint>

namespace Pixlore {

// The Targa codec's texts.
namespace TargaTextIds {
const int32_t kFormatName = 13100;
const int32_t kFormatDescription = 13101;
const int32_t kLibraryVersion = 13102;
const int32_t kExtension = 13103;
const int32_t kTransparencyName = 13104;
const int32_t kTransparencyDescription = 13105;
} // namespace TargaTextIds

// An alpha channel in the pixels: 32-bit true-colour pictures.
class TargaTransparency : public FormatCodecTransparency {
public:
    TargaTransparency();

    FormatCodecPropertyInterface* clone() const override;
};

class TargaPropertySetIterator : public FormatCodecPropertySetIterator {};

} // namespace Pixlore

#endif
