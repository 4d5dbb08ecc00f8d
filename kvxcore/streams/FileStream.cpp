/*
 * Moves bytes between a caller and an attached file descriptor, in one class for reading and one
 * for writing. An attach has to come first: each operation fetches the descriptor through
 * _require, which throws while there is none. The reading side also keeps its own count of the
 * bytes left, set from the file size at the attach and corrected after each read and seek. Either
 * side deletes its descriptor on replacement or destruction when it was attached as owned.
 */
#include "kvxcore/streams/FileStream.h"

#include "kvxcore/base/Exception.h"

#include <climits>
#include <cstdint>

namespace KVXCore {

KVXFileInputStream::KVXFileInputStream() : _ownsDescriptor(false), _available(0), _size(0), _descriptor(nullptr) {}

KVXFileInputStream::KVXFileInputStream(KVXFileDescriptor* descriptor, bool ownsDescriptor) : KVXFileInputStream()
{
    attach(descriptor, ownsDescriptor);
}

KVXFileInputStream::~KVXFileInputStream()
{
    _release();
}

void KVXFileInputStream::_release()
{
    if (_ownsDescriptor)
        delete _descriptor;
    // Clearing both fields makes a second call harmless, since nothing is left to delete.
    _descriptor = nullptr;
    _ownsDescriptor = false;
}

void KVXFileInputStream::attach(KVXFileDescriptor* descriptor, bool ownsDescriptor)
{
    if (!descriptor)
        KVX_THROW(KVXInvalidArgumentException, u"No file provided", "KVXCore::KVXFileInputStream::attach");
    // Asked before the old descriptor is let go, so that a throw here leaves the stream as it was.
    // It is not asked again later: a file that grows after the attach is still counted by this
    // size.
    uint64_t size = descriptor->size();
    // Attaching the same descriptor again must not delete it; only the ownership flag and the
    // counts are renewed.
    if (descriptor != _descriptor)
        _release();
    _descriptor = descriptor;
    _ownsDescriptor = ownsDescriptor;
    _size = size;
    // The count starts at the full size, so it matches a descriptor that stands at the start of
    // its file.
    _available = size;
}

KVXFileDescriptor* KVXFileInputStream::_require(const char* function) const
{
    if (!_descriptor)
        KVX_THROW(KVXInvalidArgumentException, u"No file currently attached", function);
    return _descriptor;
}

uint64_t KVXFileInputStream::available()
{
    _require("KVXCore::KVXFileInputStream::available");
    return _available;
}

size_t KVXFileInputStream::read(void* buffer, size_t count)
{
    size_t n = _require("KVXCore::KVXFileInputStream::read")->read(buffer, count);
    // A read that returns nothing ends every "while available" loop.
    if (n == 0 && count != 0)
        _available = 0;
    else
        _available = n >= _available ? 0 : _available - n;
    return n;
}

int64_t KVXFileInputStream::seek(int origin, int64_t offset)
{
    int64_t before = _require("KVXCore::KVXFileInputStream::seek")->seek(origin, offset);
    // The new position from the one the descriptor reports, so that a seek
    // back from beyond the end counts right again.
    int64_t base = origin == kKVXSeekSet ? 0 : origin == kKVXSeekCurrent ? before : int64_t(_size);
    int64_t position;
    // A sum outside 64 bits goes to the nearer end: to 0 for a negative offset, else to the
    // largest position.
    if (__builtin_add_overflow(base, offset, &position))
        position = offset < 0 ? 0 : INT64_MAX;
    if (position < 0)
        position = 0;
    // With a size of 100, a seek by 20 from position 90 gives 110 and leaves 0 bytes; a seek by
    // -30 from there gives 80 and leaves 20.
    _available = uint64_t(position) >= _size ? 0 : _size - uint64_t(position);
    return before;
}

KVXFileOutputStream::KVXFileOutputStream() : _ownsDescriptor(false), _descriptor(nullptr) {}

KVXFileOutputStream::KVXFileOutputStream(KVXFileDescriptor* descriptor, bool ownsDescriptor) : KVXFileOutputStream()
{
    attach(descriptor, ownsDescriptor);
}

KVXFileOutputStream::~KVXFileOutputStream()
{
    _release();
}

void KVXFileOutputStream::_release()
{
    if (_ownsDescriptor)
        delete _descriptor;
    _descriptor = nullptr;
    _ownsDescriptor = false;
}

void KVXFileOutputStream::attach(KVXFileDescriptor* descriptor, bool ownsDescriptor)
{
    if (!descriptor)
        KVX_THROW(KVXInvalidArgumentException, u"No file provided", "KVXCore::KVXFileOutputStream::attach");
    // The old descriptor goes before the new one is stored, unless both are the same object, which
    // would then be deleted while in use.
    if (descriptor != _descriptor)
        _release();
    _descriptor = descriptor;
    _ownsDescriptor = ownsDescriptor;
}

KVXFileDescriptor* KVXFileOutputStream::_require(const char* function) const
{
    if (!_descriptor)
        KVX_THROW(KVXInvalidArgumentException, u"No file currently attached", function);
    return _descriptor;
}

void KVXFileOutputStream::flush()
{
    _require("KVXCore::KVXFileOutputStream::flush")->flush();
}

size_t KVXFileOutputStream::write(const void* buffer, size_t count)
{
    return _require("KVXCore::KVXFileOutputStream::write")->write(buffer, count);
}

} // namespace KVXCore
