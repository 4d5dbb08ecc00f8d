/*
 * Emulates Win32 file handles, file times and the temporary folder with Linux system calls.
 * CreateFileW opens a descriptor, checks that it is a plain file, marks its access and sharing as
 * record locks, truncates if asked, and then stores the descriptor in a mutex-guarded table under
 * a made-up handle value. CloseHandle and GetFileTime go back through that table, and closing the
 * descriptors is what drops the locks. Times pass through one tick count since 1601, which
 * FileTimeToSystemTime splits into a calendar date.
 */
#include "platform/win/FileSystem.h"

#include "platform/win/CodePage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The share-mode bytes: a handle holds a read lock on the byte of each
// access it has and of each access it refuses to share. Far beyond any
// file's data, so they never cover bytes a program reads or writes.
constexpr off_t kShareBase = off_t(1) << 62;
// Offsets from kShareBase. A handle that reads and shares only reading holds bytes 0 and 3; a
// later open for writing finds byte 3 held and is refused.
enum ShareByte : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

// Copied by value out of the table. lockFd may equal fd, so whoever closes a record must compare
// the two or it closes one descriptor twice.
struct FileRecord {
    int fd;
    // The open file description that holds the share locks: the handle's
    // own when it reads, else the same file opened again for reading; -1
    // when the file cannot be read, and then nothing is held.
    int lockFd;
};

struct HandleTable {
    std::mutex lock;
    std::map<uintptr_t, FileRecord> files;
    // Handle values count up by 4 and are not reused, so a closed handle is not mistaken for a
    // newer one.
    uintptr_t next = 0x1000;
};

HandleTable& table()
{
    // Allocated once and not destroyed, so handles still work while static objects are torn down
    // at exit.
    static HandleTable* instance = new HandleTable;
    return *instance;
}

bool lockByte(int fd, off_t byte, short type, int command)
{
    struct flock request;
    // Open-file-description locks require l_pid to be zero, so the whole structure is cleared
    // first.
    std::memset(&request, 0, sizeof request);
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = kShareBase + byte;
    request.l_len = 1;
    // F_OFD_SETLK fails at once on a conflict instead of waiting. F_OFD_GETLK succeeds either way
    // and reports through l_type: F_UNLCK means nothing stood in the way.
    return fcntl(fd, command, &request) == 0 && (command != F_OFD_GETLK || request.l_type == F_UNLCK);
}

// True when no other open file description holds the byte.
bool byteFree(int fd, off_t byte)
{
    // Asks about a write lock because that conflicts with the read locks other handles hold; this
    // description's own locks do not count. A failing fcntl reads as "held", so the open is
    // refused.
    return lockByte(fd, byte, F_WRLCK, F_OFD_GETLK);
}

// Takes this handle's share locks first and only then looks for conflicts,
// so of two opens racing each other at least one sees the other.
bool takeShareLocks(int lockFd, int testFd, DWORD access, DWORD share)
{
    bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
    bool sharesRead = share & FILE_SHARE_READ, sharesWrite = share & FILE_SHARE_WRITE;
    // Read locks can be shared, so many handles may mark the same byte, but they need a descriptor
    // open for reading. Without one nothing is marked, yet the tests below still respect the other
    // handles. Locks taken before a failure stay until the caller closes lockFd.
    if (lockFd >= 0) {
        if ((reads && !lockByte(lockFd, kHasRead, F_RDLCK, F_OFD_SETLK)) ||
            (writes && !lockByte(lockFd, kHasWrite, F_RDLCK, F_OFD_SETLK)) ||
            (!sharesRead && !lockByte(lockFd, kDeniesRead, F_RDLCK, F_OFD_SETLK)) ||
            (!sharesWrite && !lockByte(lockFd, kDeniesWrite, F_RDLCK, F_OFD_SETLK)))
            return false;
    }
    // Each test looks at the opposite byte: wanting to read checks kDeniesRead, and refusing to
    // share reading checks kHasRead. Both directions are needed because either the older or the
    // newer handle may be the one that refuses.
    return !(reads && !byteFree(testFd, kDeniesRead)) && !(writes && !byteFree(testFd, kDeniesWrite)) &&
           !(!sharesRead && !byteFree(testFd, kHasRead)) && !(!sharesWrite && !byteFree(testFd, kHasWrite));
}

