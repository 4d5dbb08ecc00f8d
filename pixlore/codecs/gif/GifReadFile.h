#ifndef PIXLORE_CODECS_GIF_GIFREADFILE_H
#define PIXLORE_CODECS_GIF_GIFREADFILE_H

#include "pixlore/codecs/ReadImageFileBase.h"
#include "pixlore/codecs/gif/GifDecoder.h"

#include <memory>

namespace Pixlore {

class CodecInputFile;

// A GIF file opened for reading: its first image is its one frame. Valid
// while the file is open.
class GifReadFile : public ReadImageFileBase {
public:
    GifReadFile(ImageFormatCodec* codec, const FileSpecifier& file);

protected:
    // Null when the file holds no image this codec reads.
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    std::shared_ptr<CodecInputFile> _input;
};

// The first image of a GIF file: 8-bit colour indexes into the table in
// use, local or global, with the transparent index of a graphic control
// block as a transparency.
class GifReadFileFrame : public ReadImageFileFrameBase {
public:
    GifReadFileFrame(std::shared_ptr<CodecInputFile> input, std::unique_ptr<GifDecoder> decoder);

    RowIteratorInterface* getRowIterator() override;
    FormatCodecPropertySetIterator* getProperties() override;
    // The transparency's name only.
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    // Transparency (6).
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

private:
    FormatCodecPropertyInterface* _newTransparency() const;

    std::shared_ptr<CodecInputFile> _input;
    std::unique_ptr<GifDecoder> _decoder;
};

} // namespace Pixlore

#endif
