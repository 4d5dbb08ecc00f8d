/*
 * Passes operand bytes between callers and a window that is replaced from outside, keeping the
 * overflow in a pending buffer. When writing, bytes go to the window directly or through deflate,
 * and what does not fit waits for flushPending after the next setWindow. When reading, pending
 * bytes are delivered before window bytes, and inflate fills the pending buffer ahead of demand.
 * Both directions share the buffer, the window and one zlib stream, so an object serves one
 * direction at a time and needs reset before it turns round.
 */
#include "kvx/publisher/Y3DDataAccumulator.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Inflated in one go when an operand asks for less.
const size_t kReadAhead = 16384;
// Deflated in one go when operands are smaller.
const size_t kWriteBatch = 16384;

// zlib counts in uInt; larger spans go through in pieces.
uInt zlibCount(size_t n)
{
    // With a 32-bit unsigned int, a span of 5,000,000,000 bytes is offered as 4,294,967,295, and
    // the calling loop offers the rest on a later round.
    return uInt(std::min<size_t>(n, UINT_MAX));
}

} // namespace

Y3DDataAccumulator::Y3DDataAccumulator()
    : _pending(nullptr),
      _pendingCapacity(0),
      _pendingPosition(0),
      _pendingLength(0),
      _window(nullptr),
      _windowRemaining(0),
      _neededLength(0),
      _totalWritten(0),
      _zlibState(kNone),
      _compressed(false)
{
    // Zeroed allocator fields make zlib use its default memory functions.
    std::memset(&_zlib, 0, sizeof _zlib);
}

Y3DDataAccumulator::~Y3DDataAccumulator()
{
    _endZlib();
    delete[] _pending;
}

void Y3DDataAccumulator::setWindow(unsigned char* buffer, size_t size)
{
    // The window belongs to the caller and is never freed here. Pending bytes stay as they are;
    // when writing, flushPending moves them into the new window.
    _window = buffer;
    _windowRemaining = buffer ? size : 0;
}

bool Y3DDataAccumulator::_reserve(size_t capacity)
{
    // Capacity is measured from the start of the buffer, not from _pendingPosition. If no growth
    // is needed the waiting bytes do not move, so a caller that wants to append moves them to the
    // front first.
    if (capacity <= _pendingCapacity)
        return true;
    unsigned char* grown = new (std::nothrow) unsigned char[capacity];
    if (!grown)
        return false;
    if (_pendingLength)
        std::memcpy(grown, _pending + _pendingPosition, _pendingLength);
    delete[] _pending;
    _pending = grown;
    _pendingCapacity = capacity;
    _pendingPosition = 0;
    return true;
}

bool Y3DDataAccumulator::_keepPending(const unsigned char* data, size_t count)
{
    // Whatever was pending is dropped, so callers come here only with nothing waiting. The data
    // must lie outside the pending buffer, which _reserve may replace.
    _pendingPosition = 0;
    _pendingLength = 0;
    if (!_reserve(count))
        return false;
    std::memcpy(_pending, data, count);
    _pendingLength = count;
    return true;
}

int Y3DDataAccumulator::_deflate(const unsigned char*& input, size_t& inputLeft, int flush, bool& ended)
{
    ended = false;
    // Ends when the window is full or the input is used up. When finishing it also runs without
    // input, since zlib may still hold output of its own.
    while (_windowRemaining > 0 && (inputLeft > 0 || flush == Z_FINISH)) {
        _zlib.next_in = const_cast<Bytef*>(input);
        _zlib.avail_in = zlibCount(inputLeft);
        _zlib.next_out = _window;
        _zlib.avail_out = zlibCount(_windowRemaining);
        const uInt inBefore = _zlib.avail_in;
        const uInt outBefore = _zlib.avail_out;
        // Finishing is asked only once the last input is in zlib's hands.
        int rc = deflate(&_zlib, flush == Z_FINISH && inBefore == inputLeft ? Z_FINISH : Z_NO_FLUSH);
        const size_t used = inBefore - _zlib.avail_in;
        const size_t produced = outBefore - _zlib.avail_out;
        input += used;
        inputLeft -= used;
        _window += produced;
        _windowRemaining -= produced;
        // With compression on, the total counts deflated bytes as they reach the window, not the
        // operand bytes.
        _totalWritten += produced;
        if (rc == Z_STREAM_END) {
            ended = true;
            return TK_Complete;
        }
        // There was room, and input or a finish request, so a round that moves nothing would
        // repeat forever.
        if (rc != Z_OK || (used == 0 && produced == 0))
            return TK_Error;
    }
    return TK_Complete;
}

