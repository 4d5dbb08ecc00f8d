#ifndef PIXLORE_CODECS_PNG_PNGFORMATCODEC_H
#define PIXLORE_CODECS_PNG_PNGFORMATCODEC_H

#include "pixlore/codecs/base/FormatCodecBase.h"
#include "pixlore/codecs/correlation/FileMakingCodec.h"

namespace Pixlore {

class PngReadFile;
class PngWriteFile;

// PNG images through libpng: every colour type and bit depth is read,
// palette, gray, bitonal and RGB images of up to eight bits a sample are
// written, from named files and from streams.
class PngFormatCodec : public StreamingFileCodec<FormatCodecBase, PngReadFile, PngWriteFile> {
public:
    static const char* const kVersionText;

    PngFormatCodec();

    // 0 and 6.
    bool supportsFeature(int32_t feature) const override;
    // Density, transparency, correlation and colour, and the codec's own by name.
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    // libpng's banner.
    void getLibraryVersion(StringBuffer& text) const override;
    // Not recognised without the PNG signature, an unsupported variant for a
    // compression or filter method other than 0, damaged when libpng cannot
    // read the chunks before the image data.
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    bool canWrite(const DataModel& model, Size size) const override;

    // The codec's own properties are numbered 0 to 16.
    bool isCustomPropertyIndex(int32_t index) const;
    bool getCustomPropertyName(int32_t index, StringBuffer& text) const;
};

class PngFormatCodecApiVersion : public FormatCodecApiVersionInterface {};

// The version object of the PNG codec.
extern const PngFormatCodecApiVersion pngFormatCodecApiVersion;

} // namespace Pixlore

#endif
