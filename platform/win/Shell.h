#ifndef PLATFORM_WIN_SHELL_H
#define PLATFORM_WIN_SHELL_H

#include "platform/win/WinError.h"
#include "platform/win/WinTypes.h"

// Known folders, the process's current folder, the common save dialog and
// the mouse cursor.

inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// The user's local application-data folder: XDG_DATA_HOME, else
// HOME/.local/share, without a trailing "/". With CSIDL_FLAG_CREATE the
// folder is made when missing. path takes MAX_PATH units. E_FAIL when
// neither variable names a folder, the folder cannot be made or the path is
// too long; E_INVALIDARG for another folder id.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// 0, or -1 when the folder cannot be made current.
int _wchdir(LPCWSTR path);

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOVALIDATE = 0x00000100;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;

inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    // Pairs of zero-terminated texts (description, pattern), ended by an
    // empty one.
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    // In: the proposed file name; out: the chosen path.
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
};

// Asks the user-interface service for a file to save to. FALSE when the user
// cancels (CommDlgExtendedError 0) or the chosen path does not fit the
// buffer (FNERR_BUFFERTOOSMALL, and the first two units hold the size
// needed).
BOOL GetSaveFileNameW(OPENFILENAMEW* dialog);
DWORD CommDlgExtendedError();

struct PlatformCursor;
typedef PlatformCursor* HCURSOR;

inline LPCWSTR IDC_ARROW = reinterpret_cast<LPCWSTR>(uintptr_t(32512));
inline LPCWSTR IDC_WAIT = reinterpret_cast<LPCWSTR>(uintptr_t(32514));
inline LPCWSTR IDC_SIZENWSE = reinterpret_cast<LPCWSTR>(uintptr_t(32642));
inline LPCWSTR IDC_SIZENESW = reinterpret_cast<LPCWSTR>(uintptr_t(32643));
inline LPCWSTR IDC_SIZEWE = reinterpret_cast<LPCWSTR>(uintptr_t(32644));
inline LPCWSTR IDC_SIZENS = reinterpret_cast<LPCWSTR>(uintptr_t(32645));
inline LPCWSTR IDC_SIZEALL = reinterpret_cast<LPCWSTR>(uintptr_t(32646));

// The system cursors (a null module); null for another id or a module.
HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR id);
// Shows the cursor and returns the one shown before (null at first).
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The id of a system cursor, 0 for none.
UINT PlatformCursorId(HCURSOR cursor);

namespace Platform {

// The wait cursor while it lives; the one shown before comes back after.
class ScopedWaitCursor {
public:
    ScopedWaitCursor() : _previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~ScopedWaitCursor() { SetCursor(_previous); }
    ScopedWaitCursor(const ScopedWaitCursor&) = delete;
    ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;

private:
    HCURSOR _previous;
};

} // namespace Platform

#endif
