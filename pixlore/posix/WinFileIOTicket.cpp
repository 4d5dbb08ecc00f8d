/*
 * Carries the outcome of one transfer from the run time to the caller that waits for it. The order
 * is take, begin, complete, then reset when the slot returns to the pool. The state stays pending
 * after complete until a wait observes the event and moves it on.
 */
#include "pixlore/posix/WinFileIOTicket.h"

#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/RunTimeInterface.h"

namespace Pixlore {

WinFileIOTicket::WinFileIOTicket()
    : _buffer(nullptr),
      _offsetLow(0),
      _offsetHigh(0),
      _state(kIdle),
      _status(kFailed),
      _error(0),
      _byteCount(0),
      _expectedBytes(0),
      _writing(false),
      _inUse(false)
{
}

void* WinFileIOTicket::getBuffer()
{
    return _buffer;
}

bool WinFileIOTicket::wait(int32_t milliseconds)
{
    // An idle ticket answers false at once. A failure is thrown by the first wait that sees it;
    // later waits skip this block and answer true, with the status left at failed.
    if (_status == kNoError && _state == kPending) {
        if (!_completed.wait(milliseconds))
            return false;
        _state = kCompleted;
        if (failed()) {
            _status = kFailed;
            if (_writing)
                throwException<FileIOException>("Write file error", RunTimeInterface::kWriteFailed);
            throwException<FileIOException>("Read file error", RunTimeInterface::kReadFailed);
        }
    }
    return _state == kCompleted;
}

bool WinFileIOTicket::waitForever()
{
    return wait(-1);
}

int32_t WinFileIOTicket::getState()
{
    return _state;
}

int32_t WinFileIOTicket::getStatus()
{
    return _status;
}

int32_t WinFileIOTicket::getError()
{
    return _error;
}

int32_t WinFileIOTicket::getByteCount()
{
    return _byteCount;
}

void WinFileIOTicket::begin(void* buffer, int32_t byteCount, uint32_t offsetLow, int32_t offsetHigh, bool writing)
{
    _buffer = buffer;
    _offsetLow = offsetLow;
    _offsetHigh = offsetHigh;
    _state = kPending;
    _status = kNoError;
    _error = 0;
    _byteCount = 0;
    _expectedBytes = byteCount;
    _writing = writing;
}

void WinFileIOTicket::complete(int32_t error, int32_t byteCount)
{
    _error = error;
    _byteCount = byteCount;
    // Signalled last: the event's mutex makes the error and byte count visible to the thread that
    // wakes.
    _completed.set(true);
}

void WinFileIOTicket::reset()
{
    // The event stays set until cleared, so without this the next transfer's wait would return
    // before its completion.
    _completed.set(false);
    _offsetLow = 0;
    _offsetHigh = 0;
    _state = kIdle;
    _status = kFailed;
    _buffer = nullptr;
    _inUse = false;
    _holder = std::thread::id();
}

} // namespace Pixlore
