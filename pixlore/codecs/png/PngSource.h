#ifndef PIXLORE_CODECS_PNG_PNGSOURCE_H
#define PIXLORE_CODECS_PNG_PNGSOURCE_H

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/png/PngFrameProperties.h"
#include "pixlore/codecs/png/PngReader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixlore {

class DataStreamInterface;

// The image a read file, its frame and their row iterators share: the open
// file or the stream, what the chunks before the image data say, and the
// reader that read them, which the first pass over the rows takes over. Later passes read the image again from its
// start, so every pass delivers the whole image.
class PngSource {
public:
    // Reads the header; raises "Corrupt image file" (8) when it is damaged.
    explicit PngSource(std::shared_ptr<CodecInputFile> file);
    explicit PngSource(DataStreamInterface* stream);
    PngSource(const PngSource&) = delete;
    PngSource& operator=(const PngSource&) = delete;

    const PngHeader& header() const { return _header; }
    // Red, green and blue of each palette entry; empty without a palette.
    const std::vector<uint8_t>& palette() const { return _palette; }
    const PngFrameProperties& properties() const { return *_properties; }
    // A reader standing at the image data of the same image.
    std::unique_ptr<PngReader> takeReader();

private:
    void _readHeader();

    std::shared_ptr<CodecInputFile> _file;
    DataStreamInterface* _stream; // not owned
    std::unique_ptr<PngReader> _headerReader;
    bool _taken;
    PngHeader _header;
    std::vector<uint8_t> _palette;
    std::unique_ptr<PngFrameProperties> _properties;
};

} // namespace Pixlore

#endif
