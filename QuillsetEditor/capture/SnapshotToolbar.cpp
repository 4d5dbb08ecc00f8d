/*
 * Runs a small tool window that shows, moves and resizes a screen selection and captures it into
 * the viewer. InitializeWindow creates the window, whose WM_CREATE builds the controls;
 * RunMessageLoop then handles messages until a quit message and destroys the window. Drags, double
 * clicks and typed sizes each work out a new frame rectangle, place the toolbar about it and pass
 * it on to the frame window. _frameRect, _captureRect, _pinned and _fullMonitorFlag together
 * describe the selection, and _selection() bundles them for the geometry functions and the
 * capture.
 */
#include "QuillsetEditor/capture/SnapshotToolbar.h"

#include "QuillsetEditor/capture/SnapshotCapture.h"
#include "QuillsetEditor/capture/SnapshotScreen.h"
#include "QuillsetEditor/editor/EditorResources.h"
#include "QuillsetEditor/editor/QuillsetEditor.h"
#include "platform/win/Gdi.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Screen.h"

#include <chrono>
#include <thread>

using namespace SnapshotGeometry;
using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

const char16_t kToolbarClass[] = u"QZSSnapshotTB";
constexpr LONG kFieldWidth = 40;
constexpr LONG kFieldHeight = 19;
constexpr LONG kButtonSide = 22;

// The multiplication sign between the fields: the set cells of each row.
const unsigned char kTimesSign[9] = {0x81, 0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3, 0x81};

// An existing class is taken as it stands, so the procedure given counts only at the first
// registration. One class can serve several toolbars because the instance comes through the
// window's create parameter.
bool registerToolbarClass(WNDPROC procedure)
{
    WNDCLASSEXW existing{};
    if (GetClassInfoExW(editorResourceModule(), kToolbarClass, &existing))
        return true;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    // CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK, on which the full-monitor toggle
    // depends.
    type.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_NOCLOSE;
    type.lpfnWndProc = procedure;
    type.hInstance = editorResourceModule();
    type.hCursor = LoadCursorW(nullptr, IDC_SIZEALL);
    type.hbrBackground = CreateSolidBrush(RGB(207, 207, 207));
    type.lpszClassName = kToolbarClass;
    return RegisterClassExW(&type) != 0;
}

std::u16string numberText(LONG value)
{
    std::u16string text;
    // to_string yields ASCII digits and perhaps a minus sign, so widening one char at a time is
    // enough.
    for (char c : std::to_string(value))
        text += char16_t(c);
    return text;
}

std::u16string windowText(HWND window)
{
    // Room for 63 characters and the terminator; longer text is cut, and an empty window or a
    // failed call gives an empty string.
    char16_t text[64] = {};
    int length = GetWindowTextW(window, text, 64);
    return std::u16string(text, size_t(length > 0 ? length : 0));
}

bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool isWithin(HWND window, HWND ancestor)
{
    // GetParent also returns the owner of a popup, so dialogs owned by the ancestor count as
    // within it. The walk is bounded at 64 steps.
    for (int depth = 0; window && depth < 64; ++depth, window = GetParent(window))
        if (window == ancestor)
            return true;
    return false;
}

} // namespace

// The control family.

CTBWindow::CMyControlBase::CMyControlBase(CTBWindow* owner_, HWND window_)
    : window(window_), owner(owner_),
      _previous(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window_, GWLP_WNDPROC)))
{
    // The pointer must be in place before the procedure is swapped, since procedure() looks the
    // control up there. _previous was read in the initializer list, ahead of the swap, and
    // callPrevious relies on it for the control's default behaviour.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CMyControlBase::procedure));
}

LRESULT CTBWindow::CMyControlBase::callPrevious(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(_previous, window, message, wParam, lParam);
}

LRESULT CTBWindow::CMyControlBase::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* control = reinterpret_cast<CMyControlBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!control || control->window != window)
        return DefWindowProcW(window, message, wParam, lParam);
    return control->handle(message, wParam, lParam);
}

