#ifndef PIXLORE_CODECS_JFIF_JFIFFORMATCODEC_H
#define PIXLORE_CODECS_JFIF_JFIFFORMATCODEC_H

#include "pixlore/codecs/base/FormatCodecBase.h"
#include "pixlore/codecs/correlation/FileMakingCodec.h"

namespace Pixlore {

class JfifReadFile;
class JfifWriteFile;

// JPEG/JFIF images through libjpeg: gray, RGB (YCbCr) and CMYK (YCCK) files
// are read, gray and RGB images written, from named files and from streams.
class JfifFormatCodec : public StreamingFileCodec<FormatCodecBase, JfifReadFile, JfifWriteFile> {
public:
    static const char* const kVersionText;

    JfifFormatCodec();

    // 1 and 6.
    bool supportsFeature(int32_t feature) const override;
    // Only the comment, by name.
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    // Not recognised without FF D8 FF at the start, an unsupported variant
    // when arithmetic coded, damaged when libjpeg cannot read the header.
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    bool canWrite(const DataModel& model, Size size) const override;

    // 0 the comment, 1 the progressive output.
    bool getCustomPropertyName(int32_t index, StringBuffer& text) const;
};

class JfifFormatCodecApiVersion : public FormatCodecApiVersionInterface {};

// The version object of the JPEG/JFIF codec.
extern const JfifFormatCodecApiVersion jfifFormatCodecApiVersion;

} // namespace Pixlore

#endif
