/*
 * Implements the run time's services on POSIX calls: locks, memory figures, files, transfers and
 * text conversion. An opened file is kept as a record in _files, and callers hold only its id,
 * which later calls turn back into a descriptor. A read or write takes a ticket from a pool, runs
 * to its end before returning, and hands back a ticket that is already completed. The caller gives
 * it back with releaseTicket. The registry lock guards _files and _poolMutex guards the tickets;
 * the transfer itself runs under neither.
 */
#include "pixlore/posix/WindowsRunTime.h"

#include "pixlore/posix/CodePage.h"
#include "pixlore/posix/RegularFile.h"
#include "pixlore/posix/SystemFigures.h"
#include "pixlore/posix/WinHeap.h"
#include "pixlore/posix/WinSynchronization.h"
#include "pixlore/runtime/FileSpecifier.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Pixlore {

namespace {

// Resource shortages are retried a bounded number of times before the
// transfer counts as failed.
const int kShortageRetries = 50;

bool isShortage(int error)
{
    return error == EAGAIN || error == ENOMEM || error == ENOBUFS;
}

// Moves the whole range, continuing after partial transfers. Answers the
// error number (0 for none); moved holds the bytes transferred.
int transferAll(bool writing, int descriptor, char* buffer, size_t count, off_t offset, size_t& moved)
{
    // Positional calls leave the descriptor's file position alone, so transfers sharing a
    // descriptor do not disturb each other's offsets.
    moved = 0;
    int shortages = 0;
    while (moved < count) {
        ssize_t done = writing ? pwrite(descriptor, buffer + moved, count - moved, offset + off_t(moved))
                               : pread(descriptor, buffer + moved, count - moved, offset + off_t(moved));
        if (done > 0) {
            moved += static_cast<size_t>(done);
            continue;
        }
        // The error stays 0 for a short read; the ticket notices it by comparing byte counts, so
        // _transfer still fails it.
        if (done == 0)
            return writing ? ENOSPC : 0; // a read that meets the end of the file comes up short
        int error = errno;
        if (error == EINTR)
            continue;
        // The count covers the whole range and is not reset by progress: the 51st shortage ends
        // the transfer. At 100 ms a pause, a write sleeps for about 5 seconds in total before
        // giving up.
        if (isShortage(error) && ++shortages <= kShortageRetries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(writing ? 100 : 1));
            continue;
        }
        return error;
    }
    return 0;
}

// Regular files only, read in pages at random.
int openRegular(const std::string& path, int flags, mode_t mode)
{
    int descriptor = openRegularFile(path, flags, mode);
    // Only a hint to the kernel, so its result is ignored.
    if (descriptor >= 0)
        posix_fadvise(descriptor, 0, 0, POSIX_FADV_RANDOM);
    return descriptor;
}

} // namespace

WindowsRunTime::WindowsRunTime() : _files(0x7fffffff)
{
    _files.ensureLock();
}

WindowsRunTime::~WindowsRunTime()
{
    // Files still open are closed here. Taking index 0 each time works because every removal
    // shrinks the list.
    _files.lock();
    while (_files.getCount() > 0) {
        OpenFile* record = static_cast<OpenFile*>(_files.getAt(0));
        _files.removeObject(record);
        close(record->descriptor);
        delete record;
    }
    _files.unlock();
    _files.clear();
}

double WindowsRunTime::hypot(double a, double b)
{
    return std::hypot(a, b);
}

ReadManyWriteOneLock* WindowsRunTime::createReadWriteLock()
{
    // Null when memory runs out, as with the other create calls here, so callers must check.
    return new (std::nothrow) WinReadWriteLock;
}

MutexLock* WindowsRunTime::createMutexLock()
{
    return new (std::nothrow) WinMutexLock;
}

Event* WindowsRunTime::createEvent()
{
    return new (std::nothrow) WinEvent;
}

bool WindowsRunTime::getMemoryStatus(int32_t* totalKB, int32_t* availableKB)
{
    // Either pointer may be null when that figure is not wanted. The answer is true even if the
    // figures could not be read.
    SystemFigures::Memory memory = SystemFigures::readMemory();
    if (totalKB)
        *totalKB = SystemFigures::toClampedKB(memory.totalPhysical);
    if (availableKB)
        *availableKB = SystemFigures::toClampedKB(memory.availablePhysical);
    return true;
}

Heap* WindowsRunTime::createHeap(int32_t blockKB, int32_t blockCount)
{
    return new (std::nothrow) WinHeap(blockKB, blockCount);
}

int64_t WindowsRunTime::getFreeDiskSpace(const StringBuffer& path)
{
    // 0 stands both for a path that cannot be converted and for a volume with nothing free.
    std::string name;
    if (!CodePage::fileSystemPath(path, name))
        return 0;
    return SystemFigures::freeDiskBytes(name);
}

bool WindowsRunTime::_pathOf(const FileSpecifier* file, std::string& path)
{
    // The tests run in this order so that a null or non-path specifier is turned away before its
    // path is read.
    return file && file->type() == FileSpecifier::kFileSystemPath && CodePage::fileSystemPath(file->path(), path);
}

