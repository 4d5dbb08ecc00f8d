#ifndef PIXLORE_CODECS_GIF_GIFROWITERATOR_H
#define PIXLORE_CODECS_GIF_GIFROWITERATOR_H

#include "pixlore/codecs/base/SequentialRowIterator.h"
#include "pixlore/codecs/gif/GifDecoder.h"

#include <memory>

namespace Pixlore {

class CodecInputFile;

// The colour indexes of a GIF image, a byte per pixel, through a decoder of
// its own, so rows can be read while the frame answers other questions.
// Rows past the end of the coded data are 255, and noted.
class GifRowIterator : public SequentialRowIterator {
public:
    // The decoder must already have found the image.
    explicit GifRowIterator(std::unique_ptr<GifDecoder> decoder);

protected:
    // A whole interlaced image that cannot be held raises "Corrupt image file".
    void _beginRows() override;
    void _decodeRow(uint8_t* row) override;
    void _endRows() override;

private:
    std::unique_ptr<GifDecoder> _decoder;
    int32_t _row;
};

} // namespace Pixlore

#endif
