/*
 * Serves forward reads from an input file through a 64 KiB buffer filled by offset, so the file's
 * own position is never used or moved. Two indexes bound the unread part of the buffer, while the
 * file offset already stands at the byte after it. Each method uses up the buffered bytes before
 * it goes back to the file.
 */
#include "pixlore/codecs/base/CodecFileReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Pixlore {

CodecFileReader::CodecFileReader(const CodecInputFile& file, int64_t offset)
    : _file(file), _offset(std::max<int64_t>(offset, 0)), _at(0), _end(0)
{
}

bool CodecFileReader::_fill()
{
    // Allocated at the first refill, so a reader whose reads all ask for 64 KiB or more never
    // holds a buffer.
    if (_buffer.empty())
        _buffer.resize(kBufferSize);
    int64_t got = _file.readAt(_offset, _buffer.data(), _buffer.size());
    _at = 0;
    _end = got > 0 ? static_cast<size_t>(got) : 0;
    _offset += int64_t(_end);
    return _end > 0;
}

const uint8_t* CodecFileReader::next(size_t& count)
{
    if (_at == _end && !_fill()) {
        count = 0;
        return nullptr;
    }
    count = _end - _at;
    const uint8_t* bytes = _buffer.data() + _at;
    _at = _end;
    return bytes;
}

bool CodecFileReader::read(void* buffer, size_t count)
{
    uint8_t* into = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        if (_at == _end) {
            // Large requests bypass the buffer.
            if (count >= kBufferSize) {
                int64_t got = _file.readAt(_offset, into, count);
                if (got < 0 || size_t(got) != count)
                    return false;
                _offset += got;
                return true;
            }
            if (!_fill())
                return false;
        }
        size_t part = std::min(count, _end - _at);
        std::memcpy(into, _buffer.data() + _at, part);
        _at += part;
        into += part;
        count -= part;
    }
    return true;
}

void CodecFileReader::skip(size_t count)
{
    size_t buffered = _end - _at;
    if (count <= buffered) {
        _at += count;
        return;
    }
    count -= buffered;
    _at = _end;
    // The move is capped so the offset cannot overflow. With 10 bytes buffered, skipping 100 drops
    // those 10 and moves the offset by 90.
    const int64_t room = std::numeric_limits<int64_t>::max() - _offset;
    _offset += count > uint64_t(room) ? room : int64_t(count);
}

} // namespace Pixlore
