#ifndef QUILLSETEDITOR_CAPTURE_SNAPSHOTINTERFACES_H
#define QUILLSETEDITOR_CAPTURE_SNAPSHOTINTERFACES_H

#include "host/interfaces/ViewerInterfaces.h"
#include "platform/win/WinTypes.h"

typedef RECT tagRECT;

// The snapshot tool's selection frame.
struct ISSWindow : IUnknown {
    // Clamped to the virtual screen; the frame's region follows.
    virtual HRESULT SetWindowPosition(tagRECT* rect, BOOL vbRedraw) = 0;
    // Shows for VARIANT_TRUE, hides otherwise; what was queued is handled
    // before the call returns.
    virtual HRESULT SetWindowVisible(BOOL vbIsVisible) = 0;
    // Runs the whole tool: vControl holds the viewer, vEditor the editor,
    // each as VT_BYREF.
    virtual HRESULT Init(VARIANT vControl, VARIANT vEditor) = 0;
    virtual HRESULT get_hWnd(HWND* window) = 0;
};

// The snapshot tool's toolbar beside the frame.
struct ITBWindow : IUnknown {
    virtual HRESULT InitializeWindow(ISSWindow* pSSWnd, IQvQuillsetViewer* pViewer, VARIANT pEditor) = 0;
    virtual HRESULT SetPosition(tagRECT* rect, BOOL redraw) = 0;
    // The tool's message loop, until the quit message.
    virtual HRESULT RunMessageLoop() = 0;
    virtual HRESULT SetWindowFocus() = 0;
    virtual HRESULT get_hWnd(HWND* window) = 0;
};

PLATFORM_INTERFACE_ID(ISSWindow, Platform::MakeGuid("03364F5B-F42E-403E-B678-A47AB2D9E604"))
PLATFORM_INTERFACE_ID(ITBWindow, Platform::MakeGuid("7B484083-40D5-4999-A2E7-9B1F81AB2FC1"))

inline constexpr CLSID CLSID_CSSWindow = Platform::MakeGuid("A63DCAA8-6B40-479D-AB70-FEF4D9227B60");
inline constexpr CLSID CLSID_CTBWindow = Platform::MakeGuid("0FB24D48-737E-4166-9D66-6909653612EC");
inline constexpr OLECHAR kSnapshotWindowProgId[] = u"QuillsetEditor.SnapshotWindow.1";
inline constexpr OLECHAR kSnapshotToolbarProgId[] = u"QuillsetEditor.SnapshotToolbar.1";

#endif
