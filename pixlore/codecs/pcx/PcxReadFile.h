#ifndef PIXLORE_CODECS_PCX_PCXREADFILE_H
#define PIXLORE_CODECS_PCX_PCXREADFILE_H

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/pcx/PcxHeader.h"
#include "pixlore/codecs/pcx/PcxRowIterator.h"

#include <memory>

namespace Pixlore {

class CodecInputFile;
class FormatCodecPropertySetIterator;

// A PCX file opened for reading: one frame. Valid while the file is open.
class PcxReadFile : public ReadImageFileBase {
public:
    // correlations, which may be null, are the image's side-file correlations.
    PcxReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                std::unique_ptr<FormatCodecPropertySetIterator> correlations);

protected:
    // Null when the header is not one this codec reads.
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    std::shared_ptr<CodecInputFile> _input;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

// The picture of a PCX file: 1 bit bitonal, 4 and 8 bits palette or gray,
// 24 bits RGB. The palette of 8-bit pictures of version 5 is the one at the
// end of the file; every other palette is the header's 16 entries.
class PcxReadFileFrame : public ReadImageFileFrameBase {
public:
    PcxReadFileFrame(std::shared_ptr<CodecInputFile> input, const PcxHeader& header,
                     std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    RowIteratorInterface* getRowIterator() override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    // Density (3) and correlation (7).
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

    bool endPaletteRead() const { return _endPaletteRead; }

private:
    FormatCodecPropertyInterface* _newDensity() const;

    std::shared_ptr<CodecInputFile> _input;
    PcxHeader _header;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
    PcxPixelTables _tables;
    bool _endPaletteRead;
};

} // namespace Pixlore

#endif
