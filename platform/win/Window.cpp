/*
 * Keeps windows, dialogs, controls and window classes in memory: a table maps handles to records,
 * and one mutex guards it together with focus, activation, capture and classes. Functions read a
 * record through lookUp, which copies it, or edit it through change, which runs a callback under
 * the lock. SendMessageW calls procedures directly on the calling thread, and never with the mutex
 * held, since procedures call back into these functions and the mutex is not recursive.
 * DialogBoxParamW builds a dialog from a resource, lets the user-interface service drive it
 * through ShownDialog, then destroys it.
 */
#include "platform/win/Window.h"

#include "platform/win/Library.h"
#include "platform/win/Screen.h"
#include "platform/win/UserInterface.h"
#include "platform/win/WinError.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One record serves dialogs, their template controls, plain windows and windows of a registered
// class. kind, className and wndProc tell them apart, and many fields matter to one sort only.
struct WindowObject {
    uintptr_t handle = 0;
    // The parent's handle, 0 for a top-level window. A dialog also has 0 here; its owner goes to
    // the user-interface service and is not stored.
    uintptr_t parent = 0;
    int id = 0;
    uint32_t kind = 0; // 0 for a dialog, else a ResourceControlKind
    uint32_t style = 0;
    std::u16string text;
    RECT rect{}; // a dialog's on the screen, a control's in its dialog
    bool visible = false;
    bool enabled = true;
    UINT check = BST_UNCHECKED;
    // Set for dialogs only; windows of a registered class use wndProc, which SendMessageW tries
    // first.
    DLGPROC procedure = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR messageResult = 0;
    LONG_PTR dialogUser = 0;
    // Set once by EndDialog. The record outlives it, so that DialogBoxParamW can still read the
    // result.
    bool ended = false;
    INT_PTR result = 0;
    // A close the dialog left alone becomes Cancel once the current message
    // is done, as a posted command would.
    bool cancelPosted = false;
    // Handles in creation order. findChild takes the first match, while childAt searches from the
    // back so that later children lie on top.
    std::vector<uintptr_t> children;
    // A window of a registered class.
    WNDPROC wndProc = nullptr;
    // Empty for dialogs, template controls and plain windows; DestroyWindow and SetWindowLongPtrW
    // rely on that.
    std::u16string className;
    UINT classStyle = 0;
    DWORD exStyle = 0;
    // Owned by the window once SetWindowRgn has stored it: deleted when replaced or when
    // DestroyWindow removes the window.
    HRGN region = nullptr;
    bool topmost = false;
    // Stacking order: a copy of the growing counter Windows::raises, where the larger number lies
    // on top among windows with equal topmost.
    uint64_t raised = 0;
    bool minimized = false;
    // Needs painting. Set at creation and by InvalidateRect, cleared by BeginPaint.
    bool invalid = false;
    LONG_PTR image = 0;
    LONG_PTR font = 0;
    // An edit's selection.
    size_t selStart = 0;
    // Both ends count UTF-16 units. They may be reversed or lie past the end of a shortened text;
    // WM_CHAR clamps and orders them before use.
    size_t selEnd = 0;
};

// The shared state behind the functions below. Hold mutex while using a member; the methods do not
// lock it themselves.
class Windows {
public:
    std::mutex mutex;
    // Shared pointers keep a record alive for a caller that found it, even when its entry is
    // erased meanwhile.
    std::map<uintptr_t, std::shared_ptr<WindowObject>> objects;
    uintptr_t focus = 0;
    uintptr_t active = 0;
    uintptr_t capture = 0;
    uintptr_t desktop = 0;
    uint64_t raises = 0;
    std::map<std::u16string, WNDCLASSEXW> classes;

    // Counts up by 2 and does not reuse a value, so the handle of a destroyed window does not come
    // to mean a newer one. The first two are 0x20000 and 0x20002.
    uintptr_t nextHandle()
    {
        uintptr_t h = _next;
        _next += 2;
        return h;
    }

    std::shared_ptr<WindowObject> find(HWND window)
    {
        auto it = objects.find(reinterpret_cast<uintptr_t>(window));
        return it == objects.end() ? nullptr : it->second;
    }

private:
    uintptr_t _next = 0x20000;
};

Windows& windows()
{
    // Created on first use and not deleted, so windows can still be asked about while static
    // objects are destroyed at exit.
    static Windows* instance = new Windows;
    return *instance;
}

// A copy of the window's state, or false for an unknown handle.
bool lookUp(HWND window, WindowObject* out)
{
    // The lock ends with this function, so the copy is a snapshot: later changes to the window do
    // not show in it. On failure the output is left untouched.
    std::lock_guard<std::mutex> lock(windows().mutex);
    std::shared_ptr<WindowObject> w = windows().find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *out = *w;
    return true;
}

// Changes the window under the lock; false for an unknown handle.
template <class Change>
bool change(HWND window, Change how)
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    std::shared_ptr<WindowObject> w = windows().find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // The callback runs with the mutex held. It must not send messages or call a function that
    // locks, or the thread would block on itself; calling windows() is fine, as it takes no lock.
    how(*w);
    return true;
}

// A handle is the table key cast to a pointer type. No object lies at that address, so it must not
// be dereferenced.
HWND handleOf(uintptr_t value)
{
    return reinterpret_cast<HWND>(value);
}

// Looks at direct children only and returns the first with the id. An unknown dialog and a missing
// id both give null and the same error code.
HWND findChild(HWND dialog, int id)
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    std::shared_ptr<WindowObject> d = windows().find(dialog);
    if (d)
        for (uintptr_t c : d->children) {
            std::shared_ptr<WindowObject> w = windows().find(handleOf(c));
            if (w && w->id == id)
                return handleOf(c);
        }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

// Calls the dialog procedure directly, without the handling SendMessageW adds for WM_CLOSE. An
// unknown handle or a missing procedure counts as not handled.
INT_PTR callProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowObject d;
    if (!lookUp(dialog, &d) || !d.procedure)
        return FALSE;
    return d.procedure(dialog, message, wParam, lParam);
}

