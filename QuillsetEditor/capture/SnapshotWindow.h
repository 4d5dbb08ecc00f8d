#ifndef QUILLSETEDITOR_CAPTURE_SNAPSHOTWINDOW_H
#define QUILLSETEDITOR_CAPTURE_SNAPSHOTWINDOW_H

#include "QuillsetEditor/capture/SnapshotGeometry.h"
#include "QuillsetEditor/capture/SnapshotInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/win/Window.h"

// The snapshot tool's selection: a red frame four pixels wide around the
// area to capture, whose edges the user drags. Its Init runs the whole
// tool with the toolbar beside it.
class CSSWindow : public ISSWindow {
public:
    CSSWindow() = default;
    ~CSSWindow();
    void* interfaceFor(REFIID iid) { return Platform::findInterface<ISSWindow>(this, iid); }

    HRESULT SetWindowPosition(tagRECT* rect, BOOL vbRedraw) override;
    HRESULT SetWindowVisible(BOOL vbIsVisible) override;
    HRESULT Init(VARIANT vControl, VARIANT vEditor) override;
    HRESULT get_hWnd(HWND* window) override;

    const RECT& rect() const { return _drag.rect; }

private:
    static LRESULT _procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT _handle(UINT message, WPARAM wParam, LPARAM lParam);
    HRESULT _initialRect();
    HRESULT _setRegion(BOOL redraw);
    HRESULT _run();
    void _mouseMove(WPARAM buttons, LONG x, LONG y);
    void _buttonDown(LONG x, LONG y);
    HRESULT _buttonUp();
    // The frame and its toolbar at the rectangle being dragged.
    void _placeAtDragRect();
    void _destroyed();

    HWND _window = nullptr;
    // The rectangle, the last pointer and the drag in hand.
    SnapshotGeometry::FrameDrag _drag;
    Platform::ComPtr<ITBWindow> _toolbar;
    Platform::ComPtr<IDispatch> _viewer;
    void* _editor = nullptr;
    HWND _toolbarWindow = nullptr;
    HWND _viewerWindow = nullptr;
};

#endif