bool CTBWindow::CMyControlBase::sharedKey(WPARAM key)
{
    if (key == VK_TAB) {
        // GetKeyState is negative while the key is down. Tab counts as taken even without a
        // target, so on the cancel button, which has no ring neighbours, it does nothing.
        HWND target = GetKeyState(VK_SHIFT) < 0 ? tabPrevious : tabNext;
        if (target)
            SetFocus(target);
        return true;
    }
    if (key == VK_ESCAPE) {
        PostQuitMessage(0);
        return true;
    }
    return false;
}

LRESULT CTBWindow::CMyButtonControl::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR) {
        if (wParam == VK_RETURN) {
            // BM_CLICK makes the button send WM_COMMAND with BN_CLICKED to the toolbar, so Enter
            // takes the same path as the mouse.
            SendMessageW(window, BM_CLICK, 0, 0);
            return 0;
        }
        if (sharedKey(wParam))
            return 0;
    }
    return callPrevious(message, wParam, lParam);
}

LRESULT CTBWindow::CMyEditControl::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CHAR:
        if (wParam == VK_RETURN) {
            // Leaving the field raises WM_KILLFOCUS, which applies the typed size. Enter thus
            // confirms the number, and a second Enter, now on the button, captures. With a bad
            // number _typedSize pulls the focus back here.
            if (defaultButton)
                SetFocus(defaultButton);
            return 0;
        }
        if (sharedKey(wParam))
            return 0;
        break;
    case WM_SETFOCUS: {
        LRESULT result = callPrevious(message, wParam, lParam);
        // The control handles the focus first; the range 0 to -1 then selects the whole text, so
        // that typing replaces the number.
        SendMessageW(window, EM_SETSEL, 0, -1);
        return result;
    }
    case WM_KILLFOCUS: {
        LRESULT result = callPrevious(message, wParam, lParam);
        owner->_typedSize(window);
        return result;
    }
    case WM_MOUSEACTIVATE:
        _mouseActivated = true;
        break;
    case WM_LBUTTONDOWN:
        _pressX = GET_X_LPARAM(lParam);
        _pressY = GET_Y_LPARAM(lParam);
        _dragSelected = false;
        break;
    case WM_MOUSEMOVE:
        if ((wParam & MK_LBUTTON) && GET_X_LPARAM(lParam) != _pressX && GET_Y_LPARAM(lParam) != _pressY)
            _dragSelected = true;
        break;
    case WM_LBUTTONUP: {
        // A click that activated the window selects the whole number once the button is up, unless
        // a drag was noted in between. Both flags are cleared for the next click.
        LRESULT result = callPrevious(message, wParam, lParam);
        if (_mouseActivated && !_dragSelected)
            SendMessageW(window, EM_SETSEL, 0, -1);
        _mouseActivated = _dragSelected = false;
        return result;
    }
    default:
        break;
    }
    return callPrevious(message, wParam, lParam);
}

// The toolbar.

CTBWindow::~CTBWindow()
{
    // The window goes first: while it is being destroyed its child controls still receive messages
    // through procedure(), which uses the objects deleted below. After RunMessageLoop _window is
    // null and only the deletion is left. Slots that were not filled, such as slot 0, are null,
    // which delete accepts.
    if (_window && IsWindow(_window))
        DestroyWindow(_window);
    for (CMyControlBase* control : _subclassed)
        delete control;
}

HRESULT CTBWindow::get_hWnd(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = _window;
    return S_OK;
}

HRESULT CTBWindow::InitializeWindow(ISSWindow* pSSWnd, IQvQuillsetViewer* pViewer, VARIANT pEditor)
{
    if (!pSSWnd || !pViewer)
        return E_POINTER;
    _frame = ComPtr<ISSWindow>(pSSWnd);
    _viewer = ComPtr<IQvQuillsetViewer>(pViewer);
    if (!pEditor.byref)
        return E_POINTER;
    _editor = pEditor.byref;
    if (FAILED(_frame->get_hWnd(&_frameWindow)) || !GetWindowRect(_frameWindow, &_frameRect))
        return E_FAIL;
    if (_window || !registerToolbarClass(&CTBWindow::_procedure))
        return E_FAIL;
    // A first place only: for a frame from 100 to 500 with its bottom at 400, the toolbar spans
    // 106 to 494 at top 402. _create runs inside CreateWindowExW and replaces these values through
    // _position.
    _left = _frameRect.left + 6;
    _top = _frameRect.bottom + 2;
    _right = _frameRect.right - 6;
    std::u16string title = editorString(1327);
    _window = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT,
                              kToolbarClass, title.c_str(),
                              WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER, _left, _top,
                              _width(), kToolbarHeight, nullptr, nullptr, editorResourceModule(), this);
    if (!_window || !UpdateWindow(_window))
        return E_FAIL;
    ShowWindow(_window, SW_SHOW);
    SetFocus(_controls[kCaptureButton]);
    return S_OK;
}

