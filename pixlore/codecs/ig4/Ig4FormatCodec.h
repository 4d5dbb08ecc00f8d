#ifndef PIXLORE_CODECS_IG4_IG4FORMATCODEC_H
#define PIXLORE_CODECS_IG4_IG4FORMATCODEC_H

#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/FileMakingCodec.h"

namespace Pixlore {

class Ig4ReadFile;

// IG4 files, read only: one bitonal image in strips of group 4 code, with
// the trailer directory that locates the strips and carries the image's
// placement, resolution, foreground colour and raster edits.
class Ig4FormatCodec : public FileOpeningCodec<ReadOnlyNativeFormatCodec, Ig4ReadFile> {
public:
    static const char* const kVersionText;

    Ig4FormatCodec();

    // Correlation (7), and the codec's own kinds by name (0).
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    // Recognised only with a trailer of the IG4 kind; never 1 or 3.
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
};

class Ig4FormatCodecApiVersion : public FormatCodecApiVersionInterface {};

extern const Ig4FormatCodecApiVersion ig4FormatCodecApiVersion;

} // namespace Pixlore

#endif
