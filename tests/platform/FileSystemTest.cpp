/*
 * Checks Win32-style file calls on a POSIX system: what an open does to the file, which opens
 * exclude one another, which error a failure leaves, and how times and the temporary folder are
 * reported. The fixture opens files through CreateFileW by wide path, while contents are written
 * and read by narrow path, apart from the handles under test. Many results show only in
 * GetLastError, which has to be read before another call can change it.
 */
#include "PlatformTestSupport.h"

#include "platform/win/FileSystem.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    // path and narrow name the same file, once for the wide calls under test and once for the
    // POSIX helpers.
    std::u16string path(const std::string& name) const { return wideOf(_dir.file(name)); }
    std::string narrow(const std::string& name) const { return _dir.file(name); }

    HANDLE open(const std::string& name, DWORD access, DWORD share, DWORD disposition)
    {
        return CreateFileW(path(name).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    TempDir _dir;
};

// The editor's lock on the document it edits.
constexpr DWORD kLockAccess = GENERIC_READ | GENERIC_WRITE;

} // namespace

TEST_F(FileSystemTest, ProbeOpenTellsWhetherTheFileExisted)
{
    // OPEN_ALWAYS succeeds whether or not the file was there. Only the last error tells the two
    // apart, so it is read before CloseHandle.
    HANDLE created = open("probe.kvx", GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_TRUE(CloseHandle(created));
    EXPECT_EQ(readFile(narrow("probe.kvx")), "");

    writeFile(narrow("probe.kvx"), "kept");
    HANDLE again = open("probe.kvx", GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_EQ(readFile(narrow("probe.kvx")), "kept");
}

TEST_F(FileSystemTest, ALockSharingReadRefusesASecondWriterUntilItIsClosed)
{
    writeFile(narrow("doc.kvx"), "package bytes");
    HANDLE lock = open("doc.kvx", kLockAccess, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);

    // Sharing is checked both ways: the new access has to be allowed by the open handle's share
    // mode, and the new share mode has to allow the access already held. This open fails on both
    // counts, since each side writes and shares only reading.
    EXPECT_EQ(open("doc.kvx", GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Refused before anything happened to the bytes.
    EXPECT_EQ(open("doc.kvx", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(readFile(narrow("doc.kvx")), "package bytes");
    // A reader that lets the lock holder write is welcome; one that does not is not.
    HANDLE reader = open("doc.kvx", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open("doc.kvx", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(CloseHandle(reader));

    EXPECT_TRUE(CloseHandle(lock));
    // The same disposition that was refused above now empties the file, so the earlier refusal
    // came from the lock alone.
    HANDLE writer = open("doc.kvx", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(writer));
    EXPECT_EQ(readFile(narrow("doc.kvx")), "");
}

TEST_F(FileSystemTest, AnotherProcessIsRefusedWhileTheLockIsHeld)
{
    writeFile(narrow("doc.kvx"), "x");
    HANDLE lock = open("doc.kvx", kLockAccess, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // Tries the open in a forked child and returns its error code through the exit status, with 0
    // for success and -1 if the child did not exit normally. An exit status keeps only 8 bits,
    // which is enough for the sharing violation, 32.
    auto childTries = [&]() {
        pid_t child = fork();
        if (child == 0) {
            HANDLE other = open("doc.kvx", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
            // _exit skips destructors and exit handlers; the child must not run the parent's test
            // cleanup, such as that of the temporary folder.
            _exit(other == INVALID_HANDLE_VALUE ? int(GetLastError()) : 0);
        }
        int status = -1;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(childTries(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(CloseHandle(lock));
    EXPECT_EQ(childTries(), 0);
}

TEST_F(FileSystemTest, WriteOnlyHandlesStillHoldTheirShareMode)
{
    // A share mode of 0 shuts out even a reader that is itself willing to share everything.
    HANDLE writer = open("w.bin", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open("w.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(CloseHandle(writer));
}

TEST_F(FileSystemTest, FailuresCarryTheirErrorCodes)
{
    // The last two rows fail on their arguments: TRUNCATE_EXISTING needs write access, and 9 is
    // not a known disposition.
    struct Case {
        const char* name;
        DWORD access;
        DWORD disposition;
        LONG error;
    } cases[] = {
        {"missing.kvx", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"no/such/folder.kvx", GENERIC_WRITE, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"sub", GENERIC_WRITE, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {"sub", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        // A named pipe neither opens nor holds the caller up.
        {"pipe", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"pipe", GENERIC_WRITE, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {"present.kvx", GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
        {"present.kvx", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {"present.kvx", GENERIC_READ, 9, ERROR_INVALID_PARAMETER},
    };
    // The owner has full rights to the folder and may read and write the pipe, so
    // ERROR_ACCESS_DENIED comes from the kind of file and not from its permissions.
    mkdir(narrow("sub").c_str(), 0700);
    ASSERT_EQ(mkfifo(narrow("pipe").c_str(), 0600), 0);
    writeFile(narrow("present.kvx"), "p");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.name, c.access, FILE_SHARE_READ, c.disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(c.error));
    }
    EXPECT_EQ(CreateFileW(u"", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // The refused CREATE_NEW and TRUNCATE_EXISTING opens must leave the contents alone.
    EXPECT_EQ(readFile(narrow("present.kvx")), "p");
}

TEST_F(FileSystemTest, ClosedAndForeignHandlesAreRefused)
{
    HANDLE file = open("h.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    // The variable still holds the old value, so the handle layer has to recognise that it is no
    // longer open.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    FILETIME time;
    EXPECT_FALSE(GetFileTime(file, &time, nullptr, nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST_F(FileSystemTest, CreationTimeIsNearNow)
{
    FILETIME before, after, created;
    GetSystemTimeAsFileTime(&before);
    HANDLE file = open("t.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(GetFileTime(file, &created, nullptr, nullptr));
    GetSystemTimeAsFileTime(&after);
    CloseHandle(file);
    // Joins the two 32-bit halves into one count of 100-nanosecond ticks, so the 20000000 below is
    // 2 seconds.
    auto ticks = [](const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    // File systems keep times at their own granularity: allow two seconds.
    EXPECT_GE(ticks(created) + 20000000u, ticks(before));
    EXPECT_LE(ticks(created), ticks(after) + 20000000u);
}

TEST(FileTimeTest, ConvertsToCivilUtcTime)
{
    // SYSTEMTIME puts the day of the week before the day of the month, with Sunday as 0: {2024, 2,
    // 4, 29, ...} is Thursday, 29 February.
    struct Case {
        uint64_t ticks;
        SYSTEMTIME expected;
    } cases[] = {
        // Values from Python's datetime, counted from 1601-01-01 UTC.
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {133536836967890000ull, {2024, 2, 4, 29, 12, 34, 56, 789}},
        {0ull, {1601, 1, 1, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FILETIME time{DWORD(c.ticks & 0xFFFFFFFFu), DWORD(c.ticks >> 32)};
        SYSTEMTIME got;
        ASSERT_TRUE(FileTimeToSystemTime(&time, &got));
        EXPECT_EQ(got.wYear, c.expected.wYear);
        EXPECT_EQ(got.wMonth, c.expected.wMonth);
        EXPECT_EQ(got.wDayOfWeek, c.expected.wDayOfWeek);
        EXPECT_EQ(got.wDay, c.expected.wDay);
        EXPECT_EQ(got.wHour, c.expected.wHour);
        EXPECT_EQ(got.wMinute, c.expected.wMinute);
        EXPECT_EQ(got.wSecond, c.expected.wSecond);
        EXPECT_EQ(got.wMilliseconds, c.expected.wMilliseconds);
    }
    // The high half sets the top bit, giving 2^63 ticks, which is past the range the conversion
    // accepts.
    FILETIME tooLate{0, 0x80000000u};
    SYSTEMTIME got;
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &got));
}

TEST(TempPathTest, FollowsTmpdirAndReportsTheSizeItNeeds)
{
    TempDir dir;
    ScopedEnv tmp("TMPDIR", dir.path().c_str());
    OLECHAR buffer[512];
    DWORD units = GetTempPathW(512, buffer);
    EXPECT_EQ(narrowOf(buffer), dir.path().string() + "/");
    EXPECT_EQ(units, DWORD(dir.path().string().size() + 1));
    // With room, the result is the length without the zero; when the buffer is too small, it is
    // the size needed including the zero, hence units + 1.
    EXPECT_EQ(GetTempPathW(2, buffer), units + 1);
    EXPECT_TRUE(PathFileExistsW(buffer));
    EXPECT_FALSE(PathFileExistsW(wideOf(dir.file("none")).c_str()));

    // A relative TMPDIR is passed over in favour of /tmp/. This guard is destroyed before tmp, so
    // the two changes to the variable are undone in reverse order.
    ScopedEnv relative("TMPDIR", "not/absolute");
    GetTempPathW(512, buffer);
    EXPECT_EQ(narrowOf(buffer), "/tmp/");
}
