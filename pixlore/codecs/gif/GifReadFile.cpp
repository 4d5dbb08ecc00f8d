/*
 * Opens the first image of a GIF as a frame and hands out row iterators for it. The frame keeps
 * one decoder, already positioned by open(), for the size, palette and transparent index. Reading
 * rows goes through a second decoder on the same shared input.
 */
#include "pixlore/codecs/gif/GifReadFile.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/gif/GifProperties.h"
#include "pixlore/codecs/gif/GifRowIterator.h"
#include "pixlore/models/DataModel.h"

namespace Pixlore {

ReadImageFileFrameInterface* GifReadFile::_createFrame(int32_t)
{
    std::unique_ptr<GifDecoder> decoder(new GifDecoder(_input));
    if (!decoder->open())
        return nullptr;
    return new GifReadFileFrame(_input, std::move(decoder), _correlations);
}

// The argument correlations is moved into the base class, so the body must use the member
// _correlations; the argument is empty by then.
GifReadFileFrame::GifReadFileFrame(std::shared_ptr<CodecInputFile> input, std::unique_ptr<GifDecoder> decoder,
                                   std::shared_ptr<FormatCodecPropertySetIterator> correlations)
    : OwnPropertyReadFrame(FormatCodecPropertyInterface::kTransparency, std::move(correlations)), _input(std::move(input)),
      _decoder(std::move(decoder))
{
    _frameNumber = 1;
    _height = _decoder->height();
    _width = _decoder->width();
    _colorModelKind = kPaletteKind;
    _dataType = kEightBit;
    _bitsUsedPerPixel = 8;
    _setPalette(_decoder->paletteCount(), _decoder->palette());
    if (_correlations)
        loadSideFileCorrelations(*_correlations, _height, _width);
}

RowIteratorInterface* GifReadFileFrame::getRowIterator()
{
    // An iterator gets a decoder of its own because decoding moves the reader and code tables
    // along; two iterators sharing one would disturb each other.
    std::unique_ptr<GifDecoder> decoder(new GifDecoder(_input));
    if (!decoder->open())
        return nullptr;
    return new GifRowIterator(std::move(decoder));
}

FormatCodecPropertyInterface* GifReadFileFrame::_newOwnProperty() const
{
    // A negative index means that no colour is transparent, and then there is no property.
    if (_decoder->transparentIndex() < 0)
        return nullptr;
    return new GifTransparency(_decoder->transparentIndex());
}

} // namespace Pixlore
