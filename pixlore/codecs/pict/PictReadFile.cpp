/*
 * Adapts the PICT interpreter to the codec's file, frame and row interfaces. Making a frame runs
 * the first pass, which settles size, depth and palette; pixels are drawn only when an iterator
 * decodes row 0. The frame and its iterators share one interpreter, so later iterators reuse the
 * planes already drawn.
 */
#include "pixlore/codecs/pict/PictReadFile.h"

#include "pixlore/codecs/FormatCodecError.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/pict/PictInterpreter.h"
#include "pixlore/models/DataModel.h"

namespace Pixlore {

PictReadFile::PictReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                           std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : ReadImageFileBase(codec, file), _correlations(std::move(correlations))
{
    CodecInputFile input;
    // Reflects opening alone: a file whose picture is unsupported is still valid here.
    _valid = input.open(file);
}

ReadImageFileFrameInterface* PictReadFile::_createFrame(int32_t)
{
    return new PictReadFileFrame(_file, _correlations);
}

PictReadFileFrame::PictReadFileFrame(const FileSpecifier& file,
                                     std::shared_ptr<FormatCodecPropertySetIterator> correlations)
    : _interpreter(std::make_shared<PictInterpreter>(file)), _correlations(std::move(correlations))
{
    _frameNumber = 1;
    _height = _interpreter->height();
    _width = _interpreter->width();
    // An unsupported picture has depth 0 and so takes the RGB branch, with no bits used.
    const bool indexed = _interpreter->depth() == 8;
    _colorModelKind = indexed ? kPaletteKind : kRgbKind;
    _dataType = indexed ? kEightBit : kThirtyTwoBit;
    _bitsUsedPerPixel = _interpreter->depth();
    _setPalette(_interpreter->paletteCount(), _interpreter->palette());
    if (_correlations)
        loadSideFileCorrelations(*_correlations, _height, _width);
}

RowIteratorInterface* PictReadFileFrame::getRowIterator()
{
    return new PictRowIterator(_interpreter);
}

FormatCodecPropertySetIterator* PictReadFileFrame::getProperties()
{
    return collectFrameProperties<PictPropertySetIterator>(nullptr, _correlations.get());
}

FormatCodecPropertyInterface* PictReadFileFrame::getProperty(const StringBuffer&)
{
    return nullptr;
}

FormatCodecPropertyInterface* PictReadFileFrame::getProperty(int32_t id)
{
    if (id == FormatCodecPropertyInterface::kCorrelation)
        return cloneFirstUsableCorrelation(_correlations.get());
    return nullptr;
}

// The base is initialised before the member, so interpreter is still set when its sizes are read
// and is moved from only afterwards. A width of 100 gives rows of 100 bytes in depth 8 and 400 in
// depth 24.
PictRowIterator::PictRowIterator(std::shared_ptr<PictInterpreter> interpreter)
    : SequentialRowIterator(interpreter->height(), interpreter->width(),
                            interpreter->depth() == 8 ? interpreter->width() : 4 * interpreter->width()),
      _interpreter(std::move(interpreter)), _row(0)
{
}

void PictRowIterator::_beginRows()
{
    _row = 0;
}

void PictRowIterator::_decodeRow(uint8_t* row)
{
    // Rows after the first rely on this call having filled the planes. A damaged picture fails
    // here too.
    if (_row == 0 && !_interpreter->render())
        FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
    // Holds for the whole picture, so rows that were read completely are noted as well.
    if (_interpreter->endedEarly())
        _noteRowDamage(kDataEndsEarlyText);
    _interpreter->row(_row++, row);
}

} // namespace Pixlore
