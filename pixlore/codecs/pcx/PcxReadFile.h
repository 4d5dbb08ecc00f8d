#ifndef PIXLORE_CODECS_PCX_PCXREADFILE_H
#define PIXLORE_CODECS_PCX_PCXREADFILE_H

#include "pixlore/codecs/base/NativeReadFile.h"
#include "pixlore/codecs/pcx/PcxHeader.h"
#include "pixlore/codecs/pcx/PcxProperties.h"
#include "pixlore/codecs/pcx/PcxRowIterator.h"

#include <memory>

namespace Pixlore {

class CodecInputFile;
class FormatCodecPropertySetIterator;

// A PCX file opened for reading: one frame. Valid while the file is open.
class PcxReadFile : public NativeReadFile {
public:
    using NativeReadFile::NativeReadFile;

protected:
    // Null when the header is not one this codec reads.
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;
};

// The picture of a PCX file: 1 bit bitonal, 4 and 8 bits palette or gray,
// 24 bits RGB. The palette of 8-bit pictures of version 5 is the one at the
// end of the file; every other palette is the header's 16 entries.
class PcxReadFileFrame : public OwnPropertyReadFrame<PcxPropertySetIterator> {
public:
    PcxReadFileFrame(std::shared_ptr<CodecInputFile> input, const PcxHeader& header,
                     std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    RowIteratorInterface* getRowIterator() override;

    bool endPaletteRead() const { return _endPaletteRead; }

protected:
    // The density (3).
    FormatCodecPropertyInterface* _newOwnProperty() const override;

private:
    std::shared_ptr<CodecInputFile> _input;
    PcxHeader _header;
    PcxPixelTables _tables;
    bool _endPaletteRead;
};

} // namespace Pixlore

#endif
