#ifndef PIXLORE_CODECS_GIF_GIFREADFILE_H
#define PIXLORE_CODECS_GIF_GIFREADFILE_H

#include "pixlore/codecs/base/NativeReadFile.h"
#include "pixlore/codecs/gif/GifDecoder.h"
#include "pixlore/codecs/gif/GifProperties.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

#include <memory>

namespace Pixlore {

class CodecInputFile;

// A GIF file opened for reading: its first image is its one frame. Valid
// while the file is open.
class GifReadFile : public NativeReadFile {
public:
    using NativeReadFile::NativeReadFile;

protected:
    // Null when the file holds no image this codec reads.
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;
};

// The first image of a GIF file: 8-bit colour indexes into the table in
// use, local or global, with the transparent index of a graphic control
// block as a transparency, and the side-file correlations.
class GifReadFileFrame : public OwnPropertyReadFrame<GifPropertySetIterator> {
public:
    GifReadFileFrame(std::shared_ptr<CodecInputFile> input, std::unique_ptr<GifDecoder> decoder,
                     std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    RowIteratorInterface* getRowIterator() override;

protected:
    // The transparency (6), by the graphic control block's index.
    FormatCodecPropertyInterface* _newOwnProperty() const override;

private:
    std::shared_ptr<CodecInputFile> _input;
    std::unique_ptr<GifDecoder> _decoder;
};

} // namespace Pixlore

#endif
