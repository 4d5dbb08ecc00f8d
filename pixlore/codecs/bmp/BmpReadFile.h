#ifndef PIXLORE_CODECS_BMP_BMPREADFILE_H
#define PIXLORE_CODECS_BMP_BMPREADFILE_H

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/bmp/BmpHeader.h"
#include "pixlore/codecs/bmp/BmpRowIterator.h"

#include <memory>

namespace Pixlore {

class CodecInputFile;
class FormatCodecPropertySetIterator;

// A BMP file opened for reading: one frame. Valid while the file is open.
class BmpReadFile : public ReadImageFileBase {
public:
    // correlations, which may be null, are the image's side-file correlations.
    BmpReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                std::unique_ptr<FormatCodecPropertySetIterator> correlations);

protected:
    // Null when the headers do not describe a picture this codec reads.
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    // Shared with frames and iterators, so none of them outlives the file it reads.
    std::shared_ptr<CodecInputFile> _input;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

// The picture of a BMP file: 1-bit frames are bitonal, 4- and 8-bit frames
// palette or gray (a palette of (i, i, i) entries), deeper ones RGB.
class BmpReadFileFrame : public ReadImageFileFrameBase {
public:
    BmpReadFileFrame(std::shared_ptr<CodecInputFile> input, const BmpHeader& header,
                     std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    // Row by row (0) and 2.
    bool supportsReadMode(int32_t mode) const override;
    RowIteratorInterface* getRowIterator() override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    // Density (3) and correlation (7).
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

    // Resolution in pixels per metre, -1 when the file gives none.
    double densityX() const { return _densityX; }
    double densityY() const { return _densityY; }

private:
    FormatCodecPropertyInterface* _newDensity() const;

    std::shared_ptr<CodecInputFile> _input;
    BmpHeader _header;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations; // may be null
    BmpPixelTables _tables;
    double _densityX;
    double _densityY;
};

} // namespace Pixlore

#endif
