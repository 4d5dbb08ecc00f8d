#ifndef PLATFORM_WIN_MESSAGEQUEUE_H
#define PLATFORM_WIN_MESSAGEQUEUE_H

#include "platform/win/Window.h"

#include <functional>
#include <string>

// The thread's message queue and the input that feeds it. Input comes from
// a script that a test or the host plays: pointer moves, the left button,
// keys, modifier keys, raw messages and calls made at a point of the
// script. GetMessageW takes the next script step when nothing is queued;
// once the script has run out it answers as the quit message would, so a
// loop never waits for input that will not come.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// FALSE for the quit message (and an exhausted script), -1 for a bad
// pointer; filters by window (and its children) and message range.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last);
// Looks at what is queued only; it never takes script input.
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// A key that types a character (digits, letters, Tab, Return, Escape,
// Backspace) also queues WM_CHAR.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
BOOL SetCursorPos(int x, int y);
BOOL GetCursorPos(POINT* point);

namespace Platform {

// One step of the input script.
struct InputStep {
    enum Kind { kMove, kLeftDown, kLeftUp, kDoubleClick, kKey, kModifier, kPost, kCall };
    Kind kind = kCall;
    LONG x = 0;
    LONG y = 0;
    UINT key = 0;
    bool down = false;
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> action;

    static InputStep moveTo(LONG x, LONG y);
    static InputStep leftDown();
    static InputStep leftUp();
    // Down, up, double click and up at the pointer; a window whose class
    // has no CS_DBLCLKS hears a second press instead.
    static InputStep doubleClick();
    static InputStep pressKey(UINT key);
    static InputStep modifier(int key, bool down);
    static InputStep post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the function when the script gets there; the steps it queues
    // come before the rest of the script.
    static InputStep call(std::function<void()> what);
};

// Appends to the script of the whole process.
void queueInput(InputStep step);
// A press and release of the left button at a screen point.
void queueClick(LONG x, LONG y);
// Each character of a text as a key press.
void queueText(const std::u16string& text);
void clearInput();
size_t pendingInput();

} // namespace Platform

#endif
