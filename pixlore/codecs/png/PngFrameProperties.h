#ifndef PIXLORE_CODECS_PNG_PNGFRAMEPROPERTIES_H
#define PIXLORE_CODECS_PNG_PNGFRAMEPROPERTIES_H

#include "pixlore/codecs/png/PngCustomProperties.h"
#include "pixlore/codecs/png/PngStandardProperties.h"

#include <memory>
#include <string>
#include <vector>

namespace Pixlore {

// The properties a PNG file's chunks give its frame, taken once when the
// chunks before the image data have been read, and handed out as clones.
class PngFrameProperties {
public:
    // From the chunks libpng has read so far; gamma only when the file has
    // its own gAMA chunk.
    PngFrameProperties(png_struct_def* png, png_info_def* info, bool hasGammaChunk);

    // Clones, in the order the frame lists them.
    void addTo(FormatCodecPropertySetIterator& list) const;
    // A clone of the property of that standard id, or null.
    FormatCodecPropertyInterface* byId(int32_t id) const;
    // A clone of the first candidate whose name is that name, or null when
    // it has no chunk.
    FormatCodecPropertyInterface* byName(const StringBuffer& name) const;

private:
    std::unique_ptr<PngTransparency> _transparency;
    std::unique_ptr<PngGamma> _gamma;
    std::unique_ptr<PngDensity> _density;
    std::unique_ptr<PngBackground> _background;
    std::unique_ptr<PngSRGB> _srgb;
    std::unique_ptr<PngScale> _scale;
    std::unique_ptr<PngPageOffset> _pageOffset;
    // Listed for gray files with sBIT or a low depth; by name only with sBIT.
    std::unique_ptr<PngGraySignificantBits> _graySignificantBits;
    bool _hasSignificantBits;
    std::unique_ptr<PngHistogram> _histogram;
    std::unique_ptr<PngInterlacing> _interlacing;
    std::vector<std::unique_ptr<PngText>> _texts;
    std::vector<std::string> _keywords; // of each text, as the file has it
};

} // namespace Pixlore

#endif
