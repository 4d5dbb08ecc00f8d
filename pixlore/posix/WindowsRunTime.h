#ifndef PIXLORE_POSIX_WINDOWSRUNTIME_H
#define PIXLORE_POSIX_WINDOWSRUNTIME_H

#include "pixlore/posix/WinFileIOTicket.h"
#include "pixlore/runtime/IdRegistry.h"
#include "pixlore/runtime/RunTimeInterface.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace Pixlore {

// The run time over POSIX. Transfers are made with pread and pwrite when they
// are issued, so every ticket handed out has completed; files are plain
// descriptors numbered by an id registry. A thread that finds all 200 tickets
// held waits for a release, unless it holds some itself: it could never be
// woken, and gets one more ticket instead.
class WindowsRunTime : public RunTimeInterface {
public:
    static const int kTicketCount = 200;

    WindowsRunTime();
    ~WindowsRunTime() override;
    WindowsRunTime(const WindowsRunTime&) = delete;
    WindowsRunTime& operator=(const WindowsRunTime&) = delete;

    double hypot(double a, double b) override;
    ReadManyWriteOneLock* createReadWriteLock() override;
    MutexLock* createMutexLock() override;
    Event* createEvent() override;
    bool getMemoryStatus(int32_t* totalKB, int32_t* availableKB) override;
    Heap* createHeap(int32_t blockKB, int32_t blockCount) override;
    int64_t getFreeDiskSpace(const StringBuffer& path) override;

    int32_t openFileForRead(const FileSpecifier* file) override;
    int32_t createFileForWrite(const FileSpecifier* file) override;
    int32_t createTemporaryFile(const FileSpecifier* file) override;
    int64_t setFileSize(int32_t file, int64_t size) override;
    void closeFile(int32_t file) override;

    FileIOTicket* readFileAsync(void* buffer, int32_t byteCount, uint32_t offsetLow, int32_t offsetHigh,
                                int32_t file) override;
    FileIOTicket* writeFileAsync(void* buffer, int32_t byteCount, uint32_t offsetLow, int32_t offsetHigh,
                                 int32_t file) override;
    void releaseTicket(FileIOTicket* ticket) override;

    void convertString(const StringBuffer& source, StringBuffer& target, int32_t encoding) override;
    void convertToWide(const StringBuffer& source, StringBuffer& target) override;
    int32_t multibyteByteLength(const char* text) override;
    [[noreturn]] void assertFailed(const char* expression, const char* file, int32_t line) override;
    bool isLoggingEnabled() override;

private:
    struct OpenFile {
        int descriptor;
        std::string path;
    };

    static bool _pathOf(const FileSpecifier* file, std::string& path);
    int32_t _register(int descriptor, const std::string& path);
    int _descriptorOf(int32_t file);
    WinFileIOTicket* _takeTicket();
    WinFileIOTicket* _slotOf(FileIOTicket* ticket);
    FileIOTicket* _transfer(bool writing, void* buffer, int32_t byteCount, uint32_t offsetLow, int32_t offsetHigh,
                            int32_t file);

    std::mutex _poolMutex;
    std::condition_variable _ticketReleased;
    WinFileIOTicket _tickets[kTicketCount];
    std::deque<WinFileIOTicket> _extraTickets; // kept for reuse once made
    IdRegistry _files;
};

// The run time the session creates; null when memory runs out.
WindowsRunTime* createRunTime();

} // namespace Pixlore

#endif
