#include "pixlore/codecs/base/CodecByteReader.h"

#include <cstring>

namespace Pixlore {

CodecByteReader::CodecByteReader(const CodecInputFile& file, int64_t offset)
    : _file(file), _offset(offset < 0 ? 0 : offset), _atEnd(false), _buffer(kBlockSize), _at(0), _end(0)
{
}

void CodecByteReader::_refill()
{
    if (_atEnd)
        return;
    // What is left moves to the front; the rest of the block is read after it.
    const size_t left = _end - _at;
    if (left > 0 && _at > 0)
        std::memmove(_buffer.data(), _buffer.data() + _at, left);
    _at = 0;
    _end = left;
    const size_t wanted = _buffer.size() - _end;
    const int64_t got = _file.readAt(_offset, _buffer.data() + _end, wanted);
    // A regular file delivers fewer bytes than asked only at its end.
    _atEnd = got < int64_t(wanted);
    if (got <= 0)
        return;
    _end += static_cast<size_t>(got);
    _offset += got;
}

} // namespace Pixlore
