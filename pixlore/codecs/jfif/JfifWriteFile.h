#ifndef PIXLORE_CODECS_JFIF_JFIFWRITEFILE_H
#define PIXLORE_CODECS_JFIF_JFIFWRITEFILE_H

#include "pixlore/codecs/correlation/StreamWriteFile.h"
#include "pixlore/codecs/jfif/JfifProperties.h"

#include <memory>

namespace Pixlore {

class DataStreamInterface;

// A JPEG image being described: gray with 8 bits, or RGB with 32 bits a
// pixel of which 24 or 32 are used. Other settings raise "Invalid bits used
// per pixel" (7); palettes raise "Invalid parameter" (6).
class JfifWriteFileFrame : public WriteImageFileFrameBase {
public:
    enum ColorSpace : int32_t { kUnset = 0, kGray = 1, kRgb = 2 };

    // correlations, which may be null, are the target's side-file correlations.
    explicit JfifWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations);

    // Also drops the properties given so far.
    void setColorModelKind(int32_t kind) override;
    void setBitsPerPixel(int32_t bits) override;
    void setBitsUsedPerPixel(int32_t bits) override;
    void setPaletteCount(int32_t count) override;
    void setPalette(const uint8_t* rgb) override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;
    // Density and compression of any class, the codec's own properties and
    // valid correlations; comments longer than a marker holds are refused.
    bool setProperty(const FormatCodecPropertyInterface* property) override;
    void clearProperties() override;
    // A colour space and both sides.
    bool isReady() const override;

    int32_t colorSpace() const { return _colorSpace; }
    JfifPropertySetIterator& givenProperties() { return *_properties; }

private:
    int32_t _colorSpace;
    std::unique_ptr<JfifPropertySetIterator> _properties;
    std::unique_ptr<FormatCodecPropertySetIterator> _correlations;
};

// Writes one JPEG image to a file or a stream. A file target is replaced
// only once the whole image is written; a stream is closed when the image
// is done. Failures raise: "File Create Error" (5) when the target cannot
// be created, "Write file error" (5) when it cannot be completed, "Corrupt
// image file" (8) for anything libjpeg refuses.
class JfifWriteFile : public StreamWriteFile<JfifWriteFileFrame> {
public:
    explicit JfifWriteFile(ImageFormatCodec* codec);
    // The stream is never deleted.
    JfifWriteFile(ImageFormatCodec* codec, DataStreamInterface* stream);

protected:
    bool _canWriteFrame(const WriteImageFileFrameBase& frame) const override;
    int32_t _writeFrame(WriteImageFileFrameBase& frame, RowIteratorInterface& rows) override;
};

} // namespace Pixlore

#endif
