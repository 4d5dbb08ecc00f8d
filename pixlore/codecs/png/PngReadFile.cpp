/*
 * Opens a PNG from a file or a stream and presents its single image as a frame. Both constructors
 * build a PngSource, which the frame then shares for its header, palette, properties and row
 * iterators. Correlations come from outside the PNG and are merged in when properties are asked
 * for.
 */
#include "pixlore/codecs/png/PngReadFile.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/png/PngPropertySupport.h"
#include "pixlore/codecs/png/PngRowIterator.h"
#include "pixlore/codecs/properties/FormatCodecCorrelation.h"

namespace Pixlore {

PngReadFile::PngReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                         std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : ReadImageFileBase(codec, file), _correlations(std::move(correlations)), _stream(nullptr)
{
    std::shared_ptr<CodecInputFile> input = std::make_shared<CodecInputFile>();
    // Returning here leaves _source empty and _valid unset, so no frame can be built from this
    // object.
    if (!input->open(file))
        return;
    _source = std::make_shared<PngSource>(input);
    _valid = true;
}

PngReadFile::PngReadFile(ImageFormatCodec* codec, DataStreamInterface* stream)
    : ReadImageFileBase(codec, FileSpecifier()), _stream(stream)
{
    if (!stream)
        return;
    _source = std::make_shared<PngSource>(stream);
    _valid = true;
}

PngReadFile::~PngReadFile()
{
    if (_stream)
        _stream->close();
}

ReadImageFileFrameInterface* PngReadFile::_createFrame(int32_t)
{
    // The index is ignored because there is one image. Source and correlations are shared, so they
    // outlive the read file if the frame does, though a stream is closed by then.
    return new PngReadFileFrame0(_source, _correlations);
}

PngReadFileFrame0::PngReadFileFrame0(std::shared_ptr<PngSource> source,
                                     std::shared_ptr<FormatCodecPropertySetIterator> correlations)
    : _source(std::move(source)), _correlations(std::move(correlations))
{
    const PngHeader& header = _source->header();
    _height = static_cast<int32_t>(header.height);
    _width = static_cast<int32_t>(header.width);
    switch (pngFrameKind(header)) {
    case PngFrameKind::kBitonal:
        _colorModelKind = 4;
        _dataType = 0;
        _bitsUsedPerPixel = 1;
        break;
    case PngFrameKind::kGray:
        _colorModelKind = 3;
        _dataType = 1;
        _bitsUsedPerPixel = 8;
        break;
    case PngFrameKind::kRgb:
        _colorModelKind = 1;
        _dataType = 3;
        // This describes the file, not the rows: an RGB image without alpha reports 24 although
        // its rows carry four bytes a pixel.
        _bitsUsedPerPixel = header.channels == 4 ? 32 : 24;
        break;
    case PngFrameKind::kPalette:
        _colorModelKind = 2;
        _dataType = 1;
        // Indexes of 1, 2 or 4 bits report their own depth, even though the rows hold one byte per
        // index.
        _bitsUsedPerPixel = header.bitDepth < 8 ? header.bitDepth : 8;
        break;
    }
    const std::vector<uint8_t>& palette = _source->palette();
    // The palette is a run of three-byte entries, so 768 bytes make 256 colours and an empty one
    // gives a count of 0.
    _setPalette(static_cast<int32_t>(palette.size() / 3), palette.data());
    if (_correlations)
        loadSideFileCorrelations(*_correlations, _height, _width);
}

RowIteratorInterface* PngReadFileFrame0::getRowIterator()
{
    // Interlaced rows are complete only after the last pass, so they need an iterator that holds
    // the whole image; other files can be decoded row by row.
    if (_source->header().isInterlaced())
        return new PngInterlacedRowIterator(_source);
    return new PngRowIterator(_source);
}

FormatCodecPropertySetIterator* PngReadFileFrame0::getProperties()
{
    PngPropertySetIterator* list = new PngPropertySetIterator;
    _source->properties().addTo(*list);
    addValidCorrelations(_correlations.get(), *list);
    return list;
}

FormatCodecPropertyInterface* PngReadFileFrame0::getProperty(const StringBuffer& name)
{
    return _source->properties().byName(name);
}

FormatCodecPropertyInterface* PngReadFileFrame0::getProperty(int32_t id)
{
    // Correlations are not among the source's properties, so this id is answered before the source
    // is asked.
    if (id == FormatCodecPropertyInterface::kCorrelation)
        return cloneFirstValidCorrelation(_correlations.get());
    return _source->properties().byId(id);
}

} // namespace Pixlore