HRESULT CTBWindow::SetPosition(tagRECT* rect, BOOL redraw)
{
    if (!rect)
        return E_POINTER;
    // The caller's rectangle is a new frame, so a capture rectangle pinned earlier no longer
    // applies.
    _pinned = false;
    return _position(*rect, redraw);
}

HRESULT CTBWindow::SetWindowFocus()
{
    SetFocus(_controls[kCaptureButton]);
    return S_OK;
}

HRESULT CTBWindow::RunMessageLoop()
{
    HWND viewerWindow = nullptr;
    HRESULT hr = SnapshotScreen::findViewerWindow(_viewer.get(), viewerWindow);
    if (FAILED(hr))
        return hr;
    MSG message;
    // Cancel, Esc and a finished capture post WM_QUIT, for which GetMessageW returns 0; its error
    // value -1 ends the loop too.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The viewer can still be moved, sized and painted, never clicked
        // or typed into.
        if (message.hwnd && isWithin(message.hwnd, viewerWindow) &&
            isKeptFromViewer(message.message, message.wParam))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    bool destroyed = DestroyWindow(_window);
    // Cleared so that the destructor does not destroy the window a second time.
    _window = nullptr;
    return destroyed ? S_OK : E_FAIL;
}

LRESULT CTBWindow::_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        // CreateWindowExW has not returned yet, so _window must be set here: _create uses it as
        // the parent of the controls, and the test below compares against it. Messages that arrive
        // before WM_CREATE find no pointer and go to DefWindowProcW.
        static_cast<CTBWindow*>(create->lpCreateParams)->_window = window;
    }
    auto* self = reinterpret_cast<CTBWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || self->_window != window)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->_handle(message, wParam, lParam);
}

LRESULT CTBWindow::_handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Signed, since a captured pointer can be left of or above the toolbar. The values mean
    // something only for the mouse messages below.
    LONG x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_CREATE:
        // Returning -1 makes Windows abandon the creation, so CreateWindowExW gives null and
        // InitializeWindow reports E_FAIL.
        return SUCCEEDED(_create()) ? 0 : -1;
    case WM_DESTROY:
        _destroyed();
        return 0;
    case WM_ACTIVATE:
        _activate(LOWORD(wParam));
        return 0;
    case WM_ERASEBKGND:
        return _eraseBackground(reinterpret_cast<HDC>(wParam));
    case WM_PAINT:
        _paint();
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kCaptureButton)
            _capture();
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kCancelButton)
            PostQuitMessage(0);
        return 0;
    case WM_LBUTTONDOWN:
        // The grab point is kept in client coordinates, and the capture keeps moves coming when
        // the pointer leaves the toolbar.
        _grabX = x;
        _grabY = y;
        SetCapture(_window);
        return 0;
    case WM_LBUTTONUP:
        _grabX = _grabY = 0;
        ReleaseCapture();
        return 0;
    case WM_MOUSEMOVE:
        // When the toolbar follows the pointer unhindered, each step ends with the pointer back on
        // the grab point: grabbed at 30 and moved to 35, the frame shifts by 5 and x reads 30
        // again. The comparison then ignores a move message that brings no new distance.
        if ((wParam & MK_LBUTTON) && GetCapture() == _window && (x != _grabX || y != _grabY))
            _dragSelection(x, y);
        return 0;
    case WM_LBUTTONDBLCLK:
        _fullMonitor(x, y);
        return 0;
    default:
        return DefWindowProcW(_window, message, wParam, lParam);
    }
}

