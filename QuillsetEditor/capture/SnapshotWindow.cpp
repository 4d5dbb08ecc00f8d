/*
 * Puts up a topmost popup cut to a hollow frame, lets the user drag it, and runs the capture tool
 * until its toolbar's message loop returns. Init picks the starting rectangle, creates the window
 * and calls _run, so it blocks for as long as the tool is up. Window messages come through
 * _procedure to _handle. Mouse input changes _drag, and its rectangle is what the region, the
 * window position and the toolbar are set from. WM_DESTROY saves that rectangle and brings the
 * viewer's window forward, so the members must still be valid when the window goes.
 */
#include "QuillsetEditor/capture/SnapshotWindow.h"

#include "QuillsetEditor/capture/SnapshotScreen.h"
#include "QuillsetEditor/capture/SnapshotSettings.h"
#include "QuillsetEditor/editor/EditorResources.h"
#include "platform/win/Gdi.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Screen.h"

using namespace SnapshotGeometry;

namespace {

const char16_t kFrameClass[] = u"QZSSnapshot";

// A second Init in the same process finds the class already registered and reuses it. The
// background brush is what paints the frame, since _handle leaves painting to DefWindowProcW; the
// system owns the brush once the class is registered.
bool registerFrameClass(WNDPROC procedure)
{
    WNDCLASSEXW existing{};
    if (GetClassInfoExW(editorResourceModule(), kFrameClass, &existing))
        return true;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW | CS_NOCLOSE;
    type.lpfnWndProc = procedure;
    type.hInstance = editorResourceModule();
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = CreateSolidBrush(RGB(229, 0, 0));
    type.lpszClassName = kFrameClass;
    return RegisterClassExW(&type) != 0;
}

// Null tells _mouseMove to leave the current cursor as it is.
LPCWSTR cursorFor(Cursor cursor)
{
    switch (cursor) {
    case Cursor::kSizeNWSE:
        return IDC_SIZENWSE;
    case Cursor::kSizeNESW:
        return IDC_SIZENESW;
    case Cursor::kSizeWE:
        return IDC_SIZEWE;
    case Cursor::kSizeNS:
        return IDC_SIZENS;
    default:
        return nullptr;
    }
}

} // namespace

CSSWindow::~CSSWindow()
{
    // DestroyWindow sends WM_DESTROY before it returns, so _destroyed still runs here while the
    // members exist.
    if (_window && IsWindow(_window))
        DestroyWindow(_window);
}

HRESULT CSSWindow::get_hWnd(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = _window;
    return S_OK;
}

