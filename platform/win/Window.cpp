#include "platform/win/Window.h"

#include "platform/win/Library.h"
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

struct WindowObject {
    uintptr_t handle = 0;
    uintptr_t parent = 0;
    int id = 0;
    uint32_t kind = 0; // 0 for a dialog, else a ResourceControlKind
    uint32_t style = 0;
    std::u16string text;
    RECT rect{}; // a dialog's on the screen, a control's in its dialog
    bool visible = false;
    bool enabled = true;
    UINT check = BST_UNCHECKED;
    DLGPROC procedure = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR messageResult = 0;
    LONG_PTR dialogUser = 0;
    bool ended = false;
    INT_PTR result = 0;
    // A close the dialog left alone becomes Cancel once the current message
    // is done, as a posted command would.
    bool cancelPosted = false;
    std::vector<uintptr_t> children;
};

class Windows {
public:
    std::mutex mutex;
    std::map<uintptr_t, std::shared_ptr<WindowObject>> objects;
    uintptr_t focus = 0;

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
    static Windows* instance = new Windows;
    return *instance;
}

// A copy of the window's state, or false for an unknown handle.
bool lookUp(HWND window, WindowObject* out)
{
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
    how(*w);
    return true;
}

HWND handleOf(uintptr_t value)
{
    return reinterpret_cast<HWND>(value);
}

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

INT_PTR callProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowObject d;
    if (!lookUp(dialog, &d) || !d.procedure)
        return FALSE;
    return d.procedure(dialog, message, wParam, lParam);
}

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
    if (c.kind == Platform::kControlCheckBox)
        change(control, [](WindowObject& w) { w.check = w.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; });
    SendMessageW(handleOf(c.parent), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
}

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
    change(dialog, [&posted](WindowObject& w) {
        posted = w.cancelPosted && !w.ended;
        w.cancelPosted = false;
    });
    if (posted)
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
}

} // namespace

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
        std::lock_guard<std::mutex> lock(windows().mutex);
        Windows& all = windows();
        auto d = std::make_shared<WindowObject>();
        d->handle = all.nextHandle();
        d->style = description->style;
        d->text = textOf(description->caption);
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
            if (!first && c->visible && c->enabled && r.kind != Platform::kControlStatic)
                first = handleOf(c->handle);
            d->children.push_back(c->handle);
            all.objects[c->handle] = c;
        }
        all.objects[d->handle] = d;
        dialog = handleOf(d->handle);
    }
    if (callProcedure(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), parameter) && first)
        SetFocus(first);
    deliverPosted(dialog);
    WindowObject state;
    lookUp(dialog, &state);
    if (!state.ended) {
        UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
        Platform::ShownDialog shown(dialog, owner, id);
        Platform::userInterface().runDialog(shown);
        lookUp(dialog, &state);
        if (!state.ended)
            EndDialog(dialog, IDCANCEL);
    }
    callProcedure(dialog, WM_DESTROY, 0, 0);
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
    if (buffer && capacity > 0)
        buffer[0] = 0;
    HWND control = findChild(dialog, id);
    return control ? static_cast<UINT>(GetWindowTextW(control, buffer, capacity)) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND control = findChild(dialog, id);
    return control && change(control, [check](WindowObject& w) { w.check = check; });
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND control = findChild(dialog, id);
    WindowObject w;
    return control && lookUp(control, &w) ? w.check : BST_UNCHECKED;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    std::u16string value = textOf(text);
    return change(window, [&value](WindowObject& w) { w.text = value; });
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity)
{
    WindowObject w;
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
    bool wasVisible = false;
    change(window, [&](WindowObject& w) {
        wasVisible = w.visible;
        w.visible = command != SW_HIDE;
    });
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
    return lookUp(window, &w) ? handleOf(w.parent) : nullptr;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    return change(window, [=](WindowObject& w) { w.rect = RECT{x, y, x + width, y + height}; });
}

namespace {

// The screen position of a window's client origin.
bool origin(const WindowObject& w, POINT* at)
{
    *at = POINT{w.rect.left, w.rect.top};
    // Windows nest: each level adds its parent's place.
    WindowObject level = w;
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

HWND SetFocus(HWND window)
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    uintptr_t previous = windows().focus;
    if (window && !windows().find(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    windows().focus = reinterpret_cast<uintptr_t>(window);
    return handleOf(previous);
}

HWND GetFocus()
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    return handleOf(windows().focus);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowObject w;
    if (!lookUp(window, &w))
        return 0;
    if (w.kind == 0) {
        INT_PTR handled = callProcedure(window, message, wParam, lParam);
        if (!handled && message == WM_CLOSE)
            change(window, [](WindowObject& d) { d.cancelPosted = true; });
        return handled;
    }
    switch (message) {
    case WM_SETTEXT:
        return SetWindowTextW(window, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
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
    bool known = change(window, [&](WindowObject& w) {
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
    if (!control || !lookUp(dialog, &d) || d.ended || !lookUp(control, &c) || !c.visible || !c.enabled)
        return nullptr;
    if (kind && c.kind != kind)
        return nullptr;
    return control;
}

} // namespace

bool ShownDialog::ended() const
{
    WindowObject d;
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
    deliverPosted(_dialog);
    return true;
}

bool ShownDialog::type(int control, const std::u16string& text)
{
    HWND c = reachable(_dialog, control, kControlEdit);
    if (!c)
        return false;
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
    if ((IsDlgButtonChecked(_dialog, control) == BST_CHECKED) != checked)
        clickControl(c);
    deliverPosted(_dialog);
    return true;
}

bool ShownDialog::pressKey(UINT key)
{
    if (ended())
        return false;
    if (!callProcedure(_dialog, WM_KEYDOWN, key, 0) && !ended()) {
        if (key == VK_ESCAPE || key == VK_RETURN) {
            int id = key == VK_ESCAPE ? IDCANCEL : IDOK;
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
    return h && lookUp(h, &c) ? c.rect : RECT{0, 0, 0, 0};
}

} // namespace Platform

namespace {

// Not a dialog and not a control: a window the host or a test places.
constexpr uint32_t kPlainWindow = 0xFFFF;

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
    if (owner)
        owner->children.push_back(w->handle);
    all.objects[w->handle] = w;
    return handleOf(w->handle);
}

BOOL DestroyWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(windows().mutex);
    Windows& all = windows();
    std::shared_ptr<WindowObject> w = all.find(window);
    if (!w || w->kind != kPlainWindow) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::vector<uintptr_t> gone{w->handle};
    collectDescendants(w->handle, gone);
    if (std::shared_ptr<WindowObject> parent = all.find(handleOf(w->parent)))
        parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), w->handle),
                               parent->children.end());
    for (uintptr_t handle : gone)
        all.objects.erase(handle);
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM parameter)
{
    if (!procedure)
        return FALSE;
    std::vector<uintptr_t> found;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        collectDescendants(reinterpret_cast<uintptr_t>(parent), found);
    }
    // The callback runs without the lock, so it may ask about the windows.
    for (uintptr_t child : found)
        if (IsWindow(handleOf(child)) && !procedure(handleOf(child), parameter))
            break;
    return TRUE;
}