// The template kinds that answer a click; a check box is one of them and also toggles.
bool isButton(uint32_t kind)
{
    return kind == Platform::kControlButton || kind == Platform::kControlDefaultButton ||
           kind == Platform::kControlCheckBox;
}

// What a click on a control does: a check box toggles, then the dialog
// hears of it.
void clickControl(HWND control)
{
    WindowObject c;
    if (!lookUp(control, &c) || !isButton(c.kind))
        return;
    // The state changes before the message goes out, so a handler asking IsDlgButtonChecked sees
    // the new value.
    if (c.kind == Platform::kControlCheckBox)
        change(control, [](WindowObject& w) { w.check = w.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; });
    SendMessageW(handleOf(c.parent), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
}

// Copies as much as fits and always ends it with a zero unit; capacity includes that unit. "Hello"
// with capacity 4 stores "Hel" and returns 3, with capacity 6 it stores all and returns 5. Without
// a usable buffer it returns 0.
template <class Unit>
int copyText(const std::u16string& text, Unit* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    size_t n = text.size() < static_cast<size_t>(capacity) ? text.size() : static_cast<size_t>(capacity) - 1;
    std::memcpy(buffer, text.data(), n * sizeof(Unit));
    buffer[n] = 0;
    return static_cast<int>(n);
}

std::u16string textOf(LPCWSTR text)
{
    return text ? std::u16string(text) : std::u16string();
}

// Removes a dialog and its direct children without sending messages; DialogBoxParamW has delivered
// WM_DESTROY before. The focus is cleared if one of them held it.
void destroy(HWND dialog)
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    Windows& all = windows();
    std::shared_ptr<WindowObject> d = all.find(dialog);
    if (!d)
        return;
    for (uintptr_t c : d->children) {
        if (all.focus == c)
            all.focus = 0;
        all.objects.erase(c);
    }
    if (all.focus == d->handle)
        all.focus = 0;
    all.objects.erase(d->handle);
}

// Delivers a posted Cancel to a dialog that is still running.
void deliverPosted(HWND dialog)
{
    bool posted = false;
    // The flag is read and cleared in one step under the lock, so one close gives at most one
    // Cancel. If the dialog has ended, the flag is dropped unsent. The message waits until the
    // lock is free.
    change(dialog, [&posted](WindowObject& w) {
        posted = w.cancelPosted && !w.ended;
        w.cancelPosted = false;
    });
    if (posted)
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
}

} // namespace

// Runs a dialog to its end on the calling thread: build the records, send WM_INITDIALOG, let the
// user-interface service act, send WM_DESTROY, erase, return the result. A template given by name
// instead of a number, or one that is not found, returns -1 and creates nothing.
INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC procedure, LPARAM parameter)
{
    const Platform::ResourceDialog* description =
        IS_INTRESOURCE(templateName)
            ? Platform::findDialogResource(module, static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName)))
            : nullptr;
    if (!description) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    HWND dialog, first = nullptr;
    {
        // The dialog and its controls enter the table under one lock, so no other thread sees a
        // half-built dialog. The block ends before the procedure is called, since that needs the
        // mutex itself.
        std::lock_guard<std::mutex> lock(windows().mutex);
        Windows& all = windows();
        auto d = std::make_shared<WindowObject>();
        d->handle = all.nextHandle();
        d->style = description->style;
        d->text = textOf(description->caption);
        // Templates give position and size, records hold edges: x 10 and width 50 become left 10
        // and right 60.
        d->rect = RECT{description->x, description->y, description->x + description->width,
                       description->y + description->height};
        d->visible = true;
        d->procedure = procedure;
        for (uint32_t i = 0; i < description->controlCount; ++i) {
            const Platform::ResourceControl& r = description->controls[i];
            auto c = std::make_shared<WindowObject>();
            c->handle = all.nextHandle();
            c->parent = d->handle;
            c->id = static_cast<int>(r.id);
            c->kind = r.kind;
            c->style = r.style;
            c->text = textOf(r.text);
            c->rect = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
            c->visible = r.style & WS_VISIBLE;
            c->enabled = !(r.style & WS_DISABLED);
            // The first control that is visible, enabled and not a static text is offered as the
            // initial focus.
            if (!first && c->visible && c->enabled && r.kind != Platform::kControlStatic)
                first = handleOf(c->handle);
            d->children.push_back(c->handle);
            all.objects[c->handle] = c;
        }
        all.objects[d->handle] = d;
        dialog = handleOf(d->handle);
    }
    // A nonzero answer accepts the offered control. Zero leaves the focus as the procedure set it.
    if (callProcedure(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), parameter) && first)
        SetFocus(first);
    deliverPosted(dialog);
    WindowObject state;
    lookUp(dialog, &state);
    // The procedure may have ended the dialog during initialisation, or through the posted Cancel;
    // the user then never gets to act on it.
    if (!state.ended) {
        UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
        Platform::ShownDialog shown(dialog, owner, id);
        Platform::userInterface().runDialog(shown);
        // The state is a copy and must be fetched again after the service ran. A dialog the
        // service left open is cancelled, so the call does not return with the dialog still
        // running.
        lookUp(dialog, &state);
        if (!state.ended)
            EndDialog(dialog, IDCANCEL);
    }
    // The controls still exist here, so the procedure can read them one last time.
    callProcedure(dialog, WM_DESTROY, 0, 0);
    // The result has to be read before destroy() erases the record.
    lookUp(dialog, &state);
    destroy(dialog);
    return state.result;
}

INT_PTR DialogBoxW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC procedure)
{
    return DialogBoxParamW(module, templateName, owner, procedure, 0);
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    return change(dialog, [result](WindowObject& w) {
        // The first result wins: ending with 1 and then with 2 returns 1 from the dialog. This
        // only marks and hides it; DialogBoxParamW does the removal once the procedure and the
        // service have returned.
        if (w.kind == 0 && !w.ended) {
            w.ended = true;
            w.result = result;
            w.visible = false;
        }
    });
}

HWND GetDlgItem(HWND dialog, int id)
{
    return findChild(dialog, id);
}

