#ifndef PLATFORM_WIN_WINTYPES_H
#define PLATFORM_WIN_WINTYPES_H

#include "platform/com/ComTypes.h"

// Handles are opaque and checked by the layer that issued them: a stale or
// foreign handle is refused, never dereferenced.
struct PlatformModule;
struct PlatformKey;
struct PlatformWindow;

typedef PlatformModule* HMODULE;
typedef HMODULE HINSTANCE;
typedef PlatformKey* HKEY;
typedef HKEY* PHKEY;
typedef PlatformWindow* HWND;
typedef void* HANDLE;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD REGSAM;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct POINT {
    LONG x;
    LONG y;
};

inline constexpr DWORD MAX_PATH = 260;

#endif