HRESULT CSSWindow::_setRegion(BOOL redraw)
{
    RECT outer, inner;
    frameRegion(_drag.rect, outer, inner);
    HRGN frame = CreateRectRgn(outer.left, outer.top, outer.right, outer.bottom);
    HRGN hole = CreateRectRgn(inner.left, inner.top, inner.right, inner.bottom);
    // Taking the inner rectangle out of the outer one leaves only the ring. The result goes into
    // frame, so the hole can be deleted whether or not this worked.
    bool made = frame && hole && CombineRgn(frame, frame, hole, RGN_DIFF) != ERROR_REGION;
    if (hole)
        DeleteObject(hole);
    // After a successful SetWindowRgn the system owns the region and it must not be deleted; on
    // failure it is still ours.
    if (!made || !SetWindowRgn(_window, frame, redraw)) {
        if (frame)
            DeleteObject(frame);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CSSWindow::SetWindowPosition(tagRECT* rect, BOOL vbRedraw)
{
    if (!rect)
        return E_FAIL;
    RECT screen;
    if (FAILED(SnapshotScreen::virtualScreen(&screen)))
        return E_FAIL;
    _drag.rect = clampToScreen(*rect, screen);
    // VARIANT_TRUE is -1, so a caller passing plain TRUE, which is 1, gets the new region without
    // a redraw.
    if (FAILED(_setRegion(vbRedraw == VARIANT_TRUE)))
        return E_FAIL;
    const RECT& r = _drag.rect;
    if (!SetWindowPos(_window, HWND_TOPMOST, r.left, r.top, width(r), height(r),
                      SWP_NOACTIVATE | SWP_NOSENDCHANGING))
        return E_FAIL;
    return S_OK;
}

HRESULT CSSWindow::SetWindowVisible(BOOL vbIsVisible)
{
    UINT show = vbIsVisible == VARIANT_TRUE ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    if (!SetWindowPos(_window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | show))
        return E_FAIL;
    // What lay under a hidden frame repaints before the capture.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // PeekMessageW has taken WM_QUIT off the queue, so it is posted again with its exit code.
        // Without the break this loop would fetch it again and never end.
        if (message.message == WM_QUIT) {
            // The tool's own loop still has to see its end.
            PostQuitMessage(int(message.wParam));
            break;
        }
        DispatchMessageW(&message);
    }
    return S_OK;
}

HRESULT CSSWindow::_initialRect()
{
    RECT saved{};
    // A frame saved by an earlier run wins. Without one the viewer's window must be found to place
    // the default frame around it, else Init fails.
    if (SnapshotSettings::loadFrame(saved) == ERROR_SUCCESS) {
        _drag.rect = saved;
        return S_OK;
    }
    HWND viewerWindow;
    RECT around;
    if (FAILED(SnapshotScreen::findViewerWindow(_viewer.get(), viewerWindow)) ||
        !GetWindowRect(viewerWindow, &around))
        return E_FAIL;
    _drag.rect = defaultFrame(around);
    return S_OK;
}

HRESULT CSSWindow::Init(VARIANT vControl, VARIANT vEditor)
{
    if (vControl.vt == VT_BYREF) {
        _viewer.reset();
        if (vControl.byref)
            _viewer.queryFrom(static_cast<IUnknown*>(vControl.byref));
    }
    if (vEditor.vt == VT_BYREF && vEditor.byref)
        _editor = vEditor.byref;
    if (_window)
        return E_FAIL; // the tool is already up
    if (FAILED(_initialRect()) || !registerFrameClass(&CSSWindow::_procedure))
        return E_FAIL;
    const RECT& r = _drag.rect;
    std::u16string title = editorString(1326);
    // The object travels as the creation parameter; _procedure stores it at WM_CREATE, before
    // CreateWindowExW returns.
    _window = CreateWindowExW(WS_EX_TOPMOST, kFrameClass, title.c_str(),
                              WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r.left, r.top, width(r),
                              height(r), nullptr, nullptr, editorResourceModule(), this);
    if (!_window)
        return E_FAIL;
    UpdateWindow(_window);
    ShowWindow(_window, SW_SHOW);
    HRESULT result = _run();
    _toolbar.reset();
    // Destroying the frame keeps its rectangle and brings the viewer back.
    bool destroyed = DestroyWindow(_window);
    // _window may be cleared only after DestroyWindow. _procedure compares it with the message's
    // window, so with null there WM_DESTROY would miss _destroyed and the rectangle would not be
    // saved.
    _window = nullptr;
    if (!destroyed && SUCCEEDED(result))
        result = E_FAIL;
    return result;
}

HRESULT CSSWindow::_run()
{
    HRESULT hr = _toolbar.createInstance(kSnapshotToolbarProgId);
    if (FAILED(hr))
        return hr;
    if (!_toolbar)
        return E_FAIL;
    Platform::ComPtr<IQvQuillsetViewer> viewer;
    if (_viewer)
        viewer.queryFrom(_viewer.get());
    VARIANT editor;
    VariantInit(&editor);
    // A bare VT_BYREF carries the native pointer without owning it, so there is nothing to clear
    // afterwards.
    editor.vt = VT_BYREF;
    editor.byref = _editor;
    if (FAILED(_toolbar->InitializeWindow(this, viewer.get(), editor)))
        return E_FAIL;
    HWND toolbarWindow = nullptr;
    if (FAILED(_toolbar->get_hWnd(&toolbarWindow)) || !toolbarWindow)
        return E_FAIL;
    return _toolbar->RunMessageLoop();
}

LRESULT CSSWindow::_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages sent before WM_CREATE, such as WM_NCCREATE, find no object in the user data and go
    // to DefWindowProcW. _window is set here because _setRegion needs it while CreateWindowExW is
    // still running.
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<CSSWindow*>(create->lpCreateParams)->_window = window;
    }
    auto* self = reinterpret_cast<CSSWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || self->_window != window)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->_handle(message, wParam, lParam);
}

