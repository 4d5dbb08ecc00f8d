#ifndef PIXLORE_CODECS_JFIF_JFIFSOURCE_H
#define PIXLORE_CODECS_JFIF_JFIFSOURCE_H

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/jfif/JfifDecoder.h"

#include <memory>

namespace Pixlore {

class DataStreamInterface;

// The image a frame and its row iterators share: the open file or the
// stream, and the decoder that read the header, which the first row
// iterator takes over. Later ones read the image again from its start:
// the file from its first byte, the stream after a rewind.
class JfifSource {
public:
    // Reads the header; raises "Corrupt image file" (8) when it is damaged.
    explicit JfifSource(std::shared_ptr<CodecInputFile> file);
    explicit JfifSource(DataStreamInterface* stream);
    JfifSource(const JfifSource&) = delete;
    JfifSource& operator=(const JfifSource&) = delete;

    // The decoder that read the header, until it is taken.
    const JfifDecoder* headerDecoder() const { return _headerDecoder.get(); }
    int32_t height() const { return _height; }
    int32_t width() const { return _width; }
    JfifPixels pixels() const { return _pixels; }
    // A decoder that has read the header of the same image.
    std::unique_ptr<JfifDecoder> takeDecoder();

private:
    void _readHeader();

    std::shared_ptr<CodecInputFile> _file;
    DataStreamInterface* _stream; // not owned
    std::unique_ptr<JfifDecoder> _headerDecoder;
    int32_t _height;
    int32_t _width;
    JfifPixels _pixels;
};

} // namespace Pixlore

#endif
