#ifndef PIXLORE_CODECS_PICT_PICTREADFILE_H
#define PIXLORE_CODECS_PICT_PICTREADFILE_H

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/base/SequentialRowIterator.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

#include <memory>

namespace Pixlore {

class PictInterpreter;

// A PICT file opened for reading: one frame. The file is opened again by
// each frame, so the read file holds none; it is valid when the file could
// be opened.
class PictReadFile : public ReadImageFileBase {
public:
    // correlations, which may be null, are the image's side-file correlations.
    PictReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                 std::unique_ptr<FormatCodecPropertySetIterator> correlations);

protected:
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

// The picture, analysed when the frame is made: colour indexes when it draws
// one indexed pixel map copied as it is, RGB otherwise. A picture this codec
// cannot draw is an empty frame (0 x 0).
class PictReadFileFrame : public ReadImageFileFrameBase {
public:
    PictReadFileFrame(const FileSpecifier& file, std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    RowIteratorInterface* getRowIterator() override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    // Correlation (7).
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

private:
    std::shared_ptr<PictInterpreter> _interpreter;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

// The rows of the picture; the first row renders it, once for every
// iterator of the frame. The interpreter is shared, so the iterator may
// outlive its frame.
class PictRowIterator : public SequentialRowIterator {
public:
    explicit PictRowIterator(std::shared_ptr<PictInterpreter> interpreter);

protected:
    void _beginRows() override;
    // Planes that cannot be allocated raise "Corrupt image file".
    void _decodeRow(uint8_t* row) override;

private:
    std::shared_ptr<PictInterpreter> _interpreter;
    int32_t _row;
};

class PictPropertySetIterator : public FormatCodecPropertySetIterator {};

} // namespace Pixlore

#endif
