#ifndef PIXLORE_CODECS_PCX_PCXFORMATCODEC_H
#define PIXLORE_CODECS_PCX_PCXFORMATCODEC_H

#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/FileMakingCodec.h"

namespace Pixlore {

class PcxReadFile;
class PcxWriteFile;

// PCX files: 1, 4, 8 and 24-bit pictures are read, 8-bit palette or gray
// and 1-bit bitonal pictures written, every line run-length encoded.
class PcxFormatCodec : public FileMakingCodec<NativeFormatCodec, PcxReadFile, PcxWriteFile> {
public:
    static const char* const kVersionText;

    PcxFormatCodec();

    // Correlation (7) only.
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    // Not recognised without the header's manufacturer, version and
    // encoding; an unsupported variant for a plane layout this codec does
    // not read.
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    // Palette or gray of 8 bits, bitonal of 1, whose lines the header can count.
    bool canWrite(const DataModel& model, Size size) const override;
};

class PcxFormatCodecApiVersion : public FormatCodecApiVersionInterface {};

extern const PcxFormatCodecApiVersion pcxFormatCodecApiVersion;

} // namespace Pixlore

#endif
