#ifndef PIXLORE_CODECS_BMP_BMPWRITEFILE_H
#define PIXLORE_CODECS_BMP_BMPWRITEFILE_H

#include "pixlore/codecs/base/CorrelatedWriteFrame.h"
#include "pixlore/codecs/correlation/CorrelatedNativeWriteFile.h"
#include "pixlore/codecs/bmp/BmpProperties.h"

#include <cstdint>
#include <memory>

namespace Pixlore {

// The description of the picture a BMP file gets: uncompressed, rows bottom
// row first, the 40-byte information header. RGB is written with 24 bits
// per pixel; gray pictures get 2 to the power of the bit count evenly spaced
// gray entries, bitonal ones the palette (white, black).
class BmpWriteFileFrame : public CorrelatedWriteFrame<BmpPropertySetIterator> {
public:
    // correlations, which may be null, are the target's side files for writing.
    explicit BmpWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations = nullptr);

    // Whether an image of that colour model kind, data type, bits used and
    // size can be written, its file size within the 32-bit size field.
    static bool canWrite(int32_t kind, int32_t dataType, int32_t bitsUsed, int32_t height, int32_t width);

    // Raises "Invalid Bits Per Pixel" (7) for a gray kind of another bit count.
    void setColorModelKind(int32_t kind) override;
    // Raises "Invalid Bits Per Pixel" (7) for bits the kind cannot take.
    void setBitsUsedPerPixel(int32_t bits) override;
    // Also sets the colours used.
    void setPalette(const uint8_t* rgb) override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;
    // Takes a BmpDensityProperty's resolution and keeps copies of usable
    // correlations; refuses anything else.
    bool setProperty(const FormatCodecPropertyInterface* property) override;
    // The resolution goes back to 0; kept correlations stay.
    void clearProperties() override;
    bool isReady() const override;

    int32_t bitCount() const { return _bitCount; }
    // Whether the description makes a BMP file.
    bool isConsistent() const;
    int32_t xResolution() const { return _xResolution; }
    int32_t yResolution() const { return _yResolution; }
    int32_t colorsUsed() const { return _colorsUsed; }

private:
    void _makeGrayPalette();
    BmpDensityProperty* _newDensity() const;

    int32_t _bitCount;
    int32_t _xResolution; // pixels per metre
    int32_t _yResolution;
    int32_t _colorsUsed;
};

// A new BMP file: created exclusively when its target is given, one frame.
class BmpWriteFile : public CorrelatedNativeWriteFile<BmpWriteFileFrame> {
public:
    explicit BmpWriteFile(ImageFormatCodec* codec);

    // Null while no file is open.
    WriteImageFileFrameInterface* createFrame() override;

protected:
    bool _canWriteFrame(const WriteImageFileFrameBase& frame) const override;
    // Answers 1.
    int32_t _writeImage(WriteImageFileFrameBase& frame, RowIteratorInterface& rows, CodecOutputFile& output) override;
    // 24 for RGB, else the bit count.
    int32_t _sideFileBits(const BmpWriteFileFrame& frame) const override;
};

} // namespace Pixlore

#endif
