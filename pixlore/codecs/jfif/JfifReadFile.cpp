/*
 * Turns a named file or a stream into one frame with a size, a colour model, properties and rows.
 * The read file only keeps where to read from; _createFrame builds the frame, whose constructor
 * makes a JfifSource and reads the header at once. _readHeader fills what the other methods answer
 * from. The frame shares its source with the row iterators it hands out. A null source marks a
 * file that did not open, so the row methods test for it before they use it.
 */
#include "pixlore/codecs/jfif/JfifReadFile.h"

#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/FormatCodecError.h"
#include "pixlore/codecs/jfif/JfifRowIterator.h"

namespace Pixlore {

JfifReadFile::JfifReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                           std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : ReadImageFileBase(codec, file), _stream(nullptr), _correlations(std::move(correlations))
{
    _valid = true;
}

JfifReadFile::JfifReadFile(ImageFormatCodec* codec, DataStreamInterface* stream)
    : ReadImageFileBase(codec, FileSpecifier()), _stream(stream)
{
    _valid = true;
}

ReadImageFileFrameInterface* JfifReadFile::_createFrame(int32_t)
{
    if (_stream)
        return new JfifReadFileFrame(_stream);
    return new JfifReadFileFrame(_file, _correlations);
}

JfifReadFileFrame::JfifReadFileFrame(const FileSpecifier& file,
                                     std::shared_ptr<FormatCodecPropertySetIterator> correlations)
    : _correlations(std::move(correlations))
{
    // These stay at -1 when the file does not open; _readHeader replaces them otherwise.
    _height = -1;
    _width = -1;
    std::shared_ptr<CodecInputFile> input = std::make_shared<CodecInputFile>();
    if (!input->open(file))
        return;
    _source = std::make_shared<JfifSource>(input);
    _readHeader();
    if (!_correlations)
        return;
    // The side files start from the image's own density, in inches or centimetres.
    const jpeg_decompress_struct& info = _source->headerDecoder()->info();
    const int32_t units = info.density_unit == 1 ? 6 : info.density_unit == 2 ? 3 : 0;
    // A pixel's size is the reciprocal of the density: 300 dots per inch give 1/300 inch. Each
    // axis is guarded by itself, so a zero density gives 1.0 there instead of a division by zero.
    const Vector2d pixelSize(info.X_density ? 1.0 / info.X_density : 1.0, info.Y_density ? 1.0 / info.Y_density : 1.0);
    loadSideFileCorrelations(*_correlations, _height, _width, pixelSize, units);
}

JfifReadFileFrame::JfifReadFileFrame(DataStreamInterface* stream)
{
    _height = -1;
    _width = -1;
    _source = std::make_shared<JfifSource>(stream);
    _readHeader();
}

void JfifReadFileFrame::_readHeader()
{
    const jpeg_decompress_struct& info = _source->headerDecoder()->info();
    _height = _source->height();
    _width = _source->width();
    switch (_source->pixels()) {
    case JfifPixels::kGray:
        _colorModelKind = 3;
        _dataType = 1;
        _bitsUsedPerPixel = 8;
        break;
    // The size and the properties are still filled in, but getReducedRowIterator refuses to hand
    // out rows.
    case JfifPixels::kNone:
        _colorModelKind = 0;
        _dataType = 0;
        _bitsUsedPerPixel = 0;
        break;
    // Both RGB and CMYK files end here. 24 bits are used, though the row iterator delivers four
    // bytes a pixel, the last of them 255.
    default:
        _colorModelKind = 1;
        _dataType = 3;
        _bitsUsedPerPixel = 24;
        break;
    }
    // The JFIF density, unless it says no more than "square pixels".
    const int32_t unit = info.density_unit == 1   ? FormatCodecDensity::kPerInch
                         : info.density_unit == 2 ? FormatCodecDensity::kPerCentimetre
                                                  : FormatCodecDensity::kNoUnit;
    // Without a unit, 1 by 1 is left out but 2 by 1 is kept, as it tells the shape of a pixel. A
    // zero in either field leaves the whole density out.
    if ((unit != FormatCodecDensity::kNoUnit || info.X_density != 1 || info.Y_density != 1) && info.X_density != 0 &&
        info.Y_density != 0) {
        JfifDensity density;
        density.setUnit(unit);
        density.setIntegerResolution(info.X_density, info.Y_density);
        _properties.addProperty(&density);
    }
    // Each COM marker becomes a comment of its own, in the order of the file. The length goes
    // along because libjpeg does not end the marker's bytes with a zero.
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_COM)
            continue;
        const JfifComment comment(StringBuffer(static_cast<int32_t>(marker->data_length), marker->data,
                                               StringBuffer::kNarrow),
                                  JfifComment::kMaxReadLength);
        _properties.addProperty(&comment);
    }
}

RowIteratorInterface* JfifReadFileFrame::getRowIterator()
{
    return getReducedRowIterator(1);
}

// Tries the largest reduction first, so the first that fits is the answer. Sizes round up as
// libjpeg's do, with the sum in 64 bits so that it cannot overflow. For a 1000 by 750 image and a
// request of 200 by 150, 8 gives 125 by 94, which is too small, and 4 gives 250 by 188, so the
// answer is 4.
int32_t JfifReadFileFrame::reductionFor(int32_t width, int32_t height) const
{
    if (!_source || _source->pixels() == JfifPixels::kNone)
        return 1;
    for (int32_t reduction : {8, 4, 2}) {
        const int64_t across = (int64_t(_width) + reduction - 1) / reduction;
        const int64_t down = (int64_t(_height) + reduction - 1) / reduction;
        if (across >= width && down >= height)
            return reduction;
    }
    return 1;
}

RowIteratorInterface* JfifReadFileFrame::getReducedRowIterator(int32_t reduction)
{
    const bool known = reduction == 1 || reduction == 2 || reduction == 4 || reduction == 8;
    if (!_source || _source->pixels() == JfifPixels::kNone || !known)
        FormatCodecError::raise(FormatCodecError::kInvalidParameterText, FormatCodecError::kInvalidParameter);
    // The iterator takes a share of the source, which therefore lives on if the frame goes first.
    return new JfifRowIterator(_source, reduction);
}

// Builds a new list on each call, from the header's properties and the correlations valid at that
// time.
FormatCodecPropertySetIterator* JfifReadFileFrame::getProperties()
{
    JfifPropertySetIterator* list = new JfifPropertySetIterator(_properties);
    addValidCorrelations(_correlations.get(), *list);
    return list;
}

// Walks the header's properties with the list's own cursor and clones the first match, so of
// several comments the first is found. Correlations are not in this list and cannot be had by
// name.
FormatCodecPropertyInterface* JfifReadFileFrame::getProperty(const StringBuffer& name)
{
    for (_properties.start(); !_properties.isDone(); _properties.next()) {
        if (_properties.getCurrent()->getName() == name)
            return _properties.getCurrent()->clone();
    }
    return nullptr;
}

FormatCodecPropertyInterface* JfifReadFileFrame::getProperty(int32_t id)
{
    if (id == FormatCodecPropertyInterface::kCorrelation)
        return cloneFirstValidCorrelation(_correlations.get());
    // Comments have no way in by id; they come by name or from getProperties.
    if (id != FormatCodecPropertyInterface::kDensity)
        return nullptr;
    FormatCodecPropertyInterface* density = _properties.findProperty(id);
    return density ? density->clone() : nullptr;
}

} // namespace Pixlore