LRESULT CSSWindow::_handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // Returning -1 makes CreateWindowExW destroy the window and return null, so Init fails.
        return SUCCEEDED(_setRegion(FALSE)) ? 0 : -1;
    case WM_DESTROY:
        _destroyed();
        return 0;
    case WM_MOUSEMOVE:
        // With the mouse captured the pointer can lie left of or above the window. The signed
        // macros then give -5 where LOWORD would give 65531.
        _mouseMove(wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        _buttonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        _buttonUp();
        return 0;
    default:
        return DefWindowProcW(_window, message, wParam, lParam);
    }
}

void CSSWindow::_mouseMove(WPARAM buttons, LONG x, LONG y)
{
    // Windows can send WM_MOUSEMOVE without any movement; such a repeat needs no work.
    if (x == _drag.lastX && y == _drag.lastY)
        return;
    if (!(buttons & MK_LBUTTON)) {
        _drag.lastX = x;
        _drag.lastY = y;
        if (LPCWSTR cursor = cursorFor(cursorAt(_drag.rect, x, y)))
            SetCursor(LoadCursorW(nullptr, cursor));
        return;
    }
    RECT screen;
    if (FAILED(SnapshotScreen::virtualScreen(&screen)))
        return;
    bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    if (!dragTo(_drag, x, y, shift, control, screen))
        return;
    _placeAtDragRect();
    // WM_PAINT waits behind pending mouse input, so all three windows are painted at once to keep
    // up with the drag.
    UpdateWindow(_window);
    UpdateWindow(_viewerWindow);
    UpdateWindow(_toolbarWindow);
}

void CSSWindow::_buttonDown(LONG x, LONG y)
{
    beginDrag(_drag, x, y);
    // The frame is thin and the pointer soon leaves it; capture keeps the moves and the button
    // release coming here. The two window handles are fetched once per drag for _mouseMove to
    // repaint.
    SetCapture(_window);
    if (_toolbar)
        _toolbar->get_hWnd(&_toolbarWindow);
    SnapshotScreen::findViewerWindow(_viewer.get(), _viewerWindow);
}

HRESULT CSSWindow::_buttonUp()
{
    endDrag(_drag);
    if (!ReleaseCapture())
        return E_FAIL;
    _placeAtDragRect();
    if (_toolbar)
        _toolbar->SetWindowFocus();
    return S_OK;
}

void CSSWindow::_placeAtDragRect()
{
    // Each call may change the rectangle it is given.
    RECT applied = _drag.rect;
    SetWindowPosition(&applied, VARIANT_TRUE);
    if (_toolbar) {
        // SetWindowPosition may have clamped _drag.rect to the screen, so it is read again and the
        // toolbar follows the place the frame really took.
        applied = _drag.rect;
        _toolbar->SetPosition(&applied, VARIANT_TRUE);
    }
}

void CSSWindow::_destroyed()
{
    SnapshotSettings::saveFrame(_drag.rect);
    HWND viewerWindow;
    if (FAILED(SnapshotScreen::findViewerWindow(_viewer.get(), viewerWindow)))
        return;
    if (IsIconic(viewerWindow))
        ShowWindow(viewerWindow, SW_RESTORE);
    else
        BringWindowToTop(viewerWindow);
}