// Builds the controls, then places them and fills in the size through _position, which therefore
// needs _controls filled first. Each id serves as the index into _controls and _subclassed and as
// the command id that arrives in WM_COMMAND.
HRESULT CTBWindow::_create()
{
    LONG w = _width();
    struct Made {
        ControlId id;
        const char16_t* type;
        DWORD style;
        DWORD exStyle;
        LONG x;
    } made[] = {
        {kCaptureButton, u"BUTTON", BS_ICON | BS_NOTIFY, 0, 1},
        {kCancelButton, u"BUTTON", BS_ICON | BS_NOTIFY, 0, w - 29},
        {kWidthField, u"EDIT", ES_NUMBER, WS_EX_CLIENTEDGE, w / 2 - 49},
        {kHeightField, u"EDIT", ES_NUMBER, WS_EX_CLIENTEDGE, w / 2 + 3},
    };
    for (const Made& m : made) {
        bool button = m.id <= kCancelButton;
        HWND control = CreateWindowExW(m.exStyle, m.type, u"", WS_CHILD | WS_VISIBLE | m.style, m.x, 1,
                                       button ? kButtonSide : kFieldWidth, button ? kButtonSide : kFieldHeight,
                                       _window, reinterpret_cast<void*>(uintptr_t(m.id)), editorResourceModule(),
                                       nullptr);
        if (!control)
            return E_FAIL;
        _controls[m.id] = control;
        // An exception must not pass through the window procedure into Windows, so a failed
        // allocation becomes a failed creation.
        try {
            _subclassed[m.id] = button ? static_cast<CMyControlBase*>(new CMyButtonControl(this, control))
                                       : new CMyEditControl(this, control);
        } catch (...) {
            return E_FAIL;
        }
    }
    LOGFONTW face{};
    // A negative height asks for the character height rather than the cell height.
    face.lfHeight = -12;
    face.lfWeight = 400;
    face.lfCharSet = DEFAULT_CHARSET;
    face.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    const char16_t name[] = u"MS Shell Dlg";
    // std::end takes the terminator along; the 13 characters fit in the 32 of lfFaceName.
    std::copy(std::begin(name), std::end(name), face.lfFaceName);
    _font = CreateFontIndirectW(&face);
    if (!_font)
        return E_FAIL;
    SendMessageW(_controls[kWidthField], WM_SETFONT, reinterpret_cast<WPARAM>(_font), FALSE);
    SendMessageW(_controls[kHeightField], WM_SETFONT, reinterpret_cast<WPARAM>(_font), FALSE);
    _position(_frameRect, FALSE);
    // The ring: width, height, capture, width; cancel stays out of it.
    const ControlId ring[] = {kWidthField, kHeightField, kCaptureButton};
    for (size_t i = 0; i < 3; ++i) {
        // Adding 2 modulo 3 is one step back: for the capture button, i = 2, the next is ring[0],
        // the width field, and the previous is ring[1], the height field.
        _subclassed[ring[i]]->tabNext = _controls[ring[(i + 1) % 3]];
        _subclassed[ring[i]]->tabPrevious = _controls[ring[(i + 2) % 3]];
    }
    for (ControlId field : {kWidthField, kHeightField})
        static_cast<CMyEditControl*>(_subclassed[field])->defaultButton = _controls[kCaptureButton];
    _brush = CreateSolidBrush(RGB(229, 229, 229));
    _pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    return _brush && _pen ? S_OK : E_FAIL;
}

void CTBWindow::_destroyed()
{
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(_brush), static_cast<HGDIOBJ>(_pen), static_cast<HGDIOBJ>(_font)})
        if (object)
            DeleteObject(object);
    // The handles are cleared so that a deleted object is not used or deleted again.
    _brush = nullptr;
    _pen = nullptr;
    _font = nullptr;
}

void CTBWindow::_setRegion(BOOL redraw)
{
    HRGN region = CreateRoundRectRgn(0, 0, toolbarRegionWidth(_width()), kToolbarHeight + 1, 8, 8);
    // After a successful SetWindowRgn the system owns the region, so it is deleted only when the
    // call fails.
    if (region && !SetWindowRgn(_window, region, redraw))
        DeleteObject(region);
}