// The path matters only for ENOENT, where the parent folder decides between the two "not found"
// codes.
DWORD errorOf(int error, const std::string& path)
{
    switch (error) {
    case ENOENT: {
        // A missing folder on the way is a missing path, not a missing file.
        std::string::size_type slash = path.rfind('/');
        // A name without a slash lies in the current folder, so only the file can be missing.
        if (slash == std::string::npos)
            return ERROR_FILE_NOT_FOUND;
        struct stat folder;
        // For "/a/b.txt" the parent is "/a"; for "/b.txt" the cut would leave an empty string, so
        // the root is named outright.
        std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
        return stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                            : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
    case EILSEQ:
        return ERROR_INVALID_NAME;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// The record of a handle CreateFileW gave, taken out of the table when it
// closes; ERROR_INVALID_HANDLE for any other.
bool lookUp(HANDLE handle, FileRecord* record, bool remove)
{
    // Finding and erasing happen under one lock, so of two threads closing the same handle only
    // one gets the record. The copy is used after the lock is released.
    HandleTable& handles = table();
    std::lock_guard<std::mutex> guard(handles.lock);
    auto found = handles.files.find(reinterpret_cast<uintptr_t>(handle));
    if (found == handles.files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *record = found->second;
    if (remove)
        handles.files.erase(found);
    return true;
}

HANDLE fail(DWORD error)
{
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Opens without truncating; reports whether the file was there before.
int openFile(const std::string& path, int mode, DWORD disposition, bool* existed)
{
    bool mayCreate = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    // An exclusive create and a plain open take turns, so the result tells whether this very call
    // made the file. CreateFileW relies on that to undo a creation, to skip truncation and to set
    // the last error.
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (mayCreate) {
            int fd = open(path.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            // For CREATE_NEW an existing file is the final answer; the other creating dispositions
            // go on to open it.
            if (fd >= 0 || errno != EEXIST || disposition == CREATE_NEW) {
                *existed = false;
                return fd;
            }
        }
        int fd = open(path.c_str(), mode | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT || !mayCreate) {
            *existed = fd >= 0;
            return fd;
        }
        // Removed between the two tries: create it after all.
    }
    // The tries are bounded because a link to a missing target answers EEXIST to the create and
    // ENOENT to the open every time. errorOf turns EAGAIN into ERROR_ACCESS_DENIED.
    errno = EAGAIN;
    return -1;
}

int readableDescription(int fd, int mode)
{
    if (mode != O_WRONLY)
        return fd;
    // Reopening through /proc reaches the same file even if its path was renamed meanwhile.
    // Duplicating fd would not do, since a duplicate shares the write-only description.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return open(self.c_str(), O_RDONLY | O_CLOEXEC);
}

// 134774 days of 86400 seconds.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000;

FILETIME fileTimeOf(int64_t seconds, int64_t nanoseconds)
{
    // Second 0 of 1970 gives 116444736000000000 ticks, stored as high 0x019DB1DE and low
    // 0xD53E8000. Anything below 100 nanoseconds is dropped.
    uint64_t ticks = uint64_t((seconds + kSecondsFrom1601To1970) * kTicksPerSecond + nanoseconds / 100);
    return FILETIME{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
}

int64_t earlier(int64_t a, int64_t b)
{
    return a < b ? a : b;
}

} // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, const SECURITY_ATTRIBUTES*, DWORD disposition, DWORD,
                   HANDLE)
{
    // The range test relies on the dispositions being the consecutive values 1 to 5.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)))
        return fail(ERROR_INVALID_PARAMETER);
    if (!name || !*name)
        return fail(ERROR_PATH_NOT_FOUND);
    std::string path = Platform::toUtf8(name);
    bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
    // An open with neither access bit still needs a descriptor, so it gets a read-only one; it
    // marks no access but does mark what it refuses to share.
    int mode = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;

    bool existed = false;
    // Without blocking, so that a named pipe cannot hold the caller up.
    int fd = openFile(path, mode | O_NONBLOCK, disposition, &existed);
    if (fd < 0)
        return fail(errno == ENXIO ? ERROR_ACCESS_DENIED : errorOf(errno, path));
    // Only plain files are opened: folders, pipes and devices are refused.
    struct stat status;
    // The check is made on the open descriptor, not the path, so the file tested is the file used.
    // F_SETFL then takes O_NONBLOCK off again.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || fcntl(fd, F_SETFL, mode) != 0) {
        close(fd);
        return fail(ERROR_ACCESS_DENIED);
    }
    int lockFd = readableDescription(fd, mode);
    if (!takeShareLocks(lockFd, lockFd >= 0 ? lockFd : fd, access, share)) {
        if (lockFd >= 0 && lockFd != fd)
            close(lockFd);
        // Closing also releases the share locks already taken, so a refused open leaves no marks
        // behind.
        close(fd);
        // A file made by this very call is taken away again.
        if (!existed)
            unlink(path.c_str());
        return fail(ERROR_SHARING_VIOLATION);
    }
    // Truncation waits until sharing is granted, so a refused open leaves the contents alone. A
    // file just created is already empty.
    if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && existed && ftruncate(fd, 0) != 0) {
        // Saved first because close may overwrite errno.
        int error = errno;
        if (lockFd >= 0 && lockFd != fd)
            close(lockFd);
        close(fd);
        return fail(errorOf(error, path));
    }

    HandleTable& handles = table();
    std::lock_guard<std::mutex> guard(handles.lock);
    uintptr_t value = handles.next;
    handles.next += 4;
    handles.files.emplace(value, FileRecord{fd, lockFd});
    SetLastError(existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                          : ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(value);
}

BOOL CloseHandle(HANDLE handle)
{
    FileRecord record;
    if (!lookUp(handle, &record, true))
        return FALSE;
    // The entry has already left the table, so a second close fails in lookUp instead of closing a
    // descriptor number the kernel has since given to another file.
    if (record.lockFd >= 0 && record.lockFd != record.fd)
        close(record.lockFd);
    close(record.fd);
    return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    FileRecord record;
    if (!lookUp(file, &record, false))
        return FALSE;
    struct statx status;
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so a rename or unlink
    // does not matter.
    if (statx(record.fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (creation) {
        // The mask tells which fields were really filled in; not every file system records a birth
        // time.
        if (status.stx_mask & STATX_BTIME) {
            *creation = fileTimeOf(status.stx_btime.tv_sec, status.stx_btime.tv_nsec);
        } else {
            // Joined into single nanosecond counts so the two compare as plain numbers: 5 s and
            // 200 ns become 5000000200, split again below.
            int64_t ctimeNs = status.stx_ctime.tv_sec * 1000000000LL + status.stx_ctime.tv_nsec;
            int64_t mtimeNs = status.stx_mtime.tv_sec * 1000000000LL + status.stx_mtime.tv_nsec;
            int64_t first = earlier(ctimeNs, mtimeNs);
            *creation = fileTimeOf(first / 1000000000LL, first % 1000000000LL);
        }
    }
    if (lastAccess)
        *lastAccess = fileTimeOf(status.stx_atime.tv_sec, status.stx_atime.tv_nsec);
    if (lastWrite)
        *lastWrite = fileTimeOf(status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec);
    return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* time)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (time)
        *time = fileTimeOf(now.tv_sec, now.tv_nsec);
}

void GetSystemTime(SYSTEMTIME* time)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FileTimeToSystemTime(&now, time);
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* system)
{
    // Refusing the top bit keeps the tick count within a signed 64-bit value.
    if (!time || !system || (time->dwHighDateTime & 0x80000000u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t ticks = uint64_t(time->dwHighDateTime) << 32 | time->dwLowDateTime;
    int64_t days = int64_t(ticks / (kTicksPerSecond * 86400));
    uint64_t inDay = ticks % (uint64_t(kTicksPerSecond) * 86400);
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    int64_t z = days - 134774 + 719468;
    // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
    // days. For tick 0, z is 584694, so era is 4 and dayOfEra 306; yearOfEra is 0, mp 10, day 1,
    // month 1 and year 1601.
    int64_t era = z / 146097;
    int64_t dayOfEra = z - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months from March on repeat a pattern of 153 days in five months; mp is 0 for March and 11
    // for February.
    int64_t mp = (5 * dayOfYear + 2) / 153;
    int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, hence the added 1.
    int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // Tested before the first write, so a refused time leaves the output untouched.
    if (year > 30827) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    system->wYear = WORD(year);
    system->wMonth = WORD(month);
    system->wDay = WORD(day);
    // 1601-01-01 was a Monday.
    system->wDayOfWeek = WORD((days + 1) % 7);
    system->wHour = WORD(inDay / (kTicksPerSecond * 3600));
    system->wMinute = WORD(inDay / (kTicksPerSecond * 60) % 60);
    system->wSecond = WORD(inDay / kTicksPerSecond % 60);
    system->wMilliseconds = WORD(inDay / 10000 % 1000);
    return TRUE;
}

DWORD GetTempPathW(DWORD capacity, LPWSTR buffer)
{
    std::string folder = "/tmp";
    if (const char* fromEnvironment = std::getenv("TMPDIR")) {
        struct stat status;
        // A relative, missing or non-folder value is passed over and "/tmp" stays.
        if (fromEnvironment[0] == '/' && stat(fromEnvironment, &status) == 0 && S_ISDIR(status.st_mode))
            folder = fromEnvironment;
    }
    if (folder.back() != '/')
        folder += '/';
    std::u16string wide = Platform::toUtf16(folder);
    // The terminating zero needs room too: "/tmp/" has 5 units, so capacity 5 returns 6 and writes
    // nothing, while capacity 6 writes it and returns 5.
    if (!buffer || capacity <= wide.size())
        return DWORD(wide.size() + 1);
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return DWORD(wide.size());
}

BOOL PathFileExistsW(LPCWSTR path)
{
    if (!path || !*path)
        return FALSE;
    struct stat status;
    // stat follows links, so a link whose target is gone counts as missing.
    return stat(Platform::toUtf8(path).c_str(), &status) == 0 ? TRUE : FALSE;
}
