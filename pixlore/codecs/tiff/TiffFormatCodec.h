#ifndef PIXLORE_CODECS_TIFF_TIFFFORMATCODEC_H
#define PIXLORE_CODECS_TIFF_TIFFFORMATCODEC_H

#include "pixlore/codecs/base/FormatCodecBase.h"

namespace Pixlore {

// Tagged Image File Format: every supported directory of a file is a
// frame, read from files or seekable streams; files are written with one
// directory per frame. Mode 0 refuses LZW directories, mode 1 reads them,
// mode 2 also offers LZW when writing.
class TiffFormatCodec : public FormatCodecBase, public ImageFormatCodecStreamingInterface {
public:
    // Switches libtiff's messages off, process-wide.
    explicit TiffFormatCodec(int32_t mode);

    void getApiVersion(int32_t& major, int32_t& minor) const override;
    bool supportsFeature(int32_t feature) const override;
    bool supportsProperty(int32_t propertyId, const StringBuffer* name) const override;
    int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    bool canWrite(const DataModel& model, Size size) const override;
    using FormatCodecBase::openReadFile;
    ReadImageFileInterface* openReadFile(const FileSpecifier& file, SideFileResolver* resolver) override;
    WriteImageFileInterface* createWriteFile() override;
    ReadImageFileInterface* reopenReadFile(const ReadImageFileInterface& other) override;

    ReadImageFileInterface* openReadStream(DataStreamInterface* stream) override;
    WriteImageFileInterface* createWriteStream(DataStreamInterface* stream) override;

    // The name text of a property kind from 0 to 16.
    bool getPropertyName(int32_t kind, StringBuffer& text) const;
    // 2 when LZW is also offered for writing, 1 when it is read, else 0.
    int32_t getMode() const;
    bool lzwAllowed() const { return _lzwAllowed; }

private:
    bool _lzwAllowed;
    bool _mode2;
};

class TiffFormatCodecApiVersion : public FormatCodecApiVersionInterface {};

} // namespace Pixlore

#endif