int Y3DDataAccumulator::write(const void* data, size_t count)
{
    if (count == 0)
        return TK_Complete;
    // Nothing has been taken at this point, so the caller can repeat the whole operand once there
    // is a new window.
    if (_windowRemaining == 0)
        return TK_Pending;
    const unsigned char* input = static_cast<const unsigned char*>(data);

    if (_compressed) {
        // Small operands gather in the pending buffer and go to zlib together
        // (at the latest when the next window comes or compression ends).
        if (_pendingLength + count <= kWriteBatch)
            return _appendPending(input, count) ? TK_Complete : TK_Error;
    }
    // Bytes still waiting go first, or the stream would be reordered.
    if (_pendingLength) {
        if (flushPending() != TK_Complete)
            return TK_Error;
        // The window filled up before the older bytes were out, so none of the new operand is
        // taken.
        if (_pendingLength)
            return TK_Pending;
    }

    if (_compressed) {
        size_t left = count;
        bool ended;
        if (_deflate(input, left, Z_NO_FLUSH, ended) != TK_Complete)
            return TK_Error;
        if (_windowRemaining > 0 || left == 0)
            return TK_Complete;
        // The rest stays uncompressed until the next window, where it is deflated.
        return _keepPending(input, left) ? TK_Complete : TK_Error;
    }

    const size_t fits = std::min(count, _windowRemaining);
    // Room for the overflow is obtained before any operand byte is copied or counted, so a failure
    // here leaves the operand untaken and _keepPending below needs no further memory.
    if (fits < count && !_reserve(count - fits))
        return TK_Error;
    // Counts the whole operand now, including the part that waits: with 100 bytes of window and
    // 150 to write, 100 are copied, 50 wait and the total rises by 150.
    _totalWritten += count;
    std::memcpy(_window, input, fits);
    _window += fits;
    _windowRemaining -= fits;
    if (fits < count)
        _keepPending(input + fits, count - fits);
    return TK_Complete;
}

bool Y3DDataAccumulator::_appendPending(const unsigned char* data, size_t count)
{
    if (_pendingPosition) {
        std::memmove(_pending, _pending + _pendingPosition, _pendingLength);
        _pendingPosition = 0;
    }
    // Asking for a full batch at once keeps a run of small operands from growing the buffer again
    // and again.
    if (!_reserve(std::max(_pendingLength + count, kWriteBatch)))
        return false;
    std::memcpy(_pending + _pendingLength, data, count);
    _pendingLength += count;
    return true;
}

// TK_Complete does not mean the buffer is empty, only that nothing failed. Callers check
// _pendingLength to see whether the window ran out first.
int Y3DDataAccumulator::flushPending()
{
    if (_pendingLength == 0 || _windowRemaining == 0)
        return TK_Complete;
    if (_compressed) {
        const unsigned char* input = _pending + _pendingPosition;
        size_t left = _pendingLength;
        bool ended;
        int rc = _deflate(input, left, Z_NO_FLUSH, ended);
        // The input pointer has moved on inside the pending buffer. If 6,000 of 10,000 bytes at
        // position 0 were taken, position becomes 6,000 and length 4,000.
        _pendingPosition = left ? size_t(input - _pending) : 0;
        _pendingLength = left;
        return rc;
    }
    // Counted in the total when they were written.
    const size_t n = std::min(_pendingLength, _windowRemaining);
    std::memcpy(_window, _pending + _pendingPosition, n);
    _window += n;
    _windowRemaining -= n;
    _pendingPosition += n;
    _pendingLength -= n;
    if (_pendingLength == 0)
        _pendingPosition = 0;
    return TK_Complete;
}

