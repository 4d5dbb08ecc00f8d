#ifndef PIXLORE_CODECS_FLIC_FLICFORMATCODEC_H
#define PIXLORE_CODECS_FLIC_FLICFORMATCODEC_H

#include "pixlore/codecs/base/NativeFormatCodec.h"

namespace Pixlore {

// FLI and FLC animations: the first frame is read as 8-bit colour indexes.
// Nothing is written.
class FlicFormatCodec : public NativeFormatCodec {
public:
    static const char* const kVersionText;

    FlicFormatCodec();

    int32_t getAccessFlags() const override;
    // No property.
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    // Recognised by the FLI or FLC magic number.
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    // 8-bit data, though no write file is made.
    bool canWrite(const DataModel& model, Size size) const override;
    using NativeFormatCodec::openReadFile;
    ReadImageFileInterface* openReadFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    WriteImageFileInterface* createWriteFile() override;
};

class FlicFormatCodecApiVersion : public FormatCodecApiVersionInterface {};

extern const FlicFormatCodecApiVersion flicFormatCodecApiVersion;

} // namespace Pixlore

#endif
