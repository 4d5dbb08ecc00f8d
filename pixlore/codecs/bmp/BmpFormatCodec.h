#ifndef PIXLORE_CODECS_BMP_BMPFORMATCODEC_H
#define PIXLORE_CODECS_BMP_BMPFORMATCODEC_H

#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/FileMakingCodec.h"

namespace Pixlore {

class BmpReadFile;
class BmpWriteFile;

// Windows bitmap files: uncompressed pictures of 1, 4, 8, 16, 24 and 32 bits
// per pixel and the two run-length encodings are read, with the core header
// and every information header; uncompressed 1, 2, 4, 8 and 24-bit pictures
// are written with the 40-byte information header.
class BmpFormatCodec : public FileMakingCodec<NativeFormatCodec, BmpReadFile, BmpWriteFile> {
public:
    static const char* const kVersionText;

    BmpFormatCodec();

    // Density (3) and correlation (7).
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    // Not recognised without "BM" or with headers cut short; an unsupported
    // variant for a header, compression or bit count this codec does not
    // read; damaged when the size is impossible or the rows do not fit.
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    // RGB of 24 or 32 bits used, palette or gray of 2, 4 or 8, bitonal of 1,
    // whose file size fits the file's 32-bit size field.
    bool canWrite(const DataModel& model, Size size) const override;
};

class BmpFormatCodecApiVersion : public FormatCodecApiVersionInterface {};

// The version object of the BMP codec.
extern const BmpFormatCodecApiVersion bmpFormatCodecApiVersion;

} // namespace Pixlore

#endif
