/*
 * Presents an animation as an image file with one frame. FlicReadFile opens the input and checks
 * the header; _createFrame passes the shared input to FlicReadFileFrame::Create, which decodes the
 * picture at once. Row iterators then only copy rows out of the decoded pixels, which frame and
 * iterators hold together.
 */
#include "pixlore/codecs/flic/FlicReadFile.h"

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/flic/FlicFrameDecoder.h"
#include "pixlore/models/DataModel.h"

#include <cstring>

namespace Pixlore {

FlicReadFile::FlicReadFile(ImageFormatCodec* codec, const FileSpecifier& file)
    : ReadImageFileBase(codec, file), _input(std::make_shared<CodecInputFile>()), _headerFrames(0)
{
    uint8_t header[FlicFrameDecoder::kHeaderBytes];
    // A failed open or a short header leaves the count at 0, and so the file not valid.
    if (_input->open(file) && _input->readAt(0, header, sizeof header) == int64_t(sizeof header))
        _headerFrames = littleEndian16(header + 6);
    _valid = _headerFrames != 0;
}

ReadImageFileFrameInterface* FlicReadFile::_createFrame(int32_t index)
{
    if (index != 0)
        return nullptr;
    return FlicReadFileFrame::Create(_input);
}

FlicReadFileFrame* FlicReadFileFrame::Create(std::shared_ptr<CodecInputFile> input)
{
    FlicFrameDecoder decoder;
    if (!decoder.decode(*input))
        return nullptr;
    auto pixels = std::make_shared<std::vector<uint8_t>>();
    // The swap takes the decoder's buffer over without copying the picture, which may be large.
    pixels->swap(decoder.pixels());
    FlicReadFileFrame* frame = new FlicReadFileFrame(std::move(input), std::move(pixels));
    frame->_height = decoder.height();
    frame->_width = decoder.width();
    frame->_setPalette(kMaxPaletteEntries, decoder.palette());
    return frame;
}

FlicReadFileFrame::FlicReadFileFrame(std::shared_ptr<CodecInputFile> input,
                                     std::shared_ptr<const std::vector<uint8_t>> pixels)
    : _input(std::move(input)), _pixels(std::move(pixels))
{
    _frameNumber = 0;
    _colorModelKind = kPaletteKind;
    _dataType = kEightBit;
    _bitsUsedPerPixel = 8;
}

RowIteratorInterface* FlicReadFileFrame::getRowIterator()
{
    return new FlicRowIterator(_pixels, _height, _width);
}

FormatCodecPropertySetIterator* FlicReadFileFrame::getProperties()
{
    return new FlicPropertySetIterator;
}

FormatCodecPropertyInterface* FlicReadFileFrame::getProperty(const StringBuffer&)
{
    return nullptr;
}

FormatCodecPropertyInterface* FlicReadFileFrame::getProperty(int32_t)
{
    return nullptr;
}

FlicRowIterator::FlicRowIterator(std::shared_ptr<const std::vector<uint8_t>> pixels, int32_t height, int32_t width)
    : SequentialRowIterator(height, width, width), _pixels(std::move(pixels)), _width(width), _at(0)
{
}

void FlicRowIterator::_beginRows()
{
    _at = 0;
}

void FlicRowIterator::_decodeRow(uint8_t* row)
{
    // Rows lie end to end without padding, and the position only moves forward: at a width of 320,
    // the third row is read from 640. Starting over needs _beginRows.
    std::memcpy(row, _pixels->data() + _at, size_t(_width));
    _at += size_t(_width);
}

} // namespace Pixlore
