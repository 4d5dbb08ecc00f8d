#ifndef PIXLORE_CODECS_FLIC_FLICREADFILE_H
#define PIXLORE_CODECS_FLIC_FLICREADFILE_H

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/base/SequentialRowIterator.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

#include <memory>
#include <vector>

namespace Pixlore {

class CodecInputFile;

// A FLI or FLC file opened for reading: its first frame is its one frame.
// Valid when the header names at least one frame.
class FlicReadFile : public ReadImageFileBase {
public:
    FlicReadFile(ImageFormatCodec* codec, const FileSpecifier& file);

    int32_t headerFrameCount() const { return _headerFrames; }

protected:
    // Null when the picture is too large to hold.
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    std::shared_ptr<CodecInputFile> _input;
    int32_t _headerFrames;
};

// The first frame of the animation, decoded whole when the frame is made:
// 8-bit colour indexes into a palette of 256 entries.
class FlicReadFileFrame : public ReadImageFileFrameBase {
public:
    // Null when the picture is too large to hold.
    static FlicReadFileFrame* Create(std::shared_ptr<CodecInputFile> input);

    RowIteratorInterface* getRowIterator() override;
    // Always empty.
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

private:
    FlicReadFileFrame(std::shared_ptr<CodecInputFile> input, std::shared_ptr<const std::vector<uint8_t>> pixels);

    std::shared_ptr<CodecInputFile> _input;
    std::shared_ptr<const std::vector<uint8_t>> _pixels;
};

// The rows of a decoded frame; the pixels are shared, so the iterator may
// outlive its frame.
class FlicRowIterator : public SequentialRowIterator {
public:
    FlicRowIterator(std::shared_ptr<const std::vector<uint8_t>> pixels, int32_t height, int32_t width);

protected:
    void _beginRows() override;
    void _decodeRow(uint8_t* row) override;

private:
    std::shared_ptr<const std::vector<uint8_t>> _pixels;
    int32_t _width;
    size_t _at;
};

class FlicPropertySetIterator : public FormatCodecPropertySetIterator {};

} // namespace Pixlore

#endif
