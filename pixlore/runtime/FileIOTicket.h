#ifndef PIXLORE_RUNTIME_FILEIOTICKET_H
#define PIXLORE_RUNTIME_FILEIOTICKET_H

#include <cstdint>

namespace Pixlore {

// One asynchronous file transfer. The issuer owns it until it hands it back
// to the run time, waits for it on the issuing thread before using the
// buffer, and never touches it after handing it back.
class FileIOTicket {
public:
    enum State : int32_t { kIdle = 0, kCompleted = 1, kPending = 2 };
    enum Status : int32_t { kNoError = 0, kFailed = 1 };

    virtual ~FileIOTicket() = default;
    // The buffer of the transfer; null while the ticket is free.
    virtual void* getBuffer() = 0;
    // Waits up to the time limit (negative: without end) for the transfer to
    // complete and answers whether it has. A transfer that failed or moved
    // fewer bytes than asked raises FileIOException.
    virtual bool wait(int32_t milliseconds) = 0;
    virtual bool waitForever() = 0;
    virtual int32_t getState() = 0;
    virtual int32_t getStatus() = 0;
    // What the completion recorded: the error number (0 for none) and the bytes moved.
    virtual int32_t getError() = 0;
    virtual int32_t getByteCount() = 0;
};

} // namespace Pixlore

#endif
