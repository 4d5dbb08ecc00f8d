#ifndef PLATFORM_WIN_WINDOW_H
#define PLATFORM_WIN_WINDOW_H

#include "platform/win/WinTypes.h"

// On-screen windows as far as modal dialogs need them: a dialog made from a
// description in a module's resources, with its controls, driven by its
// dialog procedure. Nothing is drawn; the user-interface service plays the
// user (platform/win/UserInterface.h).
typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;

inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD EN_CHANGE = 0x0300;

inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_ESCAPE = 0x1B;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD ES_PASSWORD = 0x0020;

inline constexpr int GWLP_USERDATA = -21;
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_USER = 2 * static_cast<int>(sizeof(LONG_PTR));

constexpr WORD LOWORD(UINT_PTR value)
{
    return static_cast<WORD>(value & 0xFFFF);
}

constexpr WORD HIWORD(UINT_PTR value)
{
    return static_cast<WORD>(value >> 16 & 0xFFFF);
}

constexpr WPARAM MAKEWPARAM(WORD low, WORD high)
{
    return static_cast<WPARAM>(static_cast<DWORD>(low) | static_cast<DWORD>(high) << 16);
}

inline LPWSTR MAKEINTRESOURCEW(UINT id)
{
    return reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(static_cast<WORD>(id)));
}

inline bool IS_INTRESOURCE(LPCWSTR name)
{
    return (reinterpret_cast<UINT_PTR>(name) >> 16) == 0;
}

// Runs the dialog of the module's resources (null: the program) with the
// given template id. The procedure receives WM_INITDIALOG with the first
// control that takes input and the parameter; when it answers TRUE that
// control gets the focus. Unless the procedure ended the dialog there, the
// user-interface service plays the user until it ends; a dialog it leaves
// open ends with IDCANCEL. WM_DESTROY comes last. Returns the EndDialog
// result, or -1 with ERROR_RESOURCE_NAME_NOT_FOUND when there is no
// template.
INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC procedure, LPARAM parameter);
INT_PTR DialogBoxW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC procedure);
BOOL EndDialog(HWND dialog, INT_PTR result);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
int GetWindowTextLengthW(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
// Children are placed in their dialog's client coordinates; a dialog's
// client origin is its top-left corner on the screen.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
HWND SetFocus(HWND window);
HWND GetFocus();
// A dialog's procedure answers for the dialog; a dialog that does not
// handle WM_CLOSE gets WM_COMMAND IDCANCEL once the message in hand is done,
// unless it has ended by then. Controls answer WM_SETTEXT,
// WM_GETTEXT, WM_GETTEXTLENGTH, BM_GETCHECK, BM_SETCHECK and BM_CLICK.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);

// A visible window with a text, placed in its parent's client coordinates
// (the screen's without a parent), as the host lays out its own windows.
HWND PlatformCreatePlainWindow(HWND parent, LPCWSTR text, int x, int y, int width, int height);
// Destroys a plain window and every window inside it.
BOOL DestroyWindow(HWND window);
typedef BOOL (*WNDENUMPROC)(HWND window, LPARAM parameter);
// Every descendant, each before its own children, until the callback
// answers FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM parameter);
LONG_PTR GetWindowLongPtrW(HWND window, int index);

#endif
