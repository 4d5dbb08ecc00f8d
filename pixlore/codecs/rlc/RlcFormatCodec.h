#ifndef PIXLORE_CODECS_RLC_RLCFORMATCODEC_H
#define PIXLORE_CODECS_RLC_RLCFORMATCODEC_H

#include "pixlore/codecs/base/NativeFormatCodec.h"

namespace Pixlore {

// RLC files, read only: bitonal images as runs of set pixels per row, with
// an optional trailer whose directory gives a frame for each header block
// and for each other RLC file a reference block names (at most 20).
class RlcFormatCodec : public ReadOnlyNativeFormatCodec {
public:
    static const char* const kVersionText;

    RlcFormatCodec();

    bool reservedFlagA() const override;
    // Features 0 and 4.
    bool supportsFeature(int32_t feature) const override;
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    // A trailer of the RLC kind, or run data that keeps every rule; never 1 or 3.
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    using NativeFormatCodec::openReadFile;
    ReadImageFileInterface* openReadFile(const FileSpecifier& file, SideFileResolver* resolver) override;
};

class RlcFormatCodecApiVersion : public FormatCodecApiVersionInterface {};

extern const RlcFormatCodecApiVersion rlcFormatCodecApiVersion;

} // namespace Pixlore

#endif
