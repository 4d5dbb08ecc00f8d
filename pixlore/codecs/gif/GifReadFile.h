#ifndef PIXLORE_CODECS_GIF_GIFREADFILE_H
#define PIXLORE_CODECS_GIF_GIFREADFILE_H

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/gif/GifDecoder.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

#include <memory>

namespace Pixlore {

class CodecInputFile;

// A GIF file opened for reading: its first image is its one frame. Valid
// while the file is open.
class GifReadFile : public ReadImageFileBase {
public:
    // correlations, which may be null, are the image's side-file correlations.
    GifReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                std::unique_ptr<FormatCodecPropertySetIterator> correlations);

protected:
    // Null when the file holds no image this codec reads.
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    std::shared_ptr<CodecInputFile> _input;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

// The first image of a GIF file: 8-bit colour indexes into the table in
// use, local or global, with the transparent index of a graphic control
// block as a transparency, and the side-file correlations.
class GifReadFileFrame : public ReadImageFileFrameBase {
public:
    GifReadFileFrame(std::shared_ptr<CodecInputFile> input, std::unique_ptr<GifDecoder> decoder,
                     std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    RowIteratorInterface* getRowIterator() override;
    FormatCodecPropertySetIterator* getProperties() override;
    // The transparency's name only.
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    // Transparency (6) and correlation (7).
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

private:
    FormatCodecPropertyInterface* _newTransparency() const;

    std::shared_ptr<CodecInputFile> _input;
    std::unique_ptr<GifDecoder> _decoder;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

} // namespace Pixlore

#endif
