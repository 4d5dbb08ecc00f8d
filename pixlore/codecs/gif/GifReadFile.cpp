#include "pixlore/codecs/gif/GifReadFile.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/gif/GifProperties.h"
#include "pixlore/codecs/gif/GifRowIterator.h"
#include "pixlore/models/DataModel.h"

namespace Pixlore {

GifReadFile::GifReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                         std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : ReadImageFileBase(codec, file), _input(std::make_shared<CodecInputFile>()),
      _correlations(std::move(correlations))
{
    _valid = _input->open(file);
}

ReadImageFileFrameInterface* GifReadFile::_createFrame(int32_t)
{
    std::unique_ptr<GifDecoder> decoder(new GifDecoder(_input));
    if (!decoder->open())
        return nullptr;
    return new GifReadFileFrame(_input, std::move(decoder), _correlations);
}

GifReadFileFrame::GifReadFileFrame(std::shared_ptr<CodecInputFile> input, std::unique_ptr<GifDecoder> decoder,
                                   std::shared_ptr<FormatCodecPropertySetIterator> correlations)
    : _input(std::move(input)), _decoder(std::move(decoder)), _correlations(std::move(correlations))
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
    std::unique_ptr<GifDecoder> decoder(new GifDecoder(_input));
    if (!decoder->open())
        return nullptr;
    return new GifRowIterator(std::move(decoder));
}

FormatCodecPropertyInterface* GifReadFileFrame::_newTransparency() const
{
    if (_decoder->transparentIndex() < 0)
        return nullptr;
    return new GifTransparency(_decoder->transparentIndex());
}

FormatCodecPropertySetIterator* GifReadFileFrame::getProperties()
{
    return collectFrameProperties<GifPropertySetIterator>(_newTransparency(), _correlations.get());
}

FormatCodecPropertyInterface* GifReadFileFrame::getProperty(const StringBuffer& name)
{
    return keepIfNamed(_newTransparency(), name);
}

FormatCodecPropertyInterface* GifReadFileFrame::getProperty(int32_t id)
{
    if (id == FormatCodecPropertyInterface::kTransparency)
        return _newTransparency();
    if (id == FormatCodecPropertyInterface::kCorrelation)
        return cloneFirstUsableCorrelation(_correlations.get());
    return nullptr;
}

} // namespace Pixlore
