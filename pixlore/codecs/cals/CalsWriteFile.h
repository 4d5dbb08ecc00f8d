#ifndef PIXLORE_CODECS_CALS_CALSWRITEFILE_H
#define PIXLORE_CODECS_CALS_CALSWRITEFILE_H

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/CorrelatedWriteFrame.h"
#include "pixlore/codecs/cals/CalsHeader.h"
#include "pixlore/codecs/cals/CalsProperties.h"
#include "pixlore/codecs/correlation/StreamWriteFile.h"

#include <memory>

namespace Pixlore {

class DataStreamInterface;

// The description of a CALS picture: bilevel, any size, and the header's
// text records, density and orientation.
class CalsWriteFileFrame : public CorrelatedWriteFrame<CalsPropertySetIterator> {
public:
    // correlations, which may be null, are the target's side files for writing.
    explicit CalsWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations = nullptr);

    void setSize(int32_t height, int32_t width) override;
    // Raises "Invalid Color Model" (6) for any kind but bitonal.
    void setColorModelKind(int32_t kind) override;
    // Raise "Invalid Bits Per Pixel" (7) for anything but 1.
    void setBitsPerPixel(int32_t bits) override;
    void setBitsUsedPerPixel(int32_t bits) override;
    // Ignored: bilevel pictures have no palette.
    void setPaletteCount(int32_t count) override;
    void setPalette(const uint8_t* rgb) override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;
    bool setProperty(const FormatCodecPropertyInterface* property) override;
    // The text records become "NONE" and the density 200.
    void clearProperties() override;
    bool isReady() const override;

    const CalsHeader& header() const { return _header; }
    bool compatibility() const { return _compatibility; }

private:
    CalsHeader _header;
    bool _compatibility;
};

// A CALS file, created exclusively when its target is given, or a caller's
// stream. Every write is checked: a failure raises FileIOException "Write
// file error" (5) and a file is removed.
class CalsWriteFile : public StreamWriteFile<CalsWriteFileFrame> {
public:
    explicit CalsWriteFile(ImageFormatCodec* codec, DataStreamInterface* stream = nullptr);
    ~CalsWriteFile() override;

protected:
    // Refused on a caller's stream.
    bool _openTarget(const FileSpecifier& target) override;
    // Sides from 1 up, rows no wider than the coder takes.
    bool _canWriteFrame(const WriteImageFileFrameBase& frame) const override;
    int32_t _writeFrame(WriteImageFileFrameBase& frame, RowIteratorInterface& rows) override;

private:
    void _put(const uint8_t* bytes, size_t count);

    CodecOutputFile _output;
};

} // namespace Pixlore

#endif
