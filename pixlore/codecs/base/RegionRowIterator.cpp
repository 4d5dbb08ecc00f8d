/*
 * Delivers the rows of a rectangular region cut out of whole frame rows that a codec supplies.
 * start opens a pass, next only moves the current row, and getRow loads that row through _frameRow
 * if it is not loaded yet, then copies the region's columns out. Changing the region ends the
 * pass, so it is set before start. _endPass is the one place a pass is closed, which pairs each
 * completed _beginRows with one _endRows.
 */
#include "pixlore/codecs/base/RegionRowIterator.h"

#include "pixlore/codecs/FormatCodecError.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Pixlore {

namespace {

[[noreturn]] void invalidCall()
{
    FormatCodecError::raise(FormatCodecError::kInvalidParameterText, FormatCodecError::kInvalidParameter);
}

// The lower bound is applied last, so an extent of 0 gives 0 rather than -1; 150 in an extent of
// 100 gives 99.
int32_t clampInto(int32_t value, int32_t extent)
{
    return std::max(0, std::min(value, extent - 1));
}

} // namespace

RegionRowIterator::RegionRowIterator(int32_t height, int32_t width, int32_t bitsPerPixel)
    : _height(height), _width(width), _bitsPerPixel(bitsPerPixel), _frameRowByteCount(0), _state(kIdle),
      _passOpen(false), _currentRow(0), _loadedRow(-1), _loaded(nullptr)
{
    bool knownBits = bitsPerPixel == 1 || bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 32 ||
                     bitsPerPixel == 64;
    // Computed in 64 bits so that the range check below sees the true size. Bits round up to whole
    // bytes: 10 pixels of 1 bit give 17 / 8 = 2.
    int64_t rowBytes = (int64_t(bitsPerPixel) * width + 7) / 8;
    if (height < 0 || width < 0 || !knownBits || rowBytes > std::numeric_limits<int32_t>::max())
        invalidCall();
    _frameRowByteCount = static_cast<int32_t>(rowBytes);
    // No pass is open yet, so this does not reach the virtual _endRows during construction.
    resetRegion();
}

int32_t RegionRowIterator::getBytesPerRow() const
{
    return static_cast<int32_t>((int64_t(_bitsPerPixel) * getWidth() + 7) / 8);
}

int32_t RegionRowIterator::getRowCount() const
{
    return _isEmpty() ? 0 : _lastRow - _firstRow + 1;
}

int32_t RegionRowIterator::getWidth() const
{
    return _isEmpty() ? 0 : _lastColumn - _firstColumn + 1;
}

bool RegionRowIterator::_isEmpty() const
{
    return _lastRow < _firstRow || _lastColumn < _firstColumn;
}

void RegionRowIterator::start()
{
    _endPass();
    // An empty region counts as stepped through at once: the codec is not called, next answers
    // false and getRow raises.
    if (_isEmpty()) {
        _state = kPastEnd;
        return;
    }
    _row.resize(static_cast<size_t>(_frameRowByteCount));
    _beginRows();
    // Set only after _beginRows returns: if that raises, _endRows is not called, and the codec
    // must release what it had taken itself.
    _passOpen = true;
    _state = kRunning;
    _currentRow = _firstRow;
}

void RegionRowIterator::getRow(DataBuffer& row)
{
    if (_state != kRunning || row.size() < getBytesPerRow() || !row.data())
        invalidCall();
    // Asking for the same row again copies it from the loaded one without another read.
    if (_loadedRow != _currentRow) {
        try {
            _loaded = _frameRow(_currentRow, _row.data());
        } catch (...) {
            // A reader that failed is not asked again in this pass.
            _endPass();
            throw;
        }
        _loadedRow = _currentRow;
    }
    _copyRegion(_loaded, row.data());
}

bool RegionRowIterator::next()
{
    if (_state != kRunning)
        return false;
    // For a region of 3 rows next answers true three times, the third time leaving no current row,
    // and then false.
    if (_currentRow == _lastRow)
        _state = kPastEnd;
    else
        ++_currentRow;
    return true;
}

