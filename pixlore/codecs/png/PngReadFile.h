#ifndef PIXLORE_CODECS_PNG_PNGREADFILE_H
#define PIXLORE_CODECS_PNG_PNGREADFILE_H

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/png/PngSource.h"

#include <memory>

namespace Pixlore {

class DataStreamInterface;
class FormatCodecPropertySetIterator;

// A PNG file or stream opened for reading: one frame. Opening reads the
// chunks before the image data; a damaged header raises "Corrupt image
// file" (8), a file that cannot be opened leaves the read file invalid.
class PngReadFile : public ReadImageFileBase {
public:
    // correlations, which may be null, are the image's side-file correlations.
    PngReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                std::unique_ptr<FormatCodecPropertySetIterator> correlations);
    // Reads the stream from where it stands; the stream is closed when the
    // read file goes, never deleted.
    PngReadFile(ImageFormatCodec* codec, DataStreamInterface* stream);
    ~PngReadFile() override;

protected:
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    std::shared_ptr<PngSource> _source;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
    DataStreamInterface* _stream; // not owned
};

// The one image of a PNG file.
class PngReadFileFrame0 : public ReadImageFileFrameBase {
public:
    PngReadFileFrame0(std::shared_ptr<PngSource> source, std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    // A PngInterlacedRowIterator for Adam7 files, else a PngRowIterator.
    RowIteratorInterface* getRowIterator() override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    // Density (3), transparency (6), correlation (7) and background (8).
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

private:
    std::shared_ptr<PngSource> _source;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations; // may be null
};

} // namespace Pixlore

#endif
