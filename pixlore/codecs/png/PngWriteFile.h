#ifndef PIXLORE_CODECS_PNG_PNGWRITEFILE_H
#define PIXLORE_CODECS_PNG_PNGWRITEFILE_H

#include "pixlore/codecs/correlation/StreamWriteFile.h"
#include "pixlore/codecs/png/PngPropertySupport.h"

#include <memory>

namespace Pixlore {

class DataStreamInterface;

// A PNG image being described: the colour type follows the colour model
// and the bits used (RGB with 24 bits used is RGB, otherwise RGB with
// alpha; palette; gray and bitonal are gray), the bit depth is the bits
// used up to 8, and the properties given are written in the order given.
class PngWriteFileFrame : public WriteImageFileFrameBase {
public:
    // correlations, which may be null, are the target's side-file correlations.
    explicit PngWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations);

    // Both also drop the properties given so far when the model changes.
    void setColorModelKind(int32_t kind) override;
    void setBitsUsedPerPixel(int32_t bits) override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;
    bool setProperty(const FormatCodecPropertyInterface* property) override;
    void clearProperties() override;
    // A colour type, the bits per pixel and both sides.
    bool isReady() const override;

    // The PNG colour type, -1 until the colour model settles it.
    int32_t colorType() const { return _colorType; }
    PngPropertySetIterator& givenProperties() { return *_properties; }

private:
    void _settleColorType();

    int32_t _colorType;
    std::unique_ptr<PngPropertySetIterator> _properties;
    std::unique_ptr<FormatCodecPropertySetIterator> _correlations;
};

// Writes one PNG image to a file or a stream. A file target is replaced
// only once the whole image is written; a stream is written as the image is
// encoded and closed when it is done. Failures raise: "File Create Error" (5)
// when the target cannot be created, "Write file error" (5) when it cannot
// be completed, "Corrupt image file" (8) for anything libpng refuses.
class PngWriteFile : public StreamWriteFile<PngWriteFileFrame> {
public:
    explicit PngWriteFile(ImageFormatCodec* codec);
    // The stream is never deleted.
    PngWriteFile(ImageFormatCodec* codec, DataStreamInterface* stream);

protected:
    bool _canWriteFrame(const WriteImageFileFrameBase& frame) const override;
    int32_t _writeFrame(WriteImageFileFrameBase& frame, RowIteratorInterface& rows) override;
};

} // namespace Pixlore

#endif