int GetDlgCtrlID(HWND control)
{
    WindowObject w;
    return lookUp(control, &w) ? w.id : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text)
{
    HWND control = findChild(dialog, id);
    return control ? SetWindowTextW(control, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity)
{
    // Cleared first, so a missing control leaves an empty text instead of the buffer's old
    // content.
    if (buffer && capacity > 0)
        buffer[0] = 0;
    HWND control = findChild(dialog, id);
    return control ? static_cast<UINT>(GetWindowTextW(control, buffer, capacity)) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND control = findChild(dialog, id);
    // Stores the state directly and sends nothing, so the dialog procedure does not hear of it,
    // unlike a click.
    return control && change(control, [check](WindowObject& w) { w.check = check; });
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND control = findChild(dialog, id);
    WindowObject w;
    // A missing control reads as unchecked; the return value alone does not tell the two apart.
    return control && lookUp(control, &w) ? w.check : BST_UNCHECKED;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    // Null becomes an empty text. The text is stored directly, without WM_SETTEXT, so an edit's
    // selection stays as it was.
    std::u16string value = textOf(text);
    return change(window, [&value](WindowObject& w) { w.text = value; });
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity)
{
    WindowObject w;
    // Cleared before the lookup, so an unknown handle also leaves an empty text.
    if (buffer && capacity > 0)
        buffer[0] = 0;
    return lookUp(window, &w) ? copyText(w.text, buffer, capacity) : 0;
}

int GetWindowTextLengthW(HWND window)
{
    WindowObject w;
    return lookUp(window, &w) ? static_cast<int>(w.text.size()) : 0;
}

BOOL ShowWindow(HWND window, int command)
{
    bool wasVisible = false, activates = false;
    // Every command except SW_HIDE marks the window visible, SW_MINIMIZE included; that one also
    // sets the flag IsIconic reads, until SW_RESTORE clears it.
    change(window, [&](WindowObject& w) {
        wasVisible = w.visible;
        w.visible = command != SW_HIDE;
        if (command == SW_MINIMIZE)
            w.minimized = true;
        if (command == SW_RESTORE)
            w.minimized = false;
        // Only top-level windows with a class procedure are activated. This is decided under the
        // lock but done after it, because SetActiveWindow locks again and sends messages.
        activates = w.wndProc && !w.parent && command != SW_HIDE && command != SW_MINIMIZE;
    });
    if (activates)
        SetActiveWindow(window);
    // Reports the earlier visibility, not success; an unknown handle also gives false.
    return wasVisible;
}

BOOL IsWindowVisible(HWND window)
{
    WindowObject w;
    return lookUp(window, &w) && w.visible;
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    bool wasDisabled = false;
    change(window, [&](WindowObject& w) {
        // The return value says whether the window was disabled before the call, as with the Win32
        // function.
        wasDisabled = !w.enabled;
        w.enabled = enable != FALSE;
    });
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window)
{
    WindowObject w;
    return lookUp(window, &w) && w.enabled;
}

BOOL IsWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    return windows().find(window) != nullptr;
}

HWND GetParent(HWND window)
{
    WindowObject w;
    // Null for a top-level window as well as for an unknown handle; only the latter sets the last
    // error.
    return lookUp(window, &w) ? handleOf(w.parent) : nullptr;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    // The position is relative to the parent, or to the screen for a top-level window. (10, 20)
    // with size 100 by 50 is kept as the edges 10, 20, 110, 70.
    return change(window, [=](WindowObject& w) { w.rect = RECT{x, y, x + width, y + height}; });
}

namespace {

// The screen position of a window's client origin.
bool origin(const WindowObject& w, POINT* at)
{
    *at = POINT{w.rect.left, w.rect.top};
    // Windows nest: each level adds its parent's place.
    WindowObject level = w;
    // Climbs until a window without a parent is reached. The depth limit ends the walk if the
    // parent links form a loop, and a parent that has vanished makes the position unknown.
    for (int depth = 0; level.parent != 0; ++depth) {
        WindowObject parent;
        if (depth > 64 || !lookUp(handleOf(level.parent), &parent))
            return false;
        at->x += parent.rect.left;
        at->y += parent.rect.top;
        level = parent;
    }
    return true;
}

} // namespace

// Takes the top left corner from origin() and adds the size. A control at (10, 20)-(60, 35) in a
// dialog at (100, 50) gives (110, 70)-(160, 85).
BOOL GetWindowRect(HWND window, RECT* rect)
{
    WindowObject w;
    POINT at;
    if (!rect || !lookUp(window, &w) || !origin(w, &at))
        return FALSE;
    *rect = RECT{at.x, at.y, at.x + (w.rect.right - w.rect.left), at.y + (w.rect.bottom - w.rect.top)};
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    WindowObject w;
    // Windows have no frame here: the client area is as large as the window and starts at its top
    // left corner.
    if (!rect || !lookUp(window, &w))
        return FALSE;
    *rect = RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    return TRUE;
}

namespace {

// Moves a point between the screen and the window's client area.
BOOL translate(HWND window, POINT* point, int direction)
{
    WindowObject w;
    POINT at;
    if (!point || !lookUp(window, &w) || !origin(w, &at))
        return FALSE;
    // With the origin at (100, 50), direction -1 turns the screen point (130, 70) into the client
    // point (30, 20), and direction 1 turns it back.
    point->x += direction * at.x;
    point->y += direction * at.y;
    return TRUE;
}

} // namespace

BOOL ScreenToClient(HWND window, POINT* point)
{
    return translate(window, point, -1);
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    return translate(window, point, 1);
}

