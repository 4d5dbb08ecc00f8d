#ifndef PIXLORE_CODECS_TARGA_TARGAWRITEFILE_H
#define PIXLORE_CODECS_TARGA_TARGAWRITEFILE_H

#include "pixlore/codecs/base/CorrelatedWriteFrame.h"
#include "pixlore/codecs/correlation/CorrelatedNativeWriteFile.h"
#include "pixlore/codecs/targa/TargaHeader.h"
#include "pixlore/codecs/targa/TargaProperties.h"

#include <cstdint>
#include <memory>

namespace Pixlore {

// The header of the Targa file being written and its colour map: always
// uncompressed with the origin at the bottom left.
class TargaHeaderWriter {
public:
    TargaHeaderWriter();

    // Each side is taken only from 1 to 65534.
    void setSize(int32_t height, int32_t width);
    void setColorMapped();
    void setGray();
    void setTrueColor();
    // Eight alpha bits, 32-bit pixels or colour map entries.
    void setAlpha(bool alpha);
    // 256 red, green, blue triples; makes the picture colour-mapped.
    void setColorMap(const uint8_t* rgb);

    const uint8_t* bytes() const { return _bytes; }
    int32_t imageType() const { return _bytes[2]; }
    int32_t width() const;
    int32_t height() const;
    int32_t depth() const { return _bytes[16]; }
    bool alpha() const { return _alpha; }
    // The colour map as written: 256 entries of 3 or 4 bytes; none when not colour-mapped.
    size_t colorMapBytes() const;
    const uint8_t* colorMap() const { return _colorMap; }

private:
    uint8_t _bytes[TargaHeader::kBytes];
    uint8_t _colorMap[4 * TargaHeader::kMaxColorMapEntries];
    uint8_t _rgb[3 * TargaHeader::kMaxColorMapEntries];
    bool _alpha;
};

// The description of the picture a Targa file gets: true colour of 24 or
// 32 bits (32 only with a transparency property), 8-bit gray, or 8-bit
// colour-mapped with 256 entries, closed by the version 2 footer.
class TargaWriteFileFrame : public CorrelatedWriteFrame<TargaPropertySetIterator> {
public:
    // correlations, which may be null, are the target's side files for writing.
    explicit TargaWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations = nullptr);

    void setSize(int32_t height, int32_t width) override;
    // Raises "Invalid Color Model" (6) for kinds other than RGB, palette and gray.
    void setColorModelKind(int32_t kind) override;
    // Raise "Invalid Bits Per Pixel" (7) for bits the kind cannot take.
    void setBitsPerPixel(int32_t bits) override;
    void setBitsUsedPerPixel(int32_t bits) override;
    // The 256 staged entries go to the header; those past the count are black.
    void setPalette(const uint8_t* rgb) override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    // Transparency (6) while 32 bits are used.
    FormatCodecPropertyInterface* getProperty(int32_t id) override;
    // An alpha-channel transparency while 32 bits are used switches the
    // pixels to 32 bits; usable correlations are kept.
    bool setProperty(const FormatCodecPropertyInterface* property) override;
    void clearProperties() override;
    bool isReady() const override;

    const TargaHeaderWriter& header() const { return _header; }

private:
    bool _alphaWanted;
    TargaHeaderWriter _header;
};

// A new Targa file: created exclusively when its target is given, one frame.
class TargaWriteFile : public CorrelatedNativeWriteFile<TargaWriteFileFrame> {
public:
    explicit TargaWriteFile(ImageFormatCodec* codec);

protected:
    // Refuses a header without image type or a side of 0 or 65535.
    bool _canWriteFrame(const WriteImageFileFrameBase& frame) const override;
    int32_t _writeImage(WriteImageFileFrameBase& frame, RowIteratorInterface& rows, CodecOutputFile& output) override;
    // 8 whatever the picture's depth.
    int32_t _sideFileBits(const TargaWriteFileFrame& frame) const override;
};

} // namespace Pixlore

#endif
