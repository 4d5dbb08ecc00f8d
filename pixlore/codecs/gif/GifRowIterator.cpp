/*
 * Feeds a GIF decoder's rows, in order, to the sequential row reader and reports data that ends
 * early.
 */
#include "pixlore/codecs/gif/GifRowIterator.h"

#include "pixlore/codecs/FormatCodecError.h"

namespace Pixlore {

// The base class is initialised before _decoder, so decoder still holds the object when its sizes
// are read.
GifRowIterator::GifRowIterator(std::unique_ptr<GifDecoder> decoder)
    : SequentialRowIterator(decoder->height(), decoder->width(), decoder->width()), _decoder(std::move(decoder)),
      _row(0)
{
}

void GifRowIterator::_beginRows()
{
    _row = 0;
    if (!_decoder->restart())
        FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
}

void GifRowIterator::_decodeRow(uint8_t* row)
{
    _decoder->decodeRow(_row++, row);
    if (_decoder->endedEarly())
        _noteRowDamage(kDataEndsEarlyText);
}

void GifRowIterator::_endRows()
{
    _decoder->freeWholeImage();
}

} // namespace Pixlore
