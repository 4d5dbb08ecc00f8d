/*
 * Decodes run-length data strictly in sequence, one row per call, since a row's start is known
 * only once the codes before it are read. _beginRows() sets up the reader and clears the state,
 * _decodeRow() decodes a padded row into _stored and delivers its visible part, and _endRows()
 * frees both. What one row leaves for the next, such as surplus pixels, a move or the end of the
 * picture, is kept in members.
 */
#include "pixlore/codecs/bmp/BmpRLERowIterator.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

BmpRLERowIterator::BmpRLERowIterator(std::shared_ptr<CodecInputFile> file, const BmpHeader& header,
                                     const uint8_t nibbles[16])
    : SequentialRowIterator(header.rows(), header.width, header.width), _file(std::move(file)),
      _dataOffset(header.dataOffset), _fourBit(header.compression == BmpHeader::kRunLength4), _nibbles{},
      _pending{}, _pendingAt(0), _pendingCount(0), _rowsToSkip(0), _startColumn(0), _ended(false),
      _lastRowFilled(false)
{
    // Codes fill the stored row, padded to four bytes as uncompressed rows
    // are: writers encode the padding too, and it must not spill into the next row.
    const int64_t padded = header.storedRowBytes() * 8 / header.bitCount;
    // A 4-bit row 5 pixels wide is stored in 4 bytes, so its codes may fill 8 pixels. The result
    // is never below the width, which _decodeRow() needs for its copy.
    _storedWidth = static_cast<int32_t>(std::min<int64_t>(padded, int64_t(header.width) + 8));
    std::memcpy(_nibbles, nibbles, sizeof _nibbles);
}

void BmpRLERowIterator::_beginRows()
{
    // Decoding has to start at the first code, so every carried-over value is reset along with the
    // reader.
    _reader.reset(new CodecByteReader(*_file, _dataOffset));
    _stored.assign(static_cast<size_t>(_storedWidth), 0);
    _pendingAt = 0;
    _pendingCount = 0;
    _rowsToSkip = 0;
    _startColumn = 0;
    _ended = false;
    _lastRowFilled = false;
}

void BmpRLERowIterator::_endRows()
{
    _reader.reset();
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint8_t>().swap(_stored);
}

// Needs x no greater than the stored width and nothing pending, because it overwrites _pending.
// With 8 pixels per row, x at 6 and a run of 5, two pixels are placed and three wait for the next
// row. Counts come from one byte, so _pending cannot overflow.
template <class PixelAt>
void BmpRLERowIterator::_place(uint8_t* row, int32_t& x, int32_t count, PixelAt pixelAt)
{
    const int32_t width = _storedWidth;
    const int32_t fitting = std::min(count, width - x);
    for (int32_t index = 0; index < fitting; ++index)
        row[x + index] = pixelAt(index);
    x += fitting;
    _pendingAt = 0;
    _pendingCount = count - fitting;
    for (int32_t index = 0; index < _pendingCount; ++index)
        _pending[index] = pixelAt(fitting + index);
}

void BmpRLERowIterator::_dataEnded()
{
    // An end-of-picture code may end the rows early; the data running out may not.
    _ended = true;
    _noteRowDamage(kDataEndsEarlyText);
}

void BmpRLERowIterator::_decodeRow(uint8_t* delivered)
{
    _decodeStoredRow(_stored.data());
    std::memcpy(delivered, _stored.data(), static_cast<size_t>(getWidth()));
}

void BmpRLERowIterator::_decodeStoredRow(uint8_t* row)
{
    const int32_t width = _storedWidth;
    // Clearing first gives 0 to the pixels that moves, early line ends and skipped rows leave out.
    std::memset(row, 0, static_cast<size_t>(width));
    if (_ended)
        return;
    if (_rowsToSkip > 0) {
        --_rowsToSkip;
        return;
    }
    int32_t x = std::min(_startColumn, width);
    _startColumn = 0;
    // A long run can cover several rows: what is still pending after this copy means x has reached
    // the width, so the loop below reads no code until the run is used up.
    if (_pendingCount > 0) {
        const int32_t count = std::min(_pendingCount, width - x);
        std::memcpy(row + x, _pending + _pendingAt, static_cast<size_t>(count));
        x += count;
        _pendingAt += count;
        _pendingCount -= count;
    }
    // The end of line that follows a row filled to its end belongs to that row.
    bool mayBeLastRowsEnd = _lastRowFilled && x == 0;
    _lastRowFilled = false;
    CodecByteReader& reader = *_reader;
    while (x < width) {
        if (reader.ensure(2) < 2) {
            _dataEnded();
            return;
        }
        const uint8_t count = reader.data()[0];
        const uint8_t value = reader.data()[1];
        reader.consume(2);
        const bool firstCode = mayBeLastRowsEnd;
        mayBeLastRowsEnd = false;
        if (count > 0) {
            if (_fourBit) {
                const uint8_t high = _nibbles[value >> 4];
                const uint8_t low = _nibbles[value & 15];
                // A run of 5 with value 0x3A gives the nibbles 3, A, 3, A, 3, each through the
                // table.
                _place(row, x, count, [&](int32_t index) { return index & 1 ? low : high; });
            } else {
                std::memset(row + x, value, static_cast<size_t>(std::min<int32_t>(count, width - x)));
                const int32_t fitting = std::min<int32_t>(count, width - x);
                x += fitting;
                _pendingAt = 0;
                _pendingCount = count - fitting;
                std::memset(_pending, value, static_cast<size_t>(_pendingCount));
            }
            continue;
        }
        if (value == 0) {
            // Only one such code is passed over. After a filled row, a second (0, 0) ends the new
            // row and leaves it blank.
            if (firstCode)
                continue;
            return;
        }
        if (value == 1) {
            _ended = true;
            return;
        }
        if (value == 2) {
            if (reader.ensure(2) < 2) {
                _dataEnded();
                return;
            }
            const int32_t right = reader.data()[0];
            const int32_t up = reader.data()[1];
            reader.consume(2);
            x = std::min(width, x + right);
            if (up > 0) {
                // Moving up by 3 ends this row, leaves two blank rows and resumes in the third at
                // the same column.
                _rowsToSkip = up - 1;
                _startColumn = x;
                return;
            }
            continue;
        }
        // A literal run of value pixels, padded to an even number of bytes.
        const size_t bytes = _fourBit ? (size_t(value) + 1) / 2 : value;
        const size_t available = reader.ensure(bytes + (bytes & 1));
        // Only the pixels themselves must be present; a missing padding byte at the end of the
        // data is no damage.
        if (available < bytes) {
            _dataEnded();
            return;
        }
        const uint8_t* data = reader.data();
        if (_fourBit)
            _place(row, x, value, [&](int32_t index) {
                const uint8_t byte = data[index / 2];
                return _nibbles[index & 1 ? byte & 15 : byte >> 4];
            });
        else
            _place(row, x, value, [&](int32_t index) { return data[index]; });
        // The bytes are consumed after _place(), which still reads them through data.
        reader.consume(std::min(available, bytes + (bytes & 1)));
    }
    // Reached only when pixels or a move brought x to the full width; rows ended by a code return
    // earlier.
    _lastRowFilled = true;
}

} // namespace Pixlore
