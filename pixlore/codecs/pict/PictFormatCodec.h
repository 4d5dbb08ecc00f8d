#ifndef PIXLORE_CODECS_PICT_PICTFORMATCODEC_H
#define PIXLORE_CODECS_PICT_PICTFORMATCODEC_H

#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/FileMakingCodec.h"

namespace Pixlore {

class PictReadFile;

// Macintosh pictures, versions 1 and 2: the pixel maps they draw are read as
// 8-bit colour indexes (one indexed map) or RGB. Vector drawing, text and
// patterns are stepped over. Nothing is written.
class PictFormatCodec : public FileOpeningCodec<NativeFormatCodec, PictReadFile> {
public:
    static const char* const kVersionText;

    PictFormatCodec();

    int32_t getAccessFlags() const override;
    // Correlation (7) only.
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    // Recognised by the picture frame and the version opcode; a picture
    // without a pixel map this codec draws is an unsupported variant.
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    bool canWrite(const DataModel& model, Size size) const override;
    WriteImageFileInterface* createWriteFile() override;
};

class PictFormatCodecApiVersion : public FormatCodecApiVersionInterface {};

extern const PictFormatCodecApiVersion pictFormatCodecApiVersion;

} // namespace Pixlore

#endif
