#ifndef PIXLORE_CODECS_BMP_BMPREADFILE_H
#define PIXLORE_CODECS_BMP_BMPREADFILE_H

#include "pixlore/codecs/base/NativeReadFile.h"
#include "pixlore/codecs/bmp/BmpHeader.h"
#include "pixlore/codecs/bmp/BmpProperties.h"
#include "pixlore/codecs/bmp/BmpRowIterator.h"

#include <memory>

namespace Pixlore {

class CodecInputFile;
class FormatCodecPropertySetIterator;

// A BMP file opened for reading: one frame. Valid while the file is open.
class BmpReadFile : public NativeReadFile {
public:
    using NativeReadFile::NativeReadFile;

protected:
    // Null when the headers do not describe a picture this codec reads.
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;
};

// The picture of a BMP file: 1-bit frames are bitonal, 4- and 8-bit frames
// palette or gray (a palette of (i, i, i) entries), deeper ones RGB.
class BmpReadFileFrame : public OwnPropertyReadFrame<BmpPropertySetIterator> {
public:
    BmpReadFileFrame(std::shared_ptr<CodecInputFile> input, const BmpHeader& header,
                     std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    // Row by row (0) and 2.
    bool supportsReadMode(int32_t mode) const override;
    RowIteratorInterface* getRowIterator() override;

    // Resolution in pixels per metre, -1 when the file gives none.
    double densityX() const { return _densityX; }
    double densityY() const { return _densityY; }

protected:
    // The density (3).
    FormatCodecPropertyInterface* _newOwnProperty() const override;

private:
    std::shared_ptr<CodecInputFile> _input;
    BmpHeader _header;
    BmpPixelTables _tables;
    double _densityX;
    double _densityY;
};

} // namespace Pixlore

#endif