// Moves the keyboard focus; null takes it away from every window. The new focus is stored before
// messages go out, so a WM_KILLFOCUS handler already sees it in GetFocus. An unknown handle
// changes nothing and returns null.
HWND SetFocus(HWND window)
{
    uintptr_t previous;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        previous = windows().focus;
        if (window && !windows().find(window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        windows().focus = reinterpret_cast<uintptr_t>(window);
    }
    // Setting the same focus again sends no messages, which also stops handlers that repeat the
    // call from recursing.
    if (previous == reinterpret_cast<uintptr_t>(window))
        return handleOf(previous);
    if (window) {
        // Focus in a window brings its top-level window to activation first, if that has a class
        // procedure. Dialogs and plain windows are not activated this way.
        HWND top = PlatformTopLevelOf(window);
        if (top && top != GetActiveWindow()) {
            WindowObject t;
            if (lookUp(top, &t) && t.wndProc)
                SetActiveWindow(top);
        }
    }
    if (previous)
        SendMessageW(handleOf(previous), WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    // A window that took the focus back while losing it keeps it.
    if (window && GetFocus() == window)
        SendMessageW(window, WM_SETFOCUS, static_cast<WPARAM>(previous), 0);
    return handleOf(previous);
}

HWND GetFocus()
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    return handleOf(windows().focus);
}

// Delivers a message at once and returns the answer. A class procedure takes it first, then a
// dialog's procedure; what has neither gets the small built-in handling of template controls
// below. An unknown handle answers 0.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowObject w;
    if (!lookUp(window, &w))
        return 0;
    if (w.wndProc)
        return w.wndProc(window, message, wParam, lParam);
    if (w.kind == 0) {
        INT_PTR handled = callProcedure(window, message, wParam, lParam);
        // Cancel is only noted here. Sent at once, it would reach the procedure before the sender
        // of WM_CLOSE has control back; deliverPosted sends it afterwards.
        if (!handled && message == WM_CLOSE)
            change(window, [](WindowObject& d) { d.cancelPosted = true; });
        return handled;
    }
    switch (message) {
    case WM_SETTEXT:
        return SetWindowTextW(window, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
        // wParam is the buffer's capacity with the closing zero, lParam its address.
        return copyText(w.text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w.text.size());
    case BM_GETCHECK:
        return w.check;
    case BM_SETCHECK:
        change(window, [wParam](WindowObject& c) { c.check = static_cast<UINT>(wParam); });
        return 0;
    case BM_CLICK:
        clickControl(window);
        return 0;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    LONG_PTR previous = 0;
    if (index == GWLP_WNDPROC) {
        // Returns the earlier procedure so that a replacement can pass messages on through
        // CallWindowProcW. Windows without a class name, and a zero value, are left as they are.
        bool known = change(window, [&](WindowObject& w) {
            previous = reinterpret_cast<LONG_PTR>(w.wndProc);
            if (!w.className.empty() && value)
                w.wndProc = reinterpret_cast<WNDPROC>(value);
        });
        return known ? previous : 0;
    }
    bool known = change(window, [&](WindowObject& w) {
        // The two DWLP slots exist for dialogs only. Another index finds no slot, stores nothing
        // and returns 0.
        LONG_PTR* slot = index == GWLP_USERDATA ? &w.userData
                         : index == DWLP_MSGRESULT && w.kind == 0 ? &w.messageResult
                         : index == DWLP_USER && w.kind == 0     ? &w.dialogUser
                                                                 : nullptr;
        if (slot) {
            previous = *slot;
            *slot = value;
        }
    });
    return known ? previous : 0;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    WindowObject w;
    if (!lookUp(window, &w))
        return 0;
    if (index == GWLP_USERDATA)
        return w.userData;
    if (index == GWLP_WNDPROC)
        return reinterpret_cast<LONG_PTR>(w.wndProc);
    // The id can be read here, but SetWindowLongPtrW has no slot for changing it.
    if (index == GWLP_ID)
        return w.id;
    if (w.kind == 0 && index == DWLP_MSGRESULT)
        return w.messageResult;
    if (w.kind == 0 && index == DWLP_USER)
        return w.dialogUser;
    return 0;
}

namespace Platform {

namespace {

// The control, when the user can reach it.
HWND reachable(HWND dialog, int id, uint32_t kind = 0)
{
    WindowObject d, c;
    HWND control = GetDlgItem(dialog, id);
    // The dialog must still be running and the control both visible and enabled; otherwise the
    // action is refused before anything changes.
    if (!control || !lookUp(dialog, &d) || d.ended || !lookUp(control, &c) || !c.visible || !c.enabled)
        return nullptr;
    // Kind 0 accepts every control; another value lets type() insist on an edit field and
    // setCheck() on a check box.
    if (kind && c.kind != kind)
        return nullptr;
    return control;
}

} // namespace

bool ShownDialog::ended() const
{
    WindowObject d;
    // A handle that is gone counts as ended, so the actions are refused instead of reaching for a
    // missing window.
    return !lookUp(_dialog, &d) || d.ended;
}

INT_PTR ShownDialog::result() const
{
    WindowObject d;
    return lookUp(_dialog, &d) ? d.result : 0;
}

bool ShownDialog::click(int control)
{
    HWND c = reachable(_dialog, control);
    WindowObject w;
    if (!c || !lookUp(c, &w) || !isButton(w.kind))
        return false;
    clickControl(c);
    // The handler of the click may have sent WM_CLOSE to its dialog; the Cancel this noted is
    // delivered now.
    deliverPosted(_dialog);
    return true;
}

bool ShownDialog::type(int control, const std::u16string& text)
{
    HWND c = reachable(_dialog, control, kControlEdit);
    if (!c)
        return false;
    // Focus, then text, then notification: the dialog reads the new text when EN_CHANGE arrives.
    // SetWindowTextW tells the dialog nothing by itself, so the message is sent here.
    SetFocus(c);
    SetWindowTextW(c, text.c_str());
    SendMessageW(_dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control), EN_CHANGE), reinterpret_cast<LPARAM>(c));
    deliverPosted(_dialog);
    return true;
}

bool ShownDialog::setCheck(int control, bool checked)
{
    HWND c = reachable(_dialog, control, kControlCheckBox);
    if (!c)
        return false;
    // A box already in the wanted state is not clicked and the dialog hears nothing, yet the
    // action still counts as taken.
    if ((IsDlgButtonChecked(_dialog, control) == BST_CHECKED) != checked)
        clickControl(c);
    deliverPosted(_dialog);
    return true;
}

bool ShownDialog::pressKey(UINT key)
{
    if (ended())
        return false;
    // The procedure may end the dialog and still answer 0, so ended() is asked again before the
    // key is turned into a command.
    if (!callProcedure(_dialog, WM_KEYDOWN, key, 0) && !ended()) {
        if (key == VK_ESCAPE || key == VK_RETURN) {
            int id = key == VK_ESCAPE ? IDCANCEL : IDOK;
            // The command goes out even when the dialog has no control with that id; its lParam is
            // then null.
            SendMessageW(_dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(_dialog, id)));
        }
    }
    deliverPosted(_dialog);
    return true;
}