// Makes the rectangle the current frame and brings the toolbar into line with it. The full-monitor
// flag is set when the frame exactly equals the monitor under its centre. _pinned is left to the
// callers, which must settle it beforehand because _place ends by showing a size that depends on
// it.
HRESULT CTBWindow::_position(const RECT& frame, BOOL redraw, const POINT* pointerOffset)
{
    _frameRect = frame;
    POINT centre{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
    RECT monitor;
    if (FAILED(SnapshotScreen::monitorFromPoint(centre, &monitor)))
        return E_FAIL;
    _fullMonitorFlag = sameRect(frame, monitor);
    RECT screen;
    if (FAILED(SnapshotScreen::virtualScreen(&screen)))
        return E_FAIL;
    _takePlacement(placeToolbar(frame, screen));
    _setRegion(redraw);
    _place(frame, pointerOffset);
    return S_OK;
}

void CTBWindow::_takePlacement(const ToolbarPlacement& place)
{
    _left = place.left;
    _top = place.top;
    _right = place.right;
    _placement = place.placement;
}

void CTBWindow::_place(const RECT& frame, const POINT* pointerOffset)
{
    _frameRect = frame;
    LONG w = _width();
    // SWP_NOACTIVATE keeps the activation, and with it the focus, where it is while the toolbar is
    // moved.
    SetWindowPos(_window, HWND_TOPMOST, _left, _top, w, kToolbarHeight, SWP_NOACTIVATE | SWP_NOSENDCHANGING);
    if (pointerOffset)
        SetCursorPos(_left + pointerOffset->x, _top + pointerOffset->y);
    // With w = 388 the cancel button starts at 359 and the fields at 145 and 197. The first field
    // ends at 185, which leaves a gap of 12 for the sign drawn in _paint.
    MoveWindow(_controls[kCancelButton], w - 29, 1, kButtonSide, kButtonSide, TRUE);
    MoveWindow(_controls[kWidthField], w / 2 - 49, 2, kFieldWidth, kFieldHeight, TRUE);
    MoveWindow(_controls[kHeightField], w / 2 + 3, 2, kFieldWidth, kFieldHeight, TRUE);
    _showSize();
}

SnapshotGeometry::Selection CTBWindow::_selection() const
{
    Selection selection;
    selection.frame = _frameRect;
    selection.capture = _captureRect;
    selection.pinned = _pinned;
    selection.fullMonitor = _fullMonitorFlag;
    return selection;
}

void CTBWindow::_showSize()
{
    LONG w = 0, h = 0;
    selectionSize(_selection(), w, h);
    SetWindowTextW(_controls[kWidthField], numberText(w).c_str());
    SetWindowTextW(_controls[kHeightField], numberText(h).c_str());
}

void CTBWindow::_activate(WORD state)
{
    _active = state == WA_ACTIVE || state == WA_CLICKACTIVE;
    HDC context = GetDC(_window);
    // _eraseBackground chooses its colour by _active, so the flag is set first. The message is
    // sent, not posted, and the new shade shows at once.
    SendMessageW(_window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(context), 0);
    ReleaseDC(_window, context);
    // Moving the focus while losing the activation would take it back.
    if (_active)
        SetFocus(_controls[kCaptureButton]);
}

LRESULT CTBWindow::_eraseBackground(HDC context)
{
    // Filling wipes out the sign between the fields, so a WM_PAINT is requested. FALSE keeps that
    // paint from erasing again and leading straight back here.
    InvalidateRect(_window, nullptr, FALSE);
    // An inactive toolbar gets the class brush of grey 207, an active one the lighter _brush of
    // 229.
    if (!_active)
        return DefWindowProcW(_window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(context), 0);
    if (HRGN region = PlatformWindowRegion(_window))
        FillRgn(context, region, _brush);
    return 1;
}

void CTBWindow::_paint()
{
    PAINTSTRUCT paint;
    HDC context = BeginPaint(_window, &paint);
    if (!context)
        return;
    COLORREF black = 0;
    PlatformObjectColour(_pen, &black);
    LONG left = std::max(_width(), kToolbarMinimumWidth) / 2 - 7;
    // The highest bit of a row byte is its leftmost pixel: 0x80 >> col picks the bit for column
    // col.
    for (int row = 0; row < 9; ++row)
        for (int col = 0; col < 8; ++col)
            if (kTimesSign[row] & (0x80 >> col))
                SetPixel(context, left + col, 8 + row, black);
    EndPaint(_window, &paint);
}

void CTBWindow::_dragSelection(LONG x, LONG y)
{
    RECT screen;
    if (FAILED(SnapshotScreen::virtualScreen(&screen)))
        return;
    bool free = false;
    RECT moved = moveFrame(_frameRect, x - _grabX, y - _grabY, screen, free);
    if (free && _pinned) {
        // The frame lies outside the area again.
        moved = {moved.left - kFrameBorder, moved.top - kFrameBorder, moved.right + kFrameBorder,
                 moved.bottom + kFrameBorder};
        _pinned = false;
        _setRegion(TRUE);
    }
    // The cursor is moved only when the kind of placement changes, because the toolbar may then
    // jump instead of following the pointer.
    int before = _placement;
    _takePlacement(placeToolbar(moved, screen));
    POINT offset{2 * x - _grabX, 2 * y - _grabY};
    _place(moved, _placement != before ? &offset : nullptr);
    _frame->SetWindowPosition(&moved, VARIANT_TRUE);
}

// Toggles between the monitor under the pointer and the frame kept in _saved. _position recomputes
// the flag from the new rectangle, so the next double click goes the other way.
HRESULT CTBWindow::_fullMonitor(LONG x, LONG y)
{
    RECT next{};
    if (!_fullMonitorFlag) {
        POINT at{_left + x, _top + y};
        _saved = _frameRect;
        if (FAILED(SnapshotScreen::monitorFromPoint(at, &next)))
            return E_FAIL;
    } else {
        next = _saved;
    }
    // _saved is still all zero when the frame came to fill the monitor without a double click, for
    // instance through SetPosition. The test 0 <= 0 then refuses the way back.
    if (next.right <= next.left || next.bottom <= next.top)
        return E_FAIL;
    _pinned = false;
    _position(next, TRUE);
    return _frame->SetWindowPosition(&next, VARIANT_TRUE);
}

HRESULT CTBWindow::_typedSize(HWND field)
{
    // Losing the focus starts this method, and the warning box and the SetFocus below move the
    // focus themselves. _validating stays set until they are done, so a field that loses the focus
    // meanwhile does not start a second check.
    if (_validating)
        return S_OK;
    _validating = true;
    LONG typedWidth = 0, typedHeight = 0;
    HRESULT result = parseTypedNumber(windowText(_controls[kWidthField]), typedWidth);
    if (SUCCEEDED(result))
        result = parseTypedNumber(windowText(_controls[kHeightField]), typedHeight);
    if (SUCCEEDED(result)) {
        bool multiple = GetSystemMetrics(SM_CMONITORS) > 0;
        LONG screenWidth = GetSystemMetrics(multiple ? SM_CXVIRTUALSCREEN : SM_CXSCREEN);
        LONG screenHeight = GetSystemMetrics(multiple ? SM_CYVIRTUALSCREEN : SM_CYSCREEN);
        // Zero means there is nothing to warn about. Text 1324 is given the two screen measures,
        // 1323 no numbers, and E_INVALIDARG leads into the same restoring branch as text that
        // cannot be parsed.
        if (int warning = typedSizeWarning(typedWidth, typedHeight, screenWidth, screenHeight)) {
            if (warning == 1324)
                SnapshotScreen::warn(_window, 1324, {screenWidth, screenHeight});
            else
                SnapshotScreen::warn(_window, 1323, {});
            result = E_INVALIDARG;
        }
    }
    RECT screen;
    if (SUCCEEDED(result))
        result = SnapshotScreen::virtualScreen(&screen);
    if (FAILED(result)) {
        // The fields show the size in force, and the field keeps the focus.
        _showSize();
        SetFocus(field);
        _validating = false;
        return result;
    }
    Selection next = applyTypedSize(_selection(), typedWidth, typedHeight, screen);
    // The capture rectangle and _pinned are set before _position runs, because the size it writes
    // into the fields is worked out from them.
    _captureRect = next.capture;
    _frame->SetWindowPosition(&next.frame, VARIANT_TRUE);
    _pinned = next.pinned;
    _position(next.frame, TRUE);
    // _position may just have found the frame equal to the monitor. Pinned takes precedence, so
    // the flag is dropped and the fields are written again from the final state.
    if (_pinned)
        _fullMonitorFlag = false;
    _showSize();
    _validating = false;
    return S_OK;
}

void CTBWindow::_blink()
{
    HDC context = GetDC(_window);
    bool wasActive = _active;
    // Four phases of 100 ms alternate the inactive and the active look, so an active toolbar goes
    // dark, light, dark, light. The sleeps hold up the message loop for 400 ms, which is why each
    // fill is sent directly.
    for (int phase = 0; phase < 4; ++phase) {
        bool looksActive = phase % 2 == 1;
        if (looksActive != _active) {
            _active = looksActive;
            SendMessageW(_window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(context), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    _active = wasActive;
    ReleaseDC(_window, context);
}

HRESULT CTBWindow::_capture()
{
    LONG colours = 0;
    HRESULT depth = SnapshotCapture::checkColourDepth(colours);
    if (FAILED(depth))
        return depth;
    if (depth == S_FALSE) {
        SnapshotScreen::warn(_window, 32902, {colours});
        PostQuitMessage(0);
        return S_OK;
    }
    Selection selection = _selection();
    LONG w = 0, h = 0;
    selectionSize(selection, w, h);
    // An empty selection leaves here, before the blink and before anything is hidden.
    if (w <= 0 || h <= 0)
        return E_FAIL;
    _blink();
    bool hideToolbar = _placement == 2, hideFrame = _pinned || _fullMonitorFlag;
    if (hideToolbar)
        ShowWindow(_window, SW_HIDE);
    if (hideFrame)
        _frame->SetWindowVisible(FALSE);
    std::u16string path, sectionName;
    HRESULT result = SnapshotCapture::captureToFile(selection, path, sectionName);
    // Whatever was hidden comes back before the result is looked at, so a failed capture leaves
    // the tool on screen for another try. A frame that cannot be shown again turns success into
    // E_FAIL.
    if (hideToolbar)
        ShowWindow(_window, SW_SHOW);
    if (hideFrame && FAILED(_frame->SetWindowVisible(VARIANT_TRUE)) && SUCCEEDED(result))
        result = E_FAIL;
    if (FAILED(result))
        return result;
    result = _dropCapture(path, sectionName);
    // S_FALSE stops here as well, so the tool closes only after the snapshot has been dropped.
    if (result != S_OK)
        return result;
    PostQuitMessage(0);
    return S_OK;
}

HRESULT CTBWindow::_dropCapture(const std::u16string& path, const std::u16string& sectionName)
{
    ComPtr<IQvQuillsetViewerPrivate2> viewer;
    if (FAILED(viewer.queryFrom(_viewer.get())) || !viewer)
        return S_FALSE;
    VARIANT object;
    VariantInit(&object);
    if (FAILED(viewer->get_Editor_CObject(&object)))
        return S_FALSE;
    // The pointer is read before VariantClear resets the variant. For VT_BYREF the clear does not
    // free what is pointed to, so the editor can still be used below.
    auto* editor = object.vt == VT_BYREF ? static_cast<QuillsetEditor*>(object.byref) : nullptr;
    VariantClear(&object);
    if (!editor)
        return E_FAIL;
    // The last section has to be read before the drop, which adds another; its descriptor is
    // handed to dropSnapshot.
    ComBSTR after;
    HRESULT result = SnapshotScreen::lastSection(viewer.get(), after);
    if (FAILED(result))
        return result;
    result = SnapshotCapture::dropSnapshot(*editor, after.empty() ? std::u16string() : std::u16string(after.get()),
                                          path, sectionName);
    if (FAILED(result))
        return result;
    // The drop is done: what follows only shows the new sheet.
    ComBSTR added;
    // Failures are ignored from here on: returning one would make _capture keep the tool open
    // although the snapshot is already in.
    if (SUCCEEDED(SnapshotScreen::lastSection(viewer.get(), added)))
        SnapshotScreen::showSection(*editor, added.get());
    return S_OK;
}
