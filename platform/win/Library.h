#ifndef PLATFORM_WIN_LIBRARY_H
#define PLATFORM_WIN_LIBRARY_H

#include "platform/win/Resources.h"
#include "platform/win/WinTypes.h"

typedef void (*FARPROC)();

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;

// The attach and detach entry point a library may export as "DllMain".
typedef BOOL (*DllMainFunction)(HINSTANCE instance, DWORD reason, void* reserved);

inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x1;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x2;
inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x8;

// Loads a shared library (dlopen). Loading a library that is already loaded
// returns the same handle and counts one more reference. On first load the
// library's "DllMain" runs with DLL_PROCESS_ATTACH; when it answers FALSE it
// is called again with DLL_PROCESS_DETACH, the library is unloaded and the
// result is null with ERROR_DLL_INIT_FAILED. A library that cannot be opened
// gives null with ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryW(LPCWSTR path);
HMODULE LoadLibraryA(LPCSTR path);
// The data-file flags skip "DllMain"; other flags are accepted and ignored.
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE reserved, DWORD flags);
// Drops one reference; the last runs "DllMain" with DLL_PROCESS_DETACH and
// unloads. The program's own handle is never unloaded.
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// The full path the library was loaded from (null: the program). Returns the
// units written without the zero; when the name does not fit it is cut to
// capacity - 1 units, capacity is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD capacity);
// Null: the program. Otherwise a loaded library by its full path or by its
// file name; no reference is added.
HMODULE GetModuleHandleW(LPCWSTR name);

// Copies string resource id of the module (null: the program) into the
// buffer, cut to capacity - 1 units, and returns the units copied; with a
// capacity of 0 the buffer receives a pointer to the read-only text. 0 and
// ERROR_RESOURCE_NAME_NOT_FOUND when the module has no such string.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int capacity);

namespace Platform {

// The resource table a loaded module exports, or null.
const ResourceTable* moduleResources(HMODULE module);
const ResourceDialog* findDialogResource(HMODULE module, UINT id);
// The text of a string resource, empty when there is none.
const char16_t* findStringResource(HMODULE module, UINT id, size_t* length);

} // namespace Platform

#endif