bool ShownDialog::close()
{
    if (ended())
        return false;
    // If the procedure does not handle WM_CLOSE, SendMessageW notes a Cancel, which the next call
    // delivers. The dialog may remain open if it ignores that too.
    SendMessageW(_dialog, WM_CLOSE, 0, 0);
    deliverPosted(_dialog);
    return true;
}

std::u16string ShownDialog::caption() const
{
    WindowObject d;
    return lookUp(_dialog, &d) ? d.text : std::u16string();
}

std::vector<int> ShownDialog::controls() const
{
    std::vector<int> ids;
    WindowObject d, c;
    // The ids come in the order the controls were created, repeated ids included.
    if (lookUp(_dialog, &d))
        for (uintptr_t h : d.children)
            if (lookUp(handleOf(h), &c))
                ids.push_back(c.id);
    return ids;
}

std::u16string ShownDialog::controlText(int control) const
{
    WindowObject c;
    HWND h = GetDlgItem(_dialog, control);
    return h && lookUp(h, &c) ? c.text : std::u16string();
}

bool ShownDialog::controlVisible(int control) const
{
    HWND h = GetDlgItem(_dialog, control);
    return h && IsWindowVisible(h);
}

bool ShownDialog::controlEnabled(int control) const
{
    HWND h = GetDlgItem(_dialog, control);
    return h && IsWindowEnabled(h);
}

bool ShownDialog::controlChecked(int control) const
{
    return IsDlgButtonChecked(_dialog, control) == BST_CHECKED;
}

RECT ShownDialog::controlRect(int control) const
{
    WindowObject c;
    HWND h = GetDlgItem(_dialog, control);
    // Relative to the dialog, not to the screen; a missing control gives an empty rectangle.
    return h && lookUp(h, &c) ? c.rect : RECT{0, 0, 0, 0};
}

} // namespace Platform

namespace {

// Not a dialog and not a control: a window the host or a test places.
constexpr uint32_t kPlainWindow = 0xFFFF;

// Appends a window's descendants, each parent before its own children, without the window itself.
// If A holds B and C, and B holds D, the result for A is B, D, C. The caller must hold the mutex.
void collectDescendants(uintptr_t parent, std::vector<uintptr_t>& out)
{
    std::shared_ptr<WindowObject> w = windows().find(handleOf(parent));
    if (!w)
        return;
    for (uintptr_t child : w->children) {
        out.push_back(child);
        collectDescendants(child, out);
    }
}

} // namespace

HWND PlatformCreatePlainWindow(HWND parent, LPCWSTR text, int x, int y, int width, int height)
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    Windows& all = windows();
    std::shared_ptr<WindowObject> owner;
    if (parent) {
        // An unknown parent is an error; a null parent makes a top-level window.
        owner = all.find(parent);
        if (!owner) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    auto w = std::make_shared<WindowObject>();
    w->handle = all.nextHandle();
    w->parent = reinterpret_cast<uintptr_t>(parent);
    w->kind = kPlainWindow;
    w->text = text ? std::u16string(text) : std::u16string();
    w->rect = RECT{x, y, x + width, y + height};
    w->visible = true;
    // A new window starts on top of the earlier ones with the same topmost setting.
    w->raised = ++all.raises;
    // The link is kept on both sides: the child stores its parent's handle and the parent lists
    // the child. DestroyWindow undoes the parent's side.
    if (owner)
        owner->children.push_back(w->handle);
    all.objects[w->handle] = w;
    return handleOf(w->handle);
}

// Works in three steps: collect the window and its descendants under the lock, send WM_DESTROY
// with the lock free, then erase the records under the lock again.
BOOL DestroyWindow(HWND window)
{
    std::vector<uintptr_t> gone;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Windows& all = windows();
        std::shared_ptr<WindowObject> w = all.find(window);
        // Dialogs and template controls are refused, since they belong to DialogBoxParamW, and so
        // is the desktop window.
        if (!w || (w->kind != kPlainWindow && w->className.empty()) || w->handle == all.desktop) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        gone.push_back(w->handle);
        collectDescendants(w->handle, gone);
    }
    // Each window hears of its end, a parent before its children, while it
    // still exists.
    for (uintptr_t handle : gone)
        SendMessageW(handleOf(handle), WM_DESTROY, 0, 0);
    std::vector<HRGN> regions;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Windows& all = windows();
        // Looked up again because the handlers ran in between and may have destroyed the window
        // already.
        std::shared_ptr<WindowObject> w = all.find(window);
        if (w)
            if (std::shared_ptr<WindowObject> parent = all.find(handleOf(w->parent)))
                parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), w->handle),
                                       parent->children.end());
        for (uintptr_t handle : gone) {
            if (std::shared_ptr<WindowObject> dead = all.find(handleOf(handle)))
                if (dead->region)
                    regions.push_back(dead->region);
            all.objects.erase(handle);
            // Focus, activation and capture must not keep the handle of an erased window. They are
            // cleared without further messages.
            for (uintptr_t* slot : {&all.focus, &all.active, &all.capture})
                if (*slot == handle)
                    *slot = 0;
        }
    }
    // The windows owned these regions. Their handles were gathered first so that they can be
    // deleted after the lock is released.
    for (HRGN region : regions)
        DeleteObject(region);
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM parameter)
{
    if (!procedure)
        return FALSE;
    std::vector<uintptr_t> found;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        // Collects all levels below the parent, not just direct children. An unknown or null
        // parent yields an empty list, and the call still returns TRUE.
        collectDescendants(reinterpret_cast<uintptr_t>(parent), found);
    }
    // The callback runs without the lock, so it may ask about the windows.
    for (uintptr_t child : found)
        if (IsWindow(handleOf(child)) && !procedure(handleOf(child), parameter))
            break;
    return TRUE;
}

