#ifndef PLATFORM_WIN_FILESYSTEM_H
#define PLATFORM_WIN_FILESYSTEM_H

#include "platform/win/WinError.h"

// File handles with share modes, file times and the temporary folder.
//
// Share modes are kept with open-file-description locks on bytes far
// beyond any data, so they hold between handles of one process and between
// processes alike: an open whose access another handle does not share, or
// whose share mode refuses another handle's access, fails with
// ERROR_SHARING_VIOLATION and changes nothing (a truncating open truncates
// only once it is granted). The locks are advisory: they bind every opener
// that goes through CreateFileW, not plain POSIX writers.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

inline constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr LONG ERROR_SHARING_VIOLATION = 32;
inline constexpr LONG ERROR_BAD_NETPATH = 53;
inline constexpr LONG ERROR_FILE_EXISTS = 80;
inline constexpr LONG ERROR_DISK_FULL = 112;
inline constexpr LONG ERROR_INVALID_NAME = 123;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
inline constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Opens or creates a file. OPEN_ALWAYS and CREATE_ALWAYS set the last error
// to ERROR_ALREADY_EXISTS when the file was there, else to 0. Failures give
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (no
// such folder, or an empty name), ERROR_ACCESS_DENIED (rights, a read-only
// file system, or what is not a plain file: a folder, a pipe, a device), ERROR_FILE_EXISTS (CREATE_NEW), ERROR_INVALID_NAME,
// ERROR_SHARING_VIOLATION or ERROR_INVALID_PARAMETER (an unknown
// disposition, or TRUNCATE_EXISTING without GENERIC_WRITE). Attributes,
// flags, security and the template are accepted and ignored.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, const SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// A handle that CreateFileW did not give, or gave and was closed, is refused
// with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle);
// The creation time is the file's birth time where the file system keeps
// one, else the earlier of its change and modification times.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);

void GetSystemTimeAsFileTime(FILETIME* time);
void GetSystemTime(SYSTEMTIME* time);
// FALSE with ERROR_INVALID_PARAMETER for a time beyond the year 30827.
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* system);

// The temporary folder with its trailing "/": TMPDIR when it names a
// folder, else "/tmp". Returns the units written without the zero, or the
// size needed with the zero when the buffer is too small.
DWORD GetTempPathW(DWORD capacity, LPWSTR buffer);
// TRUE when the path names a file or a folder.
BOOL PathFileExistsW(LPCWSTR path);

#endif
