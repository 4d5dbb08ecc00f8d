#ifndef PIXLORE_RUNTIME_RUNTIMEINTERFACE_H
#define PIXLORE_RUNTIME_RUNTIMEINTERFACE_H

#include "pixlore/runtime/FileIOTicket.h"
#include "pixlore/runtime/Heap.h"
#include "pixlore/runtime/StringBuffer.h"
#include "pixlore/runtime/Synchronization.h"

#include <cstdint>

namespace Pixlore {

class FileSpecifier;

// The one way the library reaches the operating system.
class RunTimeInterface {
public:
    // Codes of the FileIOException that a failed or short transfer raises.
    enum TransferErrorCode : int32_t { kReadFailed = 4, kWriteFailed = 5 };

    virtual ~RunTimeInterface() = default;

    virtual double hypot(double a, double b) = 0;
    // Each null when memory runs out.
    virtual ReadManyWriteOneLock* createReadWriteLock() = 0;
    virtual MutexLock* createMutexLock() = 0;
    virtual Event* createEvent() = 0;
    // Total and available physical memory in KB, each at most 2147483647.
    virtual bool getMemoryStatus(int32_t* totalKB, int32_t* availableKB) = 0;
    virtual Heap* createHeap(int32_t blockKB, int32_t blockCount) = 0;
    // Bytes free to the caller on the volume that holds the path (which need
    // not exist yet); 0 when that cannot be learnt.
    virtual int64_t getFreeDiskSpace(const StringBuffer& path) = 0;

    // The open operations answer a file id, or -1 for a null specifier, an
    // empty path, a type other than 0, or a failed open.
    virtual int32_t openFileForRead(const FileSpecifier* file) = 0;
    // Fails when the file exists.
    virtual int32_t createFileForWrite(const FileSpecifier* file) = 0;
    // A paging file for reading and writing, created exclusively (mode 0600)
    // and gone when it is closed; its name is free again at once. A folder
    // gets a file without a name; an existing file is refused.
    virtual int32_t createTemporaryFile(const FileSpecifier* file) = 0;
    // Sets the end of the file and answers the resulting size (-1 on failure).
    virtual int64_t setFileSize(int32_t file, int64_t size) = 0;
    virtual void closeFile(int32_t file) = 0;

    // Start a transfer at the 64-bit offset (offsetHigh:offsetLow). A
    // transfer that cannot be made, or moves fewer bytes than asked, raises
    // FileIOException: from here when that is known at issue (its ticket is
    // then already back in the pool), else from the ticket's wait. While
    // every ticket of the pool is held, the call waits for one to be released.
    virtual FileIOTicket* readFileAsync(void* buffer, int32_t byteCount, uint32_t offsetLow, int32_t offsetHigh,
                                        int32_t file) = 0;
    virtual FileIOTicket* writeFileAsync(void* buffer, int32_t byteCount, uint32_t offsetLow, int32_t offsetHigh,
                                         int32_t file) = 0;
    virtual void releaseTicket(FileIOTicket* ticket) = 0;

    virtual void convertString(const StringBuffer& source, StringBuffer& target, int32_t encoding) = 0;
    virtual void convertToWide(const StringBuffer& source, StringBuffer& target) = 0;
    virtual int32_t multibyteByteLength(const char* text) = 0;
    [[noreturn]] virtual void assertFailed(const char* expression, const char* file, int32_t line) = 0;
    // True when "PIXLORELOGGING" holds exactly "1". The library writes no log.
    virtual bool isLoggingEnabled() = 0;
};

} // namespace Pixlore

#endif
