#ifndef PIXLORE_CODECS_PCX_PCXWRITEFILE_H
#define PIXLORE_CODECS_PCX_PCXWRITEFILE_H

#include "pixlore/codecs/base/CorrelatedWriteFrame.h"
#include "pixlore/codecs/correlation/CorrelatedNativeWriteFile.h"
#include "pixlore/codecs/pcx/PcxProperties.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pixlore {

// The description of the picture a PCX file gets: version 5, one plane of
// 8 bits (palette or gray) or of 1 bit (bitonal), and always the 256-entry
// palette at the end, the gray ramp unless a palette was given.
class PcxWriteFileFrame : public CorrelatedWriteFrame<PcxPropertySetIterator> {
public:
    // correlations, which may be null, are the target's side files for writing.
    explicit PcxWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations = nullptr);

    static bool canWrite(int32_t kind, int32_t dataType, int32_t bitsUsed, int32_t height, int32_t width);

    // Raises "Invalid Bits Per Pixel" (9) unless both are from 1 to 65536.
    void setSize(int32_t height, int32_t width) override;
    // Raises "Invalid Bits Per Pixel" (6) for kinds other than palette,
    // gray and bitonal, (7) for a palette kind of other bits than 8.
    void setColorModelKind(int32_t kind) override;
    // Raises "Invalid Bits Per Pixel" (7) for bits the kind cannot take.
    void setBitsUsedPerPixel(int32_t bits) override;
    // Entries past the count are black.
    void setPalette(const uint8_t* rgb) override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;
    // Takes a PcxDensityProperty's values and keeps copies of usable
    // correlations; refuses anything else.
    bool setProperty(const FormatCodecPropertyInterface* property) override;
    // The resolution goes back to 0.
    void clearProperties() override;
    bool isReady() const override;

    bool isConsistent() const;
    int32_t planeBits() const { return _planeBits; }
    // Bytes of one encoded line: not rounded to an even count.
    size_t bytesPerLine() const;
    // The header as it is written.
    void header(uint8_t bytes[128]) const;

private:
    PcxDensityProperty* _newDensity() const;

    int32_t _planeBits;
    uint16_t _dpiX;
    uint16_t _dpiY;
};

// A new PCX file: created exclusively when its target is given, one frame.
class PcxWriteFile : public CorrelatedNativeWriteFile<PcxWriteFileFrame> {
public:
    explicit PcxWriteFile(ImageFormatCodec* codec);

protected:
    bool _canWriteFrame(const WriteImageFileFrameBase& frame) const override;
    int32_t _writeImage(WriteImageFileFrameBase& frame, RowIteratorInterface& rows, CodecOutputFile& output) override;
    int32_t _sideFileBits(const PcxWriteFileFrame& frame) const override;
};

// Run-length encodes one line: runs of up to 63 equal bytes as 192 + count
// and the byte, single bytes below 192 as themselves. Runs never cross lines.
void encodePcxLine(const uint8_t* line, size_t count, CodecWriteBuffer& out);

} // namespace Pixlore

#endif