void RegionRowIterator::finish()
{
    _endPass();
    // Swapping with an empty vector gives the memory back, which clear would not.
    std::vector<uint8_t>().swap(_row);
}

void RegionRowIterator::_endPass()
{
    _state = kIdle;
    _loadedRow = -1;
    if (_passOpen) {
        // Cleared before the call, so an _endRows that raises is not called a second time.
        _passOpen = false;
        _endRows();
    }
}

void RegionRowIterator::resetRegion()
{
    _endPass();
    _firstRow = 0;
    _firstColumn = 0;
    _lastRow = _height - 1;
    _lastColumn = _width - 1;
}

void RegionRowIterator::setFirst(int32_t row, int32_t column)
{
    _endPass();
    _firstRow = clampInto(row, _height);
    _firstColumn = clampInto(column, _width);
}

void RegionRowIterator::getFirst(int32_t& row, int32_t& column) const
{
    row = _firstRow;
    column = _firstColumn;
}

// A last row or column before the first is accepted and makes the region empty: first row 5 with
// last row 3 gives a row count of 0.
void RegionRowIterator::setLast(int32_t row, int32_t column)
{
    _endPass();
    // An empty frame keeps an empty region.
    _lastRow = _height > 0 ? clampInto(row, _height) : -1;
    _lastColumn = _width > 0 ? clampInto(column, _width) : -1;
}

void RegionRowIterator::getLast(int32_t& row, int32_t& column) const
{
    row = _lastRow;
    column = _lastColumn;
}

void RegionRowIterator::_copyRegion(const uint8_t* source, uint8_t* target) const
{
    const int32_t width = getWidth();
    if (_bitsPerPixel >= 8) {
        size_t pixelBytes = static_cast<size_t>(_bitsPerPixel / 8);
        std::memcpy(target, source + pixelBytes * _firstColumn, pixelBytes * width);
        return;
    }
    // One bit per pixel: the region's first pixel moves to the top bit.
    const int32_t bytes = (width + 7) / 8;
    // For first column 10 the copy starts in byte 1 with a shift of 2: each target byte joins the
    // low six bits of one source byte to the top two of the next.
    const int32_t shift = _firstColumn % 8;
    const uint8_t* from = source + _firstColumn / 8;
    const uint8_t* end = source + _frameRowByteCount;
    if (shift == 0) {
        std::memcpy(target, from, static_cast<size_t>(bytes));
    } else {
        // Every byte but the last takes its low bits from a byte of the
        // region; only the last may have none after it in the row. Eight
        // bytes at a time, as one big-endian word shifted left.
        int32_t index = 0;
        // The ninth byte supplies the low bits of the eighth, so it must belong to the region too.
        // With 20 bytes this loop writes 0 to 15, the next one 16 to 18, and the last byte follows
        // alone.
        for (; index + 9 <= bytes; index += 8) {
            uint64_t word;
            std::memcpy(&word, from + index, 8);
            word = (__builtin_bswap64(word) << shift) | (uint64_t(from[index + 8]) >> (8 - shift));
            word = __builtin_bswap64(word);
            std::memcpy(target + index, &word, 8);
        }
        for (; index + 1 < bytes; ++index)
            target[index] = static_cast<uint8_t>((from[index] << shift) | (from[index + 1] >> (8 - shift)));
        // A region ending in the row's last byte has no byte after it; reading one would pass the
        // end of the source row.
        unsigned after = from + bytes < end ? from[bytes] : 0;
        target[bytes - 1] = static_cast<uint8_t>((from[bytes - 1] << shift) | (after >> (8 - shift)));
    }
    // Clears neighbouring pixels after the region's last one: width 13 leaves 5 bits in the last
    // byte, and 0xFF00 >> 5 ends in 0xF8. A full-width row keeps its padding as the codec gave it.
    if (width % 8 != 0 && width != _width)
        target[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
}

} // namespace Pixlore
