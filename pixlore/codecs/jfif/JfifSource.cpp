/*
 * Reads a JPEG header once at construction, keeps the size and pixel layout found there, and hands
 * out decoders that have already read the header. The first taker gets the constructor's own
 * decoder; later takers get a new one that starts over and must agree with the stored values.
 */
#include "pixlore/codecs/jfif/JfifSource.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/FormatCodecError.h"

namespace Pixlore {

JfifSource::JfifSource(std::shared_ptr<CodecInputFile> file)
    : _file(std::move(file)), _stream(nullptr), _headerDecoder(new JfifDecoder(_file))
{
    _readHeader();
}

JfifSource::JfifSource(DataStreamInterface* stream) : _stream(stream), _headerDecoder(new JfifDecoder(stream))
{
    _readHeader();
}

void JfifSource::_readHeader()
{
    _headerDecoder->readHeader();
    _height = static_cast<int32_t>(_headerDecoder->info().image_height);
    _width = static_cast<int32_t>(_headerDecoder->info().image_width);
    _pixels = _headerDecoder->pixels();
}

std::unique_ptr<JfifDecoder> JfifSource::takeDecoder()
{
    // The move leaves _headerDecoder null, so headerDecoder() gives null from here on and the next
    // call builds a new decoder.
    if (_headerDecoder)
        return std::move(_headerDecoder);
    std::unique_ptr<JfifDecoder> decoder;
    if (_stream) {
        // A second header can only be read from the start, so a stream that cannot go back raises.
        if (!_stream->rewind())
            FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
        decoder.reset(new JfifDecoder(_stream));
    } else {
        decoder.reset(new JfifDecoder(_file));
    }
    decoder->readHeader();
    // Rows are sized by the first header: an image that changed since is not read.
    if (int32_t(decoder->info().image_height) != _height || int32_t(decoder->info().image_width) != _width ||
        decoder->pixels() != _pixels)
        FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
    return decoder;
}

} // namespace Pixlore
