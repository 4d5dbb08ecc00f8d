#ifndef PIXLORE_POSIX_WINFILEIOTICKET_H
#define PIXLORE_POSIX_WINFILEIOTICKET_H

#include "pixlore/posix/WinSynchronization.h"
#include "pixlore/runtime/FileIOTicket.h"

#include <thread>

namespace Pixlore {

// One slot of the run time's ticket pool. A transfer may complete at issue or
// later; either way its completion records the outcome and signals the
// ticket's event, and wait observes it.
class WinFileIOTicket : public FileIOTicket {
public:
    WinFileIOTicket();

    void* getBuffer() override;
    bool wait(int32_t milliseconds) override;
    bool waitForever() override;
    int32_t getState() override;
    int32_t getStatus() override;
    int32_t getError() override;
    int32_t getByteCount() override;

    // The run time's side: a slot is taken, a transfer begun on it and
    // completed, and the slot reset when it goes back to the pool.
    bool inUse() const { return _inUse; }
    bool heldBy(std::thread::id thread) const { return _inUse && _holder == thread; }
    void take()
    {
        _inUse = true;
        _holder = std::this_thread::get_id();
    }
    void begin(void* buffer, int32_t byteCount, uint32_t offsetLow, int32_t offsetHigh, bool writing);
    void complete(int32_t error, int32_t byteCount);
    // The completion reported an error or fewer bytes than asked.
    bool failed() const { return _error != 0 || _byteCount != _expectedBytes; }
    bool writing() const { return _writing; }
    void reset();

private:
    void* _buffer;
    uint32_t _offsetLow;
    int32_t _offsetHigh;
    int32_t _state;
    int32_t _status;
    int32_t _error;
    int32_t _byteCount;
    int32_t _expectedBytes;
    bool _writing;
    bool _inUse;
    std::thread::id _holder; // the issuing thread, while in use
    WinEvent _completed;
};

} // namespace Pixlore

#endif
