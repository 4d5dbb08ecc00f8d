#ifndef PIXLORE_CODECS_GIF_GIFFORMATCODEC_H
#define PIXLORE_CODECS_GIF_GIFFORMATCODEC_H

#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/FileMakingCodec.h"

namespace Pixlore {

class GifReadFile;

// GIF files, versions 87a and 89a: the first image is read as 8-bit colour
// indexes. Nothing is written.
class GifFormatCodec : public FileOpeningCodec<ReadOnlyNativeFormatCodec, GifReadFile> {
public:
    static const char* const kVersionText;

    GifFormatCodec();

    // Correlation (7) only.
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    // Recognised by the six bytes of either signature.
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
};

class GifFormatCodecApiVersion : public FormatCodecApiVersionInterface {};

extern const GifFormatCodecApiVersion gifFormatCodecApiVersion;

} // namespace Pixlore

#endif
