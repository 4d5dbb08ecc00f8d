/*
 * Reads and writes memory, or passes the bytes on to a chained stream. The input side forwards its
 * calls when chained; otherwise it walks a block that it neither copies nor frees. The output side
 * works in one of three ways, chosen by its constructor: a growing buffer of its own, a buffer
 * emptied into a chained stream when it fills up, or a fixed block from the caller. An initial
 * size of zero selects the fixed block, and held plus free bytes add up to the capacity
 * throughout.
 */
#include "kvxcore/streams/BufferStream.h"

#include "kvxcore/base/Exception.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace KVXCore {

KVXBufferInputStream::KVXBufferInputStream() : KVXBufferInputStream(nullptr, size_t(0)) {}

// The block must outlive the stream. A null block makes an empty stream, whatever size is given.
KVXBufferInputStream::KVXBufferInputStream(const void* block, size_t size)
    : _block(static_cast<const uint8_t*>(block)), _position(0), _size(block ? size : 0), _available(_size),
      _chained(nullptr), _ownsChained(false)
{
}

KVXBufferInputStream::KVXBufferInputStream(KVXInputStream* chained, bool ownsChained)
    : _block(nullptr), _position(0), _size(0), _available(0), _chained(chained), _ownsChained(ownsChained)
{
}

KVXBufferInputStream::~KVXBufferInputStream()
{
    if (_ownsChained)
        delete _chained;
}

void KVXBufferInputStream::attach(KVXInputStream* chained, bool ownsChained)
{
    // Attaching the same stream again must not delete it; only the ownership changes.
    if (_ownsChained && _chained != chained)
        delete _chained;
    _chained = chained;
    _ownsChained = ownsChained;
}

uint64_t KVXBufferInputStream::available()
{
    return _chained ? _chained->available() : _available;
}

size_t KVXBufferInputStream::read(void* buffer, size_t count)
{
    if (_chained)
        return _chained->read(buffer, count);
    // Clipped to what is left: with 10 bytes left, a request for 16 gives 10 and the next one
    // gives 0.
    size_t n = count < _available ? count : _available;
    if (n) {
        std::memcpy(buffer, _block + _position, n);
        _position += n;
        _available -= n;
    }
    return n;
}

int64_t KVXBufferInputStream::seek(int origin, int64_t offset)
{
    if (_chained)
        return _chained->seek(origin, offset);
    int64_t before = int64_t(_position);
    // An origin other than current or end counts from the start.
    int64_t base = origin == kKVXSeekCurrent ? before : origin == kKVXSeekEnd ? int64_t(_size) : 0;
    int64_t target;
    // Out-of-range targets are clamped rather than refused, and an overflowing sum is first pinned
    // to the side its offset points to. In a block of 100 at position 40, an offset of -60 from
    // the current position ends at 0 and +200 ends at 100.
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? 0 : INT64_MAX;
    if (target < 0)
        target = 0;
    _position = uint64_t(target) > _size ? _size : size_t(target);
    _available = _size - _position;
    return before;
}

KVXBufferOutputStream::KVXBufferOutputStream(size_t initialSize, int64_t maximum)
    : _block(nullptr), _held(0), _capacity(0), _free(0), _chained(nullptr), _ownsChained(false), _maximum(maximum),
      _initialSize(initialSize)
{
}

KVXBufferOutputStream::KVXBufferOutputStream(KVXOutputStream* chained, bool ownsChained, size_t bufferSize)
    : _block(nullptr), _held(0), _capacity(0), _free(0), _chained(chained), _ownsChained(ownsChained), _maximum(0),
      _initialSize(bufferSize)
{
}

KVXBufferOutputStream::KVXBufferOutputStream(void* block, size_t capacity)
    : _block(static_cast<uint8_t*>(block)), _held(0), _capacity(block ? capacity : 0), _free(_capacity),
      _chained(nullptr), _ownsChained(false), _maximum(0), _initialSize(0)
{
}

KVXBufferOutputStream::~KVXBufferOutputStream()
{
    // With a nonzero initial size the block came from malloc or realloc here; with zero it is the
    // caller's and must be left alone.
    if (_initialSize)
        std::free(_block);
    if (_ownsChained)
        delete _chained;
}

// Needs a chained stream and an allocated block. If the chained stream takes 30 of 100 bytes, the
// other 70 move to the front and stay held before the throw, so a later flush() can try them
// again.
void KVXBufferOutputStream::_passOn()
{
    size_t written = _chained->write(_block, _held);
    if (written < _held) {
        // Keep what did not get through, so nothing is lost silently.
        std::memmove(_block, _block + written, _held - written);
        std::memset(_block + (_held - written), 0, written);
        _held -= written;
        _free = _capacity - _held;
        KVX_THROW(KVXIOException, u"Buffered bytes could not be passed on", "KVXCore::KVXBufferOutputStream::write");
    }
    std::memset(_block, 0, _held);
    _held = 0;
    _free = _capacity;
}