namespace {

bool sameClassName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only the letters a to z are folded: "Button" matches "BUTTON", since 'a' (97) minus 32
        // is 'A' (65). Other characters must be equal.
        char16_t x = a[i] >= u'a' && a[i] <= u'z' ? char16_t(a[i] - 32) : a[i];
        char16_t y = b[i] >= u'a' && b[i] <= u'z' ? char16_t(b[i] - 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// Scans the whole map because its keys are ordered with case, while class names match without it.
// The pointer leads into the map, so use it only while holding the mutex.
const WNDCLASSEXW* findClass(Windows& all, const std::u16string& name)
{
    for (auto& entry : all.classes)
        if (sameClassName(entry.first, name))
            return &entry.second;
    return nullptr;
}

void notifyParent(HWND control, WORD code)
{
    WindowObject c;
    // A top-level control has nobody to notify. The id goes into the low word of wParam and the
    // code into the high word.
    if (lookUp(control, &c) && c.parent)
        SendMessageW(handleOf(c.parent), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), code),
                     reinterpret_cast<LPARAM>(control));
}

LRESULT buttonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case BM_CLICK:
        // A click by message notifies the parent directly, without touching focus or capture.
        notifyParent(window, BN_CLICKED);
        return 0;
    case BM_SETIMAGE: {
        LONG_PTR previous = 0;
        change(window, [&](WindowObject& w) {
            previous = w.image;
            w.image = lParam;
        });
        // Hands back the image set before. The window only stores the handle and does not delete
        // it.
        return previous;
    }
    case WM_LBUTTONDOWN:
        SetFocus(window);
        // Captures the mouse so that the release can be recognised as belonging to this press.
        SetCapture(window);
        return 0;
    case WM_LBUTTONUP:
        // A release counts only after a press on this button. The capture is given up before the
        // parent is notified, so its handler does not run with the mouse still captured.
        if (GetCapture() == window) {
            ReleaseCapture();
            RECT client;
            GetClientRect(window, &client);
            int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            // A release outside cancels the click. On a button 80 by 24 units large, (79, 23)
            // still clicks and (80, 10) does not.
            if (x >= 0 && y >= 0 && x < client.right && y < client.bottom)
                notifyParent(window, BN_CLICKED);
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT editProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CHAR: {
        char16_t c = static_cast<char16_t>(wParam);
        change(window, [c](WindowObject& w) {
            // The stored selection may be reversed or reach past the text, so it is clamped and
            // ordered before use.
            size_t from = std::min(w.selStart, w.text.size()), to = std::min(w.selEnd, w.text.size());
            if (from > to)
                std::swap(from, to);
            // Character 8 erases the selection, or the one unit before the caret when nothing is
            // selected; at position 0 it erases nothing.
            if (c == 8) {
                if (from == to && from > 0)
                    --from;
                w.text.erase(from, to - from);
            } else if (c >= 0x20 && (!(w.style & ES_NUMBER) || (c >= u'0' && c <= u'9'))) {
                // Typing replaces the selection and puts the caret after the new character: "abcd"
                // with 1 to 3 selected and x typed becomes "axd", caret at 2.
                w.text.replace(from, to - from, 1, c);
                ++from;
            } else {
                // Other control characters, and non-digits in an ES_NUMBER field, leave both text
                // and selection alone.
                return;
            }
            w.selStart = w.selEnd = from;
        });
        return 0;
    }
    case EM_SETSEL:
        change(window, [wParam, lParam](WindowObject& w) {
            LONG_PTR start = static_cast<LONG_PTR>(wParam), end = lParam;
            size_t size = w.text.size();
            // A negative start drops the selection and leaves the caret at its end. A negative end
            // means the end of the text, so 0 and -1 select everything.
            if (start < 0) {
                w.selStart = w.selEnd;
                return;
            }
            w.selStart = std::min(size, static_cast<size_t>(start));
            w.selEnd = end < 0 ? size : std::min(size, static_cast<size_t>(end));
        });
        return 0;
    case EM_GETSEL: {
        WindowObject w;
        if (!lookUp(window, &w))
            return 0;
        // The start goes into the low word and the end into the high word.
        return MAKELPARAM(static_cast<int>(w.selStart), static_cast<int>(w.selEnd));
    }
    case WM_SETFONT:
        change(window, [wParam](WindowObject& w) { w.font = static_cast<LONG_PTR>(wParam); });
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(window);
        return 0;
    case WM_SETTEXT:
        // The old positions mean nothing in a new text, so the caret returns to the start before
        // the default procedure stores it.
        change(window, [](WindowObject& w) { w.selStart = w.selEnd = 0; });
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void registerBuiltInClasses(Windows& all)
{
    // Both classes are added together, so finding one proves the other. The caller must hold the
    // mutex.
    if (all.classes.count(u"BUTTON"))
        return;
    WNDCLASSEXW button{};
    button.cbSize = sizeof button;
    button.lpfnWndProc = buttonProcedure;
    WNDCLASSEXW edit = button;
    edit.lpfnWndProc = editProcedure;
    all.classes.emplace(u"BUTTON", button);
    all.classes.emplace(u"EDIT", edit);
}

} // namespace