int Y3DDataAccumulator::read(void* destination, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (count == 0)
        return TK_Complete;
    // Most small reads of a compressed stream can end here, served from what an earlier inflate
    // call produced.
    if (_pendingLength >= count) {
        std::memcpy(out, _pending + _pendingPosition, count);
        _pendingPosition += count;
        _pendingLength -= count;
        if (_pendingLength == 0)
            _pendingPosition = 0;
        return TK_Complete;
    }

    if (_compressed) {
        if (_windowRemaining == 0)
            return TK_Pending;
        // Inflated bytes wait at the start of the pending buffer: those of an
        // earlier, unfinished request first, then as much as the input gives
        // (zlib called once per handful of operands, not once per operand).
        if (_pendingPosition) {
            std::memmove(_pending, _pending + _pendingPosition, _pendingLength);
            _pendingPosition = 0;
        }
        // Reserving at least count leaves output room for as long as the loop below runs. Anything
        // beyond count is read ahead for later requests.
        if (!_reserve(std::max(count, kReadAhead)))
            return TK_Error;

        bool ended = false;
        while (_pendingLength < count && _windowRemaining > 0) {
            _zlib.next_in = _window;
            _zlib.avail_in = zlibCount(_windowRemaining);
            _zlib.next_out = _pending + _pendingLength;
            _zlib.avail_out = zlibCount(_pendingCapacity - _pendingLength);
            const uInt inBefore = _zlib.avail_in;
            const uInt outBefore = _zlib.avail_out;
            int rc = inflate(&_zlib, Z_NO_FLUSH);
            const size_t used = inBefore - _zlib.avail_in;
            _pendingLength += outBefore - _zlib.avail_out;
            _window += used;
            _windowRemaining -= used;
            // The window now stands just behind the zlib stream, where uncompressed bytes may
            // follow.
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (rc != Z_OK || (used == 0 && outBefore == _zlib.avail_out))
                return TK_Error;
        }
        if (ended) {
            // Ended here rather than through _endZlib because the result is checked. The state is
            // reset before that check, so the stream is not ended twice.
            int rc = inflateEnd(&_zlib);
            _zlibState = kNone;
            _compressed = false;
            if (rc != Z_OK)
                return TK_Error;
        }

        if (_pendingLength >= count) {
            std::memcpy(out, _pending, count);
            _pendingPosition = count;
            _pendingLength -= count;
            if (_pendingLength == 0)
                _pendingPosition = 0;
            return TK_Complete;
        }
        // The same request later continues from what has arrived.
        if (_windowRemaining == 0)
            return TK_Pending;
        // Input left over with output missing is a broken zlib stream, unless
        // the stream has ended and what follows is not compressed.
        if (!ended)
            return TK_Error;
    }

    // Nothing is consumed when the bytes fall short, so the next window must start with the unread
    // bytes of this one. With 3 pending and 4 in the window, a read of 8 waits and records 8; with
    // 10 in the window it takes 3 and then 5.
    if (count > _pendingLength + _windowRemaining) {
        _neededLength = count;
        return TK_Pending;
    }
    const size_t fromPending = _pendingLength;
    if (fromPending)
        std::memcpy(out, _pending + _pendingPosition, fromPending);
    std::memcpy(out + fromPending, _window, count - fromPending);
    _window += count - fromPending;
    _windowRemaining -= count - fromPending;
    _pendingPosition = 0;
    _pendingLength = 0;
    return TK_Complete;
}

int Y3DDataAccumulator::startDeflate(int level)
{
    // One z_stream serves both directions, so a running stream has to end before another starts.
    if (_zlibState != kNone)
        return TK_Error;
    // Bytes written before compression began must leave uncompressed.
    if (_pendingLength)
        return TK_Pending;
    std::memset(&_zlib, 0, sizeof _zlib);
    if (deflateInit(&_zlib, level) != Z_OK)
        return TK_Error;
    _zlibState = kDeflating;
    _compressed = true;
    return TK_Complete;
}

int Y3DDataAccumulator::finishDeflate()
{
    // Nothing to finish counts as done, so a call after completion does no harm.
    if (_zlibState != kDeflating)
        return TK_Complete;
    if (flushPending() != TK_Complete)
        return TK_Error;
    // The caller supplies a new window and calls again. Finishing may start only when no operand
    // bytes wait, because zlib takes no further input after Z_FINISH.
    if (_pendingLength || _windowRemaining == 0)
        return TK_Pending;
    const unsigned char* input = nullptr;
    size_t left = 0;
    bool ended;
    if (_deflate(input, left, Z_FINISH, ended) != TK_Complete)
        return TK_Error;
    // The window filled before the end of the stream was written; the next call carries on with
    // the same zlib state.
    if (!ended)
        return TK_Pending;
    _endZlib();
    _compressed = false;
    return TK_Complete;
}

int Y3DDataAccumulator::startInflate()
{
    // Unlike startDeflate, this does not ask for an empty pending buffer: bytes already there are
    // delivered ahead of the inflated ones.
    if (_zlibState != kNone)
        return TK_Error;
    std::memset(&_zlib, 0, sizeof _zlib);
    if (inflateInit(&_zlib) != Z_OK)
        return TK_Error;
    _zlibState = kInflating;
    _compressed = true;
    return TK_Complete;
}

void Y3DDataAccumulator::reset()
{
    // The buffer keeps its memory for reuse, and _totalWritten runs on across resets.
    _endZlib();
    _compressed = false;
    _pendingPosition = 0;
    _pendingLength = 0;
    _neededLength = 0;
    _window = nullptr;
    _windowRemaining = 0;
}

void Y3DDataAccumulator::_endZlib()
{
    // The state picks the matching end call and is then cleared, so calling this again does
    // nothing. It leaves _compressed to the caller.
    if (_zlibState == kDeflating)
        deflateEnd(&_zlib);
    else if (_zlibState == kInflating)
        inflateEnd(&_zlib);
    _zlibState = kNone;
}