int32_t WindowsRunTime::_register(int descriptor, const std::string& path)
{
    // Takes over the descriptor: on failure it is closed here, so callers just pass the -1 on.
    OpenFile* record = new (std::nothrow) OpenFile{descriptor, path};
    if (!record) {
        close(descriptor);
        return -1;
    }
    _files.lock();
    int32_t id;
    try {
        id = _files.add(record);
    } catch (const std::bad_alloc&) {
        _files.unlock();
        close(descriptor);
        delete record;
        return -1;
    }
    _files.unlock();
    return id;
}

int WindowsRunTime::_descriptorOf(int32_t file)
{
    // The lock covers the lookup alone. The descriptor is used after it is released, so a file
    // must stay open until transfers on it have returned.
    _files.lock();
    OpenFile* record = static_cast<OpenFile*>(_files.find(file));
    int descriptor = record ? record->descriptor : -1;
    _files.unlock();
    return descriptor;
}

int32_t WindowsRunTime::openFileForRead(const FileSpecifier* file)
{
    std::string path;
    if (!_pathOf(file, path))
        return -1;
    int descriptor = openRegular(path, O_RDONLY, 0);
    return descriptor < 0 ? -1 : _register(descriptor, path);
}

int32_t WindowsRunTime::createFileForWrite(const FileSpecifier* file)
{
    // An existing file is refused with -1, not truncated. The descriptor is write-only, so reads
    // through this id fail.
    std::string path;
    if (!_pathOf(file, path))
        return -1;
    // O_EXCL also refuses a name that is a symbolic link.
    int descriptor = openRegular(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    return descriptor < 0 ? -1 : _register(descriptor, path);
}

int32_t WindowsRunTime::createTemporaryFile(const FileSpecifier* file)
{
    std::string path;
    if (!_pathOf(file, path))
        return -1;
    int descriptor = -1;
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        // A folder: the file gets no name at all.
        descriptor = open(path.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
        // O_TMPFILE depends on the file system. The fallback makes a uniquely named file and
        // unlinks it at once; mkostemp writes the chosen name over the X characters, hence the
        // local string.
        if (descriptor < 0) {
            std::string name = path + "/pixloreXXXXXX";
            descriptor = mkostemp(&name[0], O_CLOEXEC);
            if (descriptor >= 0 && unlink(name.c_str()) != 0) {
                close(descriptor);
                descriptor = -1;
            }
        }
    } else {
        // Created exclusively, so neither a file of someone's nor a planted
        // link is taken over, and unlinked at once: the file lives as long
        // as its descriptor.
        descriptor = openRegular(path, O_RDWR | O_CREAT | O_EXCL, 0600);
        // If the name cannot be removed the call fails, since the file would otherwise outlive its
        // descriptor.
        if (descriptor >= 0 && unlink(path.c_str()) != 0) {
            close(descriptor);
            descriptor = -1;
        }
    }
    if (descriptor < 0)
        return -1;
    // Needed for the folder branch, which does not go through openRegular.
    posix_fadvise(descriptor, 0, 0, POSIX_FADV_RANDOM);
    return _register(descriptor, path);
}

int64_t WindowsRunTime::setFileSize(int32_t file, int64_t size)
{
    // The answer is the size actually in force, or -1 for an unknown file. A negative size changes
    // nothing and so acts as a query: -1 on a file of 8192 bytes answers 8192.
    int descriptor = _descriptorOf(file);
    if (descriptor < 0)
        return -1;
    // A refused size leaves the file as it was, which the answer shows.
    int resized = size >= 0 ? ftruncate(descriptor, static_cast<off_t>(size)) : -1;
    static_cast<void>(resized);
    struct stat status;
    if (fstat(descriptor, &status) != 0)
        return -1;
    return static_cast<int64_t>(status.st_size);
}

void WindowsRunTime::closeFile(int32_t file)
{
    _files.lock();
    // Once the id is removed no new lookup can find the record, so closing and deleting it need no
    // lock.
    IdRegistry::Node* node = _files.remove(file);
    OpenFile* record = node ? static_cast<OpenFile*>(node->object) : nullptr;
    _files.unlock();
    if (!record)
        return;
    close(record->descriptor);
    delete record;
}

WinFileIOTicket* WindowsRunTime::_takeTicket()
{
    std::unique_lock<std::mutex> hold(_poolMutex);
    for (;;) {
        // The fixed slots come first, then extra ones made earlier and since released.
        for (WinFileIOTicket& ticket : _tickets)
            if (!ticket.inUse()) {
                ticket.take();
                return &ticket;
            }
        for (WinFileIOTicket& ticket : _extraTickets)
            if (!ticket.inUse()) {
                ticket.take();
                return &ticket;
            }
        std::thread::id self = std::this_thread::get_id();
        // A thread that already holds a fixed ticket may be the very one whose release the others
        // await. Letting it sleep could deadlock, so it gets an extra ticket instead.
        bool holdsSome = false;
        for (const WinFileIOTicket& ticket : _tickets)
            holdsSome = holdsSome || ticket.heldBy(self);
        if (holdsSome) {
            // Callers keep the address, so the container must not move its elements as it grows.
            _extraTickets.emplace_back();
            _extraTickets.back().take();
            return &_extraTickets.back();
        }
        // Gives up the mutex while asleep. After any wake the loop scans again, because another
        // thread may have taken the slot first.
        _ticketReleased.wait(hold);
    }
}

WinFileIOTicket* WindowsRunTime::_slotOf(FileIOTicket* ticket)
{
    // Compares addresses without touching the ticket, so a null or foreign pointer simply matches
    // nothing. releaseTicket calls this with _poolMutex held.
    for (WinFileIOTicket& candidate : _tickets)
        if (&candidate == ticket)
            return &candidate;
    for (WinFileIOTicket& candidate : _extraTickets)
        if (&candidate == ticket)
            return &candidate;
    return nullptr;
}

FileIOTicket* WindowsRunTime::_transfer(bool writing, void* buffer, int32_t byteCount, uint32_t offsetLow,
                                        int32_t offsetHigh, int32_t file)
{
    // May block until a slot is free. From here on the ticket must reach either the caller or
    // releaseTicket, or its slot stays taken.
    WinFileIOTicket* ticket = _takeTicket();
    ticket->begin(buffer, byteCount, offsetLow, offsetHigh, writing);
    // The inner cast stops a negative high half from spreading its sign. High 1 and low 16 give
    // 4294967312; a high half with its top bit set gives a negative offset, refused below as
    // EINVAL.
    uint64_t raw = static_cast<uint64_t>(static_cast<uint32_t>(offsetHigh)) << 32 | offsetLow;
    int64_t offset = static_cast<int64_t>(raw);
    int descriptor = _descriptorOf(file);
    int error = 0;
    size_t moved = 0;
    if (descriptor < 0)
        error = EBADF;
    else if (byteCount < 0 || offset < 0 || (!buffer && byteCount > 0))
        error = EINVAL;
    else
        error = transferAll(writing, descriptor, static_cast<char*>(buffer), static_cast<size_t>(byteCount),
                            static_cast<off_t>(offset), moved);
    // Completed even when the arguments were refused, so failed() covers those cases too. A count
    // of 0 on an open file succeeds without any input or output.
    ticket->complete(error, static_cast<int32_t>(moved));
    if (ticket->failed()) {
        // Released before throwing, because the caller never receives the ticket and could not
        // return it.
        releaseTicket(ticket);
        if (writing)
            throwException<FileIOException>("Write file error", kWriteFailed);
        throwException<FileIOException>("Read file error", kReadFailed);
    }
    return ticket;
}

FileIOTicket* WindowsRunTime::readFileAsync(void* buffer, int32_t byteCount, uint32_t offsetLow, int32_t offsetHigh,
                                            int32_t file)
{
    return _transfer(false, buffer, byteCount, offsetLow, offsetHigh, file);
}

FileIOTicket* WindowsRunTime::writeFileAsync(void* buffer, int32_t byteCount, uint32_t offsetLow, int32_t offsetHigh,
                                             int32_t file)
{
    return _transfer(true, buffer, byteCount, offsetLow, offsetHigh, file);
}

void WindowsRunTime::releaseTicket(FileIOTicket* ticket)
{
    {
        std::lock_guard<std::mutex> hold(_poolMutex);
        WinFileIOTicket* slot = _slotOf(ticket);
        // A ticket that is not from this pool is ignored and wakes no one.
        if (!slot)
            return;
        slot->reset();
    }
    // One freed slot can serve one waiter, so one is woken, after the mutex is released.
    _ticketReleased.notify_one();
}

void WindowsRunTime::convertString(const StringBuffer& source, StringBuffer& target, int32_t encoding)
{
    CodePage::convertString(source, target, encoding);
}

void WindowsRunTime::convertToWide(const StringBuffer& source, StringBuffer& target)
{
    CodePage::convertToWide(source, target);
}

int32_t WindowsRunTime::multibyteByteLength(const char* text)
{
    return CodePage::multibyteByteLength(text);
}

void WindowsRunTime::assertFailed(const char* expression, const char* file, int32_t line)
{
    // What the C library's assert does: report, then abort.
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file ? file : "?", line, expression ? expression : "?");
    std::abort();
}

bool WindowsRunTime::isLoggingEnabled()
{
    const char* value = std::getenv("PIXLORELOGGING");
    // Only the exact value 1 turns logging on; an unset variable, 01 or true leaves it off.
    return value && std::strlen(value) < 256 && std::strcmp(value, "1") == 0;
}

WindowsRunTime* createRunTime()
{
    // The caller owns the result, which is null when memory for the object cannot be had.
    return new (std::nothrow) WindowsRunTime;
}

} // namespace Pixlore