WORD RegisterClassExW(const WNDCLASSEXW* description)
{
    if (!description || !description->lpfnWndProc || !description->lpszClassName ||
        IS_INTRESOURCE(description->lpszClassName) || !*description->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(windows().mutex);
    Windows& all = windows();
    // Done before the duplicate check, so a caller cannot register its own class under a built-in
    // name, in whatever case.
    registerBuiltInClasses(all);
    std::u16string name(description->lpszClassName);
    if (findClass(all, name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WNDCLASSEXW kept = *description;
    // The caller's name may not outlive the call. The map key holds a copy, so the pointer is
    // dropped instead of kept dangling.
    kept.lpszClassName = nullptr;
    all.classes.emplace(name, kept);
    // With the two built-in classes already present, the first class registered gets 0xC003. Zero
    // is left to mean failure.
    return static_cast<WORD>(0xC000 + all.classes.size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    if (!className || IS_INTRESOURCE(className))
        return FALSE;
    std::lock_guard<std::mutex> lock(windows().mutex);
    Windows& all = windows();
    std::u16string name(className);
    for (auto it = all.classes.begin(); it != all.classes.end(); ++it)
        if (sameClassName(it->first, name) && it->first != u"BUTTON" && it->first != u"EDIT") {
            // A class stays while a window carries its name. The built-in classes never get this
            // far.
            for (auto& object : all.objects)
                if (sameClassName(object.second->className, name))
                    return FALSE; // still in use
            all.classes.erase(it);
            return TRUE;
        }
    return FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* description)
{
    if (!className || IS_INTRESOURCE(className) || !description)
        return FALSE;
    std::lock_guard<std::mutex> lock(windows().mutex);
    registerBuiltInClasses(windows());
    const WNDCLASSEXW* found = findClass(windows(), className);
    if (!found)
        return FALSE;
    *description = *found;
    // The stored record has no name, so the caller's own pointer is put in; it is valid as long as
    // the caller's text is.
    description->lpszClassName = className;
    return TRUE;
}

// Creates a window of a registered class and sends it WM_CREATE before returning. WS_VISIBLE only
// marks it visible: the window is neither activated nor painted here.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, void* menu, HINSTANCE module, void* parameter)
{
    if (!className || IS_INTRESOURCE(className)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND window;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Windows& all = windows();
        registerBuiltInClasses(all);
        // This points into the class map, so what is needed from it is copied into the window
        // before the lock ends.
        const WNDCLASSEXW* type = findClass(all, className);
        std::shared_ptr<WindowObject> owner = parent ? all.find(parent) : nullptr;
        if (!type || (parent && !owner) || width < 0 || height < 0) {
            SetLastError(type ? ERROR_INVALID_WINDOW_HANDLE : ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        auto w = std::make_shared<WindowObject>();
        w->handle = all.nextHandle();
        w->parent = reinterpret_cast<uintptr_t>(parent);
        // Windows of a class share this kind with plain windows; the class name and procedure set
        // below tell them apart.
        w->kind = kPlainWindow;
        // For a child the menu argument carries its control id, which notifyParent later sends to
        // the parent.
        w->id = parent ? static_cast<int>(reinterpret_cast<uintptr_t>(menu)) : 0;
        w->style = style;
        w->exStyle = exStyle;
        w->className = className;
        w->classStyle = type->style;
        w->wndProc = type->lpfnWndProc;
        w->text = textOf(title);
        w->rect = RECT{x, y, x + width, y + height};
        w->visible = (style & WS_VISIBLE) != 0;
        w->topmost = (exStyle & WS_EX_TOPMOST) != 0;
        w->raised = ++all.raises;
        // Starts as needing paint, so the first UpdateWindow on a visible window sends WM_PAINT.
        w->invalid = true;
        if (owner)
            owner->children.push_back(w->handle);
        all.objects[w->handle] = w;
        window = handleOf(w->handle);
    }
    // A local structure that holds the caller's pointers; a handler must not keep its address
    // after WM_CREATE.
    CREATESTRUCTW create{parameter, module, menu,  parent,  height,   width,
                         y,         x,      LONG(style), title, className, exStyle};
    // The window is already in the table, so its procedure can use the handle. An answer of -1
    // rejects the creation, and DestroyWindow then sends WM_DESTROY and removes it.
    if (SendMessageW(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        return MA_ACTIVATE;
    // Closing destroys the window by default; a procedure that wants to prevent this has to handle
    // WM_CLOSE without passing it on.
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETTEXT:
        return SetWindowTextW(window, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT: {
        WindowObject w;
        return lookUp(window, &w) ? copyText(w.text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam)) : 0;
    }
    case WM_GETTEXTLENGTH:
        return GetWindowTextLengthW(window);
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Calls the given procedure directly, without checking the window; a null procedure answers 0.
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags)
{
    bool activates = false;
    bool known = change(window, [&](WindowObject& w) {
        RECT r = w.rect;
        // Moving shifts all four edges and keeps the size: (10, 10)-(110, 60) moved to (30, 40)
        // becomes (30, 40)-(130, 90).
        if (!(flags & SWP_NOMOVE)) {
            LONG dx = x - r.left, dy = y - r.top;
            r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        }
        // Sizing follows moving, so it starts from the new corner; 50 by 20 then gives (30,
        // 40)-(80, 60). Negative sizes count as 0.
        if (!(flags & SWP_NOSIZE)) {
            r.right = r.left + std::max(width, 0);
            r.bottom = r.top + std::max(height, 0);
        }
        w.rect = r;
        if (flags & SWP_SHOWWINDOW)
            w.visible = true;
        if (flags & SWP_HIDEWINDOW)
            w.visible = false;
        if (!(flags & SWP_NOZORDER)) {
            if (after == HWND_TOPMOST)
                w.topmost = true;
            // The raise does not depend on the window named in after, which is only compared with
            // HWND_TOPMOST. Using the counter here is fine because change() already holds the
            // mutex.
            w.raised = ++windows().raises;
        }
        // Tested after the show and hide flags took effect, so a window shown by this call is
        // activated and one hidden by it is not.
        activates = w.wndProc && !w.parent && !(flags & SWP_NOACTIVATE) && w.visible;
    });
    if (activates)
        SetActiveWindow(window);
    return known;
}

int SetWindowRgn(HWND window, HRGN region, BOOL)
{
    HRGN previous = nullptr;
    // On success the window takes over the region. For an unknown handle the call returns 0 and
    // the region stays with the caller.
    if (!change(window, [&](WindowObject& w) {
            previous = w.region;
            w.region = region;
        }))
        return 0;
    // Setting the same region again must not delete it, as the window still uses it.
    if (previous && previous != region)
        DeleteObject(previous);
    return 1;
}

BOOL BringWindowToTop(HWND window)
{
    // Changes the stacking order only; the window is not activated, and topmost windows stay above
    // others.
    return change(window, [](WindowObject& w) { w.raised = ++windows().raises; });
}

BOOL IsIconic(HWND window)
{
    WindowObject w;
    return lookUp(window, &w) && w.minimized;
}

// The new window is stored first, then the old one hears WA_INACTIVE and the new one WA_ACTIVE.
// Null leaves no window active. The focus is not touched.
HWND SetActiveWindow(HWND window)
{
    uintptr_t previous;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        previous = windows().active;
        if (window && !windows().find(window))
            return nullptr;
        windows().active = reinterpret_cast<uintptr_t>(window);
    }
    // Activating the active window again sends nothing, so a handler may repeat the call without
    // endless recursion.
    if (previous != reinterpret_cast<uintptr_t>(window)) {
        if (previous)
            SendMessageW(handleOf(previous), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(window));
        if (window)
            SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), static_cast<LPARAM>(previous));
    }
    return handleOf(previous);
}

HWND GetActiveWindow()
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    return handleOf(windows().active);
}

HWND SetCapture(HWND window)
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    uintptr_t previous = windows().capture;
    // A null or unknown window leaves the capture where it was; ReleaseCapture is the way to give
    // it up.
    if (window && windows().find(window))
        windows().capture = reinterpret_cast<uintptr_t>(window);
    return handleOf(previous);
}

BOOL ReleaseCapture()
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    windows().capture = 0;
    return TRUE;
}

HWND GetCapture()
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    return handleOf(windows().capture);
}

// The desktop is a plain window of the screen's size, made on the first call and reused
// afterwards.
HWND GetDesktopWindow()
{
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        if (windows().desktop && windows().find(handleOf(windows().desktop)))
            return handleOf(windows().desktop);
    }
    // The lock is released by now, as it must be: PlatformCreatePlainWindow takes the same mutex.
    const PlatformScreenSettings& screen = PlatformGetScreen();
    HWND desktop =
        PlatformCreatePlainWindow(nullptr, u"", screen.left, screen.top, screen.width, screen.height);
    std::lock_guard<std::mutex> lock(windows().mutex);
    windows().desktop = reinterpret_cast<uintptr_t>(desktop);
    return desktop;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL)
{
    // The rectangle is ignored and the whole window marked. Painting waits for UpdateWindow.
    return change(window, [](WindowObject& w) { w.invalid = true; });
}

