#ifndef PIXLORE_CODECS_TARGA_TARGAFORMATCODEC_H
#define PIXLORE_CODECS_TARGA_TARGAFORMATCODEC_H

#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/FileMakingCodec.h"

namespace Pixlore {

class TargaReadFile;
class TargaWriteFile;

// Targa files: colour-mapped, true-colour and gray pictures of 8, 15, 16, 24
// and 32 bits, raw or run-length encoded, in any corner orientation, are
// read; 8, 24 and 32-bit pictures are written. Targa files carry no leading
// signature, so the codec is asked only after every other one.
class TargaFormatCodec : public FileMakingCodec<NativeFormatCodec, TargaReadFile, TargaWriteFile> {
public:
    static const char* const kVersionText;

    TargaFormatCodec();

    bool isFallbackFormat() const override;
    // Correlation (7) only.
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    // A file that ends with the version 2 footer is trusted; any other must
    // have a plausible header. Never damaged (3).
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    // Sides from 1 to 65534; RGB of 24 or 32 bits used, palette or gray of 8.
    bool canWrite(const DataModel& model, Size size) const override;
};

class TargaFormatCodecApiVersion : public FormatCodecApiVersionInterface {};

extern const TargaFormatCodecApiVersion targaFormatCodecApiVersion;

} // namespace Pixlore

#endif
