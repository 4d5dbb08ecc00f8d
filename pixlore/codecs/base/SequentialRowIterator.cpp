/*
 * Hands out rows of data that can only be decoded forwards, keeping just the latest decoded row.
 * next merely advances the current row; getRow lets decoding catch up with it and copies the
 * result. start begins again from the first row, closing a pass still running.
 */
#include "pixlore/codecs/base/SequentialRowIterator.h"

#include "pixlore/codecs/FormatCodecError.h"

#include <cstring>

namespace Pixlore {

namespace {

[[noreturn]] void invalidCall()
{
    FormatCodecError::raise(FormatCodecError::kInvalidParameterText, FormatCodecError::kInvalidParameter);
}

} // namespace

SequentialRowIterator::SequentialRowIterator(int32_t height, int32_t width, int32_t bytesPerRow)
    : _height(height), _width(width), _bytesPerRow(bytesPerRow), _running(false), _currentRow(0), _decodedRows(0)
{
    if (height < 0 || width < 0 || bytesPerRow < 0)
        invalidCall();
}

int32_t SequentialRowIterator::getBytesPerRow() const
{
    return _bytesPerRow;
}

int32_t SequentialRowIterator::getRowCount() const
{
    return _height;
}

int32_t SequentialRowIterator::getWidth() const
{
    return _width;
}

void SequentialRowIterator::start()
{
    _endPass();
    _currentRow = 0;
    _decodedRows = 0;
    // Without rows no pass opens, so neither _beginRows nor _endRows is called.
    if (_height == 0)
        return;
    _row.resize(static_cast<size_t>(_bytesPerRow));
    _beginRows();
    _running = true;
}

void SequentialRowIterator::getRow(DataBuffer& row)
{
    if (!_running || _currentRow >= _height || row.size() < _bytesPerRow || !row.data())
        invalidCall();
    // Stepping from row 0 to row 3 decodes rows 1, 2 and 3 here, each over the last. Asking for
    // row 3 again decodes nothing.
    while (_decodedRows <= _currentRow) {
        _decodeRow(_row.data());
        // Counted after decoding, so damage noted meanwhile carries the index of the row being
        // decoded.
        ++_decodedRows;
    }
    if (_bytesPerRow > 0)
        std::memcpy(row.data(), _row.data(), static_cast<size_t>(_bytesPerRow));
}

bool SequentialRowIterator::next()
{
    if (!_running || _currentRow >= _height)
        return false;
    ++_currentRow;
    return true;
}

void SequentialRowIterator::finish()
{
    _endPass();
    std::vector<uint8_t>().swap(_row);
}

void SequentialRowIterator::_endPass()
{
    if (_running) {
        _running = false;
        _endRows();
    }
}

} // namespace Pixlore