BOOL UpdateWindow(HWND window)
{
    WindowObject w;
    if (!lookUp(window, &w))
        return FALSE;
    // The flag is not cleared here but in BeginPaint, so a handler that skips BeginPaint is asked
    // to paint again by the next UpdateWindow.
    if (w.invalid && w.visible && w.wndProc)
        SendMessageW(window, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    WindowObject w;
    if (!paint || !lookUp(window, &w))
        return nullptr;
    // Cleared before drawing starts, so an InvalidateRect made while painting is kept for the next
    // round.
    change(window, [](WindowObject& o) { o.invalid = false; });
    paint->hdc = GetDC(window);
    paint->fErase = FALSE;
    // The area to paint is always the whole client area, since no smaller one is recorded.
    paint->rcPaint = RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    // Releases the device context that BeginPaint obtained; the two calls belong together.
    return paint && ReleaseDC(window, paint->hdc);
}

namespace {

// The deepest visible child of the window under a point in its client
// coordinates; the last created wins where children overlap.
uintptr_t childAt(Windows& all, const WindowObject& parent, LONG x, LONG y)
{
    // From the back, since later children lie on top. The caller must hold the mutex.
    for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it) {
        std::shared_ptr<WindowObject> c = all.find(handleOf(*it));
        if (c && c->visible && x >= c->rect.left && y >= c->rect.top && x < c->rect.right && y < c->rect.bottom) {
            // The point is rebased to the child before going deeper: (50, 40) in a child at (20,
            // 10) becomes (30, 30).
            uintptr_t deeper = childAt(all, *c, x - c->rect.left, y - c->rect.top);
            return deeper ? deeper : c->handle;
        }
    }
    return 0;
}

} // namespace

HWND WindowFromPoint(POINT point)
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    Windows& all = windows();
    const WindowObject* best = nullptr;
    for (auto& entry : all.objects) {
        const WindowObject& w = *entry.second;
        // Only visible top-level windows other than dialogs compete. The desktop is left out, so a
        // point over nothing else gives null.
        if (w.parent || !w.visible || w.kind != kPlainWindow || w.handle == all.desktop)
            continue;
        const RECT& r = w.rect;
        if (point.x < r.left || point.y < r.top || point.x >= r.right || point.y >= r.bottom)
            continue;
        // Region coordinates start at the window's corner. A point outside the region falls
        // through to the window below.
        if (w.region && !PtInRegion(w.region, point.x - r.left, point.y - r.top))
            continue;
        // Topmost outranks the raise number: a topmost window raised as 2 beats an ordinary one
        // raised as 9. Among equals the larger number wins.
        if (!best || (w.topmost && !best->topmost) || (w.topmost == best->topmost && w.raised > best->raised))
            best = &w;
    }
    if (!best)
        return nullptr;
    uintptr_t child = childAt(all, *best, point.x - best->rect.left, point.y - best->rect.top);
    return handleOf(child ? child : best->handle);
}

HWND PlatformTopLevelOf(HWND window)
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    std::shared_ptr<WindowObject> w = windows().find(window);
    // Climbs at most 64 levels, so a loop of parents cannot hang it. If the last window reached
    // still has a parent, the answer is null.
    for (int depth = 0; w && w->parent && depth < 64; ++depth)
        w = windows().find(handleOf(w->parent));
    return w && !w->parent ? handleOf(w->handle) : nullptr;
}

UINT PlatformWindowClassStyle(HWND window)
{
    WindowObject w;
    return lookUp(window, &w) ? w.classStyle : 0;
}

HRGN PlatformWindowRegion(HWND window)
{
    WindowObject w;
    return lookUp(window, &w) ? w.region : nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR title)
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    // Entries come in ascending handle order, so among several matches the oldest window is found.
    // A null class or title matches anything; a given title must match exactly, while class names
    // ignore case.
    for (auto& entry : windows().objects) {
        const WindowObject& w = *entry.second;
        if (w.parent || w.kind != kPlainWindow)
            continue;
        if (className && !IS_INTRESOURCE(className) && !sameClassName(w.className, className))
            continue;
        if (title && w.text != title)
            continue;
        return handleOf(w.handle);
    }
    return nullptr;
}
