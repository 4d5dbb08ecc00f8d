/*
 * Serves reads of any length from a file opened in the constructor, refilling a fixed buffer
 * whenever it runs empty; _at and _left mark the part not yet delivered.
 */
#include "pixlore/codecs/cals/CalsStreamIo.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

CalsStreamIo::CalsStreamIo(const FileSpecifier& file) : _reading(false), _buffer{}, _at(0), _left(0)
{
    _reading = _file.open(file);
}

void CalsStreamIo::read(int32_t count, void* buffer, int32_t& delivered)
{
    // Set first, so that an early return below reports failure.
    delivered = -1;
    if (!_reading || count < 0 || !buffer)
        return;
    uint8_t* into = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        if (_left == 0) {
            const int64_t got = _file.read(_buffer, kBufferBytes);
            if (got <= 0)
                return;
            _at = 0;
            _left = static_cast<int32_t>(got);
        }
        const int32_t take = std::min(count - done, _left);
        std::memcpy(into + done, _buffer + _at, static_cast<size_t>(take));
        _at += take;
        _left -= take;
        done += take;
    }
    delivered = done;
}

bool CalsStreamIo::write(int32_t, const void*)
{
    return false;
}

bool CalsStreamIo::open(int32_t mode)
{
    return mode == kRead && _reading;
}

bool CalsStreamIo::rewind()
{
    if (!_reading || !_file.seek(0, FileOrigin::kStart))
        return false;
    // What is buffered came from the old position, so it is dropped and the next read fills the
    // buffer from the start.
    _at = 0;
    _left = 0;
    return true;
}

void CalsStreamIo::close()
{
    _file.close();
    _reading = false;
}

} // namespace Pixlore
