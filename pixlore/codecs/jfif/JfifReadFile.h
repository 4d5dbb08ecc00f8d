#ifndef PIXLORE_CODECS_JFIF_JFIFREADFILE_H
#define PIXLORE_CODECS_JFIF_JFIFREADFILE_H

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/jfif/JfifProperties.h"
#include "pixlore/codecs/jfif/JfifSource.h"

#include <memory>

namespace Pixlore {

class DataStreamInterface;

// A JPEG file or stream opened for reading: one frame, read when it is
// opened. The read file itself reads nothing and is always valid.
class JfifReadFile : public ReadImageFileBase {
public:
    // correlations, which may be null, are the image's side-file correlations.
    JfifReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                 std::unique_ptr<FormatCodecPropertySetIterator> correlations);
    // The stream is read where it stands and never deleted.
    JfifReadFile(ImageFormatCodec* codec, DataStreamInterface* stream);

protected:
    // Reads the header: raises "Corrupt image file" (8) when it is damaged.
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    DataStreamInterface* _stream; // not owned
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

// The image of a JPEG file: gray, or RGB for every other colour space
// libjpeg knows. A file that cannot be opened gives a frame of size -1 by
// -1 and colour model 0, which hands out no rows.
class JfifReadFileFrame : public ReadImageFileFrameBase {
public:
    JfifReadFileFrame(const FileSpecifier& file, std::shared_ptr<FormatCodecPropertySetIterator> correlations);
    JfifReadFileFrame(DataStreamInterface* stream);

    // Raises "Invalid parameter" (6) for a frame without an image or of a
    // colour space libjpeg does not know.
    RowIteratorInterface* getRowIterator() override;
    // Rows decoded at a reduced size, far cheaper than whole ones: the
    // largest reduction (8, 4 or 2) whose rows still hold at least width by
    // height pixels, 1 when none does (or no rows are to be had).
    int32_t reductionFor(int32_t width, int32_t height) const;
    // The rows reduced by 1, 2, 4 or 8 (JfifRowIterator); raises as
    // getRowIterator does, and "Invalid parameter" for another reduction.
    RowIteratorInterface* getReducedRowIterator(int32_t reduction);
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    // Density (3) and correlation (7).
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

private:
    void _readHeader();

    std::shared_ptr<JfifSource> _source; // null when the file could not be opened
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations; // may be null
    JfifPropertySetIterator _properties;
};

} // namespace Pixlore

#endif
