/*
 * Describes the alpha channel of a Targa picture as a transparency property that is read and
 * written, with its name and description loaded from the codec's texts.
 */
#include "pixlore/codecs/targa/TargaProperties.h"

#include "pixlore/codecs/CodecText.h"

namespace Pixlore {

TargaTransparency::TargaTransparency() : FormatCodecTransparency(kAlphaChannel)
{
    _flagA = false;
    _flagB = true;
    _accessMode = kReadAndWritten;
    loadCodecString(TargaTextIds::kTransparencyName, _name);
    loadCodecString(TargaTextIds::kTransparencyDescription, _description);
}

FormatCodecPropertyInterface* TargaTransparency::clone() const
{
    return new TargaTransparency(*this);
}

} // namespace Pixlore
