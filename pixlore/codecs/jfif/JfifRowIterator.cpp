/*
 * Delivers the rows of a JPEG image from the top down, decoding them in batches. _beginRows takes
 * a decoder from the shared source and sizes the batch, _readBatch moves the batch on, _frameRow
 * finds a row in it, and _endRows lets both go. The batch only moves forward, so rows must be
 * asked for in rising order. Damage libjpeg can decode past is noted and the rows go on; a batch
 * that comes up short raises.
 */
#include "pixlore/codecs/jfif/JfifRowIterator.h"

#include "pixlore/codecs/FormatCodecError.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

namespace {

// ink x black / 255, rounded half up, in whole numbers.
uint8_t inked(uint32_t ink, uint32_t black)
{
    // Doubling both sides keeps the half whole: 128 and 128 give (32768 + 255) / 510 = 64. The
    // largest sum is 130305, which gives 255, so the result fits a byte.
    return static_cast<uint8_t>((2 * ink * black + 255) / 510);
}

// Rounds up as libjpeg does, so that an extent of 1001 reduced by 8 is 126.
int32_t reduced(int32_t extent, int32_t reduction)
{
    return int32_t((int64_t(extent) + reduction - 1) / reduction);
}

} // namespace

// The base is built before source is moved from; the members after that must read _source, which
// has to be declared before them.
JfifRowIterator::JfifRowIterator(std::shared_ptr<JfifSource> source, int32_t reduction)
    : RegionRowIterator(reduced(source->height(), reduction), reduced(source->width(), reduction),
                        source->pixels() == JfifPixels::kGray ? 8 : 32),
      _source(std::move(source)), _reduction(reduction), _height(reduced(_source->height(), reduction)),
      _width(reduced(_source->width(), reduction)), _decodedRowBytes(0), _batchRowsAt{}, _batchFirst(0),
      _batchRows(0)
{
}

void JfifRowIterator::getRow(DataBuffer& row)
{
    // A null or too small buffer is left to the base, even past the last row.
    if (_pastLastRow() && row.data() && row.size() >= getBytesPerRow()) {
        std::memset(row.data(), 0, static_cast<size_t>(getBytesPerRow()));
        return;
    }
    RegionRowIterator::getRow(row);
}

void JfifRowIterator::_beginRows()
{
    // Let go first, so this iterator does not hold the old decoder while it asks for a new one.
    _decoder.reset();
    _decoder = _source->takeDecoder();
    _decodedRowBytes = _decoder->startRows(_reduction);
    const size_t components = _source->pixels() == JfifPixels::kGray ? 1 : 4;
    // The batch and the copies rely on these sizes, so libjpeg's must agree with those worked out
    // in the constructor.
    if (_decodedRowBytes != components * size_t(_width) || _decoder->info().output_height != JDIMENSION(_height))
        FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
    _batch.resize(_decodedRowBytes * kBatchRows);
    // Set after the resize, which may move the storage.
    for (int32_t row = 0; row < kBatchRows; ++row)
        _batchRowsAt[row] = _batch.data() + size_t(row) * _decodedRowBytes;
    _batchFirst = 0;
    _batchRows = 0;
}

void JfifRowIterator::_readBatch()
{
    _batchFirst += _batchRows;
    const int32_t wanted = std::min(kBatchRows, _height - _batchFirst);
    _batchRows = _decoder->readRows(_batchRowsAt, wanted);
    // Noted before the short batch below raises. The row is counted at full size: batch row 16 at
    // a reduction of 4 is noted as 64.
    if (*_decoder->damage() != '\0')
        _noteDamage(int64_t(_batchFirst) * _reduction, _source->height(), _decoder->damage());
    if (_batchRows < wanted)
        FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
    if (_batchFirst + _batchRows == _height)
        _finishImage();
}

void JfifRowIterator::_finishImage()
{
    // The rows stay in the batch; only the decoder reads on.
    const bool finished = _decoder->finishRows();
    const int32_t last = _source->height() - 1;
    if (*_decoder->damage() != '\0')
        _noteDamage(last, _source->height(), _decoder->damage());
    // Noted rather than raised, since every row has been decoded by now.
    if (!finished)
        _noteDamage(last, _source->height(), "what follows the last row is corrupt");
}

void JfifRowIterator::_readRow(int32_t index, uint8_t* row)
{
    const uint8_t* decoded = _frameRow(index, row);
    if (decoded != row)
        std::memcpy(row, decoded, _decodedRowBytes);
}

// Answers own for CMYK, and otherwise a pointer into the batch that holds until the next batch is
// read or _endRows runs. index must lie between _batchFirst and the image's last row. Batches
// passed over are still decoded, since libjpeg reads in sequence.
const uint8_t* JfifRowIterator::_frameRow(int32_t index, uint8_t* own)
{
    while (index >= _batchFirst + _batchRows)
        _readBatch();
    const uint8_t* decoded = _batchRowsAt[index - _batchFirst];
    // Gray and RGB rows are delivered from the batch as libjpeg wrote them.
    if (_source->pixels() != JfifPixels::kCmyk)
        return decoded;
    uint8_t* row = own;
    // The fourth byte scales the other three: 255 leaves them as they are, 0 makes them black, and
    // 200 with 128 gives 100.
    for (size_t pixel = 0; pixel < size_t(_width); ++pixel, decoded += 4, row += 4) {
        row[0] = inked(decoded[0], decoded[3]);
        row[1] = inked(decoded[1], decoded[3]);
        row[2] = inked(decoded[2], decoded[3]);
        row[3] = 255;
    }
    return own;
}

void JfifRowIterator::_endRows()
{
    _decoder.reset();
    // The swap gives the memory back, which clear alone would not.
    std::vector<uint8_t>().swap(_batch);
    _batchFirst = 0;
    _batchRows = 0;
}

} // namespace Pixlore
