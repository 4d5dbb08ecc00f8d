#ifndef QUILLSETEDITOR_CAPTURE_SNAPSHOTTOOLBAR_H
#define QUILLSETEDITOR_CAPTURE_SNAPSHOTTOOLBAR_H

#include "QuillsetEditor/capture/SnapshotGeometry.h"
#include "QuillsetEditor/capture/SnapshotInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/win/Window.h"

class QuillsetEditorImp;

// The snapshot toolbar beside the frame: the size in two fields, the
// capture and cancel buttons, dragging the selection, a double click for
// the full monitor, and the tool's own message loop.
class CTBWindow : public ITBWindow {
public:
    CTBWindow() = default;
    ~CTBWindow();
    void* interfaceFor(REFIID iid) { return Platform::findInterface<ITBWindow>(this, iid); }

    HRESULT InitializeWindow(ISSWindow* pSSWnd, IQvQuillsetViewer* pViewer, VARIANT pEditor) override;
    HRESULT SetPosition(tagRECT* rect, BOOL redraw) override;
    HRESULT RunMessageLoop() override;
    HRESULT SetWindowFocus() override;
    HRESULT get_hWnd(HWND* window) override;

    enum ControlId { kCaptureButton = 1, kCancelButton = 2, kWidthField = 3, kHeightField = 4 };

    // The subclassed controls: Tab and Shift+Tab walk the ring, Esc ends
    // the tool.
    class CMyControlBase {
    public:
        CMyControlBase(CTBWindow* owner, HWND window);
        virtual ~CMyControlBase() = default;
        LRESULT callPrevious(UINT message, WPARAM wParam, LPARAM lParam);
        virtual LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) = 0;
        static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

        HWND window;
        CTBWindow* owner;
        HWND tabNext = nullptr;
        HWND tabPrevious = nullptr;

    protected:
        // The keys every control shares; true when the key was taken.
        bool sharedKey(WPARAM key);

    private:
        WNDPROC _previous;
    };
    class CMyButtonControl : public CMyControlBase {
    public:
        using CMyControlBase::CMyControlBase;
        LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    };
    class CMyEditControl : public CMyControlBase {
    public:
        using CMyControlBase::CMyControlBase;
        LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;
        HWND defaultButton = nullptr;

    private:
        bool _mouseActivated = false;
        bool _dragSelected = false;
        LONG _pressX = 0;
        LONG _pressY = 0;
    };

private:
    static LRESULT _procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT _handle(UINT message, WPARAM wParam, LPARAM lParam);
    HRESULT _create();
    void _destroyed();
    // Places the toolbar for the frame rectangle; a pointer offset puts
    // the cursor at the toolbar's new top-left plus it.
    HRESULT _position(const RECT& frame, BOOL redraw, const POINT* pointerOffset = nullptr);
    // Where placeToolbar put the toolbar about the frame.
    void _takePlacement(const SnapshotGeometry::ToolbarPlacement& place);
    void _place(const RECT& frame, const POINT* pointerOffset);
    void _setRegion(BOOL redraw);
    void _showSize();
    void _activate(WORD state);
    LRESULT _eraseBackground(HDC context);
    void _paint();
    void _dragSelection(LONG x, LONG y);
    HRESULT _fullMonitor(LONG x, LONG y);
    HRESULT _typedSize(HWND field);
    void _blink();
    HRESULT _capture();
    HRESULT _dropCapture(const std::u16string& path, const std::u16string& sectionName);
    SnapshotGeometry::Selection _selection() const;
    LONG _width() const { return _right - _left; }

    HWND _window = nullptr;
    Platform::ComPtr<ISSWindow> _frame;
    Platform::ComPtr<IQvQuillsetViewer> _viewer;
    void* _editor = nullptr;
    HWND _frameWindow = nullptr;
    RECT _frameRect{};
    LONG _left = 0;
    LONG _top = 0;
    LONG _right = 0;
    RECT _saved{};
    RECT _captureRect{};
    bool _pinned = false;
    bool _fullMonitorFlag = false;
    int _placement = 0;
    bool _active = false;
    LONG _grabX = 0;
    LONG _grabY = 0;
    bool _validating = false;
    HWND _controls[5] = {};
    CMyControlBase* _subclassed[5] = {};
    HBRUSH _brush = nullptr;
    HPEN _pen = nullptr;
    HFONT _font = nullptr;
};

#endif
