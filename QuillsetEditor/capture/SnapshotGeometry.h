#ifndef QUILLSETEDITOR_CAPTURE_SNAPSHOTGEOMETRY_H
#define QUILLSETEDITOR_CAPTURE_SNAPSHOTGEOMETRY_H

#include "platform/win/WinTypes.h"

#include <string>

// The geometry of the snapshot tool's frame and toolbar, apart from any
// window, so that every rule can be checked on its own. A screen rectangle
// here is the virtual screen with right and bottom its last column and row;
// a frame rectangle's right and bottom are one past its last column and row.
namespace SnapshotGeometry {

inline constexpr LONG kFrameBorder = 4;
inline constexpr LONG kMinimumSide = 9;
inline constexpr LONG kToolbarMinimumWidth = 148;
inline constexpr LONG kToolbarHeight = 30;

enum Edge : unsigned { kTop = 1, kRight = 2, kBottom = 4, kLeft = 8 };
enum class Cursor { kNone, kSizeNWSE, kSizeNESW, kSizeWE, kSizeNS };

inline LONG width(const RECT& r) { return r.right - r.left; }
inline LONG height(const RECT& r) { return r.bottom - r.top; }

// The frame of 328 by 248 pixels centred on the viewer's window.
RECT defaultFrame(const RECT& viewerWindow);
// The frame clamped to the screen, as the frame window applies it.
RECT clampToScreen(const RECT& frame, const RECT& screen);
// The frame window's region: outer minus inner, in window coordinates.
void frameRegion(const RECT& frame, RECT& outer, RECT& inner);
// The edges under a pointer in window coordinates (Edge bits).
unsigned zoneAt(const RECT& frame, LONG x, LONG y);
Cursor cursorAt(const RECT& frame, LONG x, LONG y);

// One drag of the frame's edges, from button-down to button-up.
struct FrameDrag {
    RECT rect{};
    unsigned edges = 0;
    double aspect = 1.0;
    LONG grabX = -1;
    LONG grabY = -1;
    LONG lastX = -1;
    LONG lastY = -1;
};

void beginDrag(FrameDrag& drag, LONG x, LONG y);
// Applies one pointer move with the left button held; false when the move
// was ignored (same point, nothing grabbed, or the 9-pixel minimum).
bool dragTo(FrameDrag& drag, LONG x, LONG y, bool shift, bool control, const RECT& screen);
void endDrag(FrameDrag& drag);

// Where the toolbar sits for a frame.
struct ToolbarPlacement {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    int placement = 0; // 0 below the frame, 1 above, 2 inside at its top
};
ToolbarPlacement placeToolbar(const RECT& frame, const RECT& screen);
// The width the toolbar's rounded region spans (exclusive right).
LONG toolbarRegionWidth(LONG toolbarWidth);

// The frame moved by a toolbar drag, kept against the screen's sides.
RECT moveFrame(const RECT& frame, LONG dx, LONG dy, const RECT& screen, bool& freeBothWays);

// A size typed into the toolbar's fields.
struct Selection {
    RECT frame{};
    RECT capture{};
    bool pinned = false;
    bool fullMonitor = false;
};
// 0 when the size may be applied, else the id of the warning's text:
// 1324 larger than the screen, 1323 zero or less.
int typedSizeWarning(LONG typedWidth, LONG typedHeight, LONG screenWidth, LONG screenHeight);
// The selection after a typed size; screen as everywhere here.
Selection applyTypedSize(const Selection& current, LONG typedWidth, LONG typedHeight, const RECT& screen);
// The size the fields show and the capture takes.
void selectionSize(const Selection& selection, LONG& w, LONG& h);
// The top-left of the area the capture copies.
POINT captureOrigin(const Selection& selection);

// A field's text as a typed size: S_OK with the value, E_FAIL for an empty
// text, E_INVALIDARG for one that reads as 0 but is not "0".
HRESULT parseTypedNumber(const std::u16string& text, LONG& value);

// Whether the tool's message loop keeps a message from the viewer's window
// (or one inside it): clicks and keys are lost, the caption, the scroll
// bars, the boxes and the sizing borders still work.
bool isKeptFromViewer(UINT message, WPARAM hitTest);

} // namespace SnapshotGeometry

#endif