void KVXBufferOutputStream::_grow(size_t count)
{
    size_t used = _capacity - _free;
    size_t needed, doubledNeeded, doubledCapacity;
    if (__builtin_add_overflow(used, count, &needed) || __builtin_mul_overflow(needed, size_t(2), &doubledNeeded) ||
        __builtin_mul_overflow(_capacity, size_t(2), &doubledCapacity))
        KVX_THROW(KVXMemoryException, u"Failed to resize buffer", "KVXCore::KVXBufferOutputStream::write");
    // Twice the capacity or twice the need, whichever is larger: with 100 of 128 bytes used and 60
    // more to store, that is 320 rather than 256.
    size_t grown = doubledCapacity > doubledNeeded ? doubledCapacity : doubledNeeded;
    // A maximum of zero or less means no limit. The limit is held against the doubled size, not
    // against the bytes needed.
    if (_maximum > 0 && uint64_t(grown) > uint64_t(_maximum))
        KVX_THROW(KVXIOException, u"Cannot resize stream buffer - exceeded requested maximum",
                  "KVXCore::KVXBufferOutputStream::write");
    // When realloc fails the old block stays valid, and the members still describe it because they
    // change only afterwards.
    uint8_t* block = static_cast<uint8_t*>(std::realloc(_block, grown));
    if (!block)
        KVX_THROW(KVXMemoryException, u"Failed to resize buffer", "KVXCore::KVXBufferOutputStream::write");
    _block = block;
    _capacity = grown;
    _free = grown - used;
}

size_t KVXBufferOutputStream::write(const void* data, size_t count)
{
    if (count == 0)
        return 0;
    if (_initialSize == 0) {
        if (!_block)
            KVX_THROW(KVXNullPointerException, u"No buffer provided", "KVXCore::KVXBufferOutputStream::write");
        // A fixed block may take only part of the data, so callers have to check the result: with
        // 4 bytes free, a write of 10 returns 4 and the next one throws.
        size_t n = count < _free ? count : _free;
        if (n == 0)
            KVX_THROW(KVXIOException, u"Buffer full", "KVXCore::KVXBufferOutputStream::write");
        std::memcpy(_block + _held, data, n);
        _held += n;
        _free -= n;
        return n;
    }
    if (!_block) {
        _block = static_cast<uint8_t*>(std::malloc(_initialSize));
        if (!_block)
            KVX_THROW(KVXMemoryException, u"Failed to allocate buffer", "KVXCore::KVXBufferOutputStream::write");
        _capacity = _free = _initialSize;
    }
    while (count > _free) {
        // Held bytes go out first, which keeps the order and frees the whole buffer. Only when
        // nothing is held and the data still does not fit does the buffer grow: with a capacity of
        // 8 and 5 bytes held, a write of 20 passes on the 5 and then grows to 40.
        if (_chained && _capacity > _free) {
            _passOn();
            continue;
        }
        _grow(count);
    }
    std::memcpy(_block + _held, data, count);
    _held += count;
    _free -= count;
    return count;
}

void KVXBufferOutputStream::flush()
{
    // Without a chained stream the bytes simply stay in the buffer.
    if (!_chained)
        return;
    if (_held)
        _passOn();
    _chained->flush();
}

size_t KVXBufferOutputStream::bytes() const
{
    return _held;
}

// The caller owns the copy and must free it with delete[]. Without a block the copy is null and
// the result 0.
size_t KVXBufferOutputStream::buffer(uint8_t** copy) const
{
    if (!copy)
        KVX_THROW(KVXInvalidArgumentException, u"No buffer provided", "KVXCore::KVXBufferOutputStream::buffer");
    if (!_block) {
        *copy = nullptr;
        return 0;
    }
    // At least one byte is allocated, so an existing but empty block still gives a copy that is
    // not null.
    uint8_t* out = new (std::nothrow) uint8_t[_held ? _held : 1];
    if (!out)
        KVX_THROW(KVXMemoryException, u"Failed to allocate new buffer", "KVXCore::KVXBufferOutputStream::buffer");
    std::memcpy(out, _block, _held);
    *copy = out;
    return _held;
}

// Points into the live buffer and gives no ownership: a later write may move or empty it.
const uint8_t* KVXBufferOutputStream::buffer() const
{
    return _block;
}

} // namespace KVXCore
