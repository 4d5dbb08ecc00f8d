/*
 * Serves a caller's block of bytes as a read-only stream: open starts it at the first byte, each
 * read copies from the current position and moves it on, and after close nothing is delivered
 * until open succeeds again.
 */
#include "pixlore/codecs/ccitt/DecodeBlockStream.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

DecodeBlockStream::DecodeBlockStream(const uint8_t* block, int32_t size)
    : _block(block), _size(size < 0 ? 0 : size), _position(0), _open(false)
{
}

void DecodeBlockStream::read(int32_t count, void* buffer, int32_t& delivered)
{
    delivered = 0;
    if (!_open || count < 0 || !buffer || !_block)
        return;
    // With size 8 and position 5, asking for 10 delivers 3.
    delivered = std::min(count, _size - _position);
    std::memcpy(buffer, _block + _position, static_cast<size_t>(delivered));
    _position += delivered;
}

bool DecodeBlockStream::write(int32_t, const void*)
{
    return false;
}

bool DecodeBlockStream::open(int32_t mode)
{
    if (mode != kRead || _open)
        return false;
    _open = true;
    _position = 0;
    return true;
}

bool DecodeBlockStream::rewind()
{
    if (!_open)
        return false;
    _position = 0;
    return true;
}

void DecodeBlockStream::close()
{
    _open = false;
}

} // namespace Pixlore
