#ifndef PIXLORE_CODECS_CALS_CALSFORMATCODEC_H
#define PIXLORE_CODECS_CALS_CALSFORMATCODEC_H

#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/FileMakingCodec.h"

namespace Pixlore {

class CalsReadFile;
class CalsWriteFile;

// CALS type 1 raster files: a 2048-byte text header and one bilevel
// picture in group 4 code, read and written, from files or streams.
class CalsFormatCodec : public StreamingFileCodec<NativeFormatCodec, CalsReadFile, CalsWriteFile> {
public:
    static const char* const kVersionText;

    CalsFormatCodec();

    // Features 0 and 6 (streams).
    bool supportsFeature(int32_t feature) const override;
    // Density (3), correlation (7) and the header's keys (0).
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    // The first two records' keys and a raster type of 1.
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    // Bilevel pictures of a width the coder takes.
    bool canWrite(const DataModel& model, Size size) const override;
};

class CalsFormatCodecApiVersion : public FormatCodecApiVersionInterface {};

extern const CalsFormatCodecApiVersion calsFormatCodecApiVersion;

} // namespace Pixlore

#endif
