/*
 * Works out rectangles for the snapshot frame, its toolbar and the captured area, using only the
 * values passed in. An edge drag runs as beginDrag, repeated dragTo calls and endDrag, with its
 * state kept in the caller's FrameDrag. A typed size is parsed, checked against the screen and
 * applied by applyTypedSize, whose Selection is then read by selectionSize and captureOrigin.
 * Screen rectangles name their last column and row while frames end one past theirs, so
 * comparisons between the two add 1 to the screen's right and bottom.
 */
#include "QuillsetEditor/capture/SnapshotGeometry.h"

#include "platform/com/ComTypes.h"

#include <algorithm>

namespace SnapshotGeometry {

namespace {

// Named after the direction of the edge line, not of its movement: the left and right edges are
// vertical and change the width.
constexpr unsigned kVertical = kLeft | kRight;
constexpr unsigned kHorizontal = kTop | kBottom;

// Grows or shrinks about the centre; the odd pixel goes right and down.
void growAboutCentre(RECT& r, LONG targetWidth, LONG targetHeight)
{
    // Growing a width from 10 to 13 gives dw = 3, so left moves out by 1 and right by 2. Shrinking
    // from 13 to 10 moves left in by 1 and right in by 2.
    LONG dw = targetWidth - width(r), dh = targetHeight - height(r);
    r.left -= dw / 2;
    r.right += dw - dw / 2;
    r.top -= dh / 2;
    r.bottom += dh - dh / 2;
}

// Shifts, keeping the size, to lie within the screen where it can.
void shiftInto(RECT& r, const RECT& screen)
{
    // The size is taken before an edge moves, since the opposite edge is rebuilt from it. One side
    // is corrected per axis, so a rectangle larger than the screen still sticks out on the other
    // side.
    LONG w = width(r), h = height(r);
    if (r.left < screen.left) {
        r.left = screen.left;
        r.right = r.left + w;
    } else if (r.right > screen.right + 1) {
        r.right = screen.right + 1;
        r.left = r.right - w;
    }
    if (r.top < screen.top) {
        r.top = screen.top;
        r.bottom = r.top + h;
    } else if (r.bottom > screen.bottom + 1) {
        r.bottom = screen.bottom + 1;
        r.top = r.bottom - h;
    }
}

// The edge opposite the grabbed one stays put, so the frame does not slide under the pointer.
void setWidthAtGrabbedEdge(RECT& r, unsigned edges, LONG w)
{
    if (edges & kLeft)
        r.left = r.right - w;
    else
        r.right = r.left + w;
}

void setHeightAtGrabbedEdge(RECT& r, unsigned edges, LONG h)
{
    if (edges & kTop)
        r.top = r.bottom - h;
    else
        r.bottom = r.top + h;
}

// One axis of a typed size; lo and hi are the candidate's span, the screen's
// low and high (one past) bounds, the margin the low test allows.
bool clampAxis(LONG lo, LONG hi, LONG typed, LONG screenLo, LONG screenHi, LONG fitsNowhereMargin, LONG& frameLo,
               LONG& frameHi, LONG& captureLo, LONG& captureHi)
{
    // The candidate reaches both ends of the screen: the frame takes the whole span and the
    // capture keeps the candidate's own.
    if (hi > screenHi - kFrameBorder && lo < screenLo + fitsNowhereMargin) {
        frameLo = screenLo;
        frameHi = screenHi;
        captureLo = lo;
        captureHi = hi;
    } else if (hi > screenHi - kFrameBorder) {
        // On a span of 0 to 1920 with 100 typed, a candidate of 1818 to 1918 puts the frame at
        // 1820 to 1920 but leaves the capture at 1818 to 1918. A candidate of 1850 to 1950 is cut
        // to 1920 and both become 1820 to 1920.
        frameLo = screenHi - typed;
        frameHi = screenHi;
        captureHi = std::min(hi, screenHi);
        captureLo = captureHi - typed;
    } else if (lo < screenLo + kFrameBorder) {
        frameLo = screenLo;
        frameHi = screenLo + typed;
        captureLo = std::max(screenLo, lo);
        captureHi = captureLo + typed;
    } else {
        // Room for the border on both sides. Frame and capture get the same span here;
        // applyTypedSize adds the border only if the other axis is free too.
        frameLo = captureLo = lo;
        frameHi = captureHi = hi;
        return false;
    }
    return true;
}

} // namespace

// Less the 4-pixel border on each side, the 328 by 248 frame leaves an area of 320 by 240.
RECT defaultFrame(const RECT& viewerWindow)
{
    LONG cx = (viewerWindow.left + viewerWindow.right) / 2;
    LONG cy = (viewerWindow.top + viewerWindow.bottom) / 2;
    return {cx - 164, cy - 124, cx + 164, cy + 124};
}

// Each edge is cut on its own, so a frame crossing a side gets smaller, whereas shiftInto keeps
// the size.
RECT clampToScreen(const RECT& frame, const RECT& screen)
{
    RECT r = frame;
    r.left = std::max(r.left, screen.left);
    r.top = std::max(r.top, screen.top);
    r.right = std::min(r.right, screen.right + 1);
    r.bottom = std::min(r.bottom, screen.bottom + 1);
    return r;
}

// The hole matches the area that selectionSize reports for an ordinary frame: a 328 by 248 frame
// has a hole from 4,4 to 324,244, which is 320 by 240.
void frameRegion(const RECT& frame, RECT& outer, RECT& inner)
{
    LONG w = width(frame), h = height(frame);
    outer = {0, 0, w + 1, h + 1};
    inner = {kFrameBorder, kFrameBorder, w - kFrameBorder, h - kFrameBorder};
}

// Both ends of each band count: for a width of 328, x from 0 to 4 is left and 324 to 328 is right.
// The axes are tested separately, so a corner sets two bits, and left and top win where bands
// overlap in a tiny frame.
unsigned zoneAt(const RECT& frame, LONG x, LONG y)
{
    LONG w = width(frame), h = height(frame);
    unsigned zone = 0;
    if (x >= 0 && x <= kFrameBorder)
        zone |= kLeft;
    else if (x >= w - kFrameBorder && x <= w)
        zone |= kRight;
    if (y >= 0 && y <= kFrameBorder)
        zone |= kTop;
    else if (y >= h - kFrameBorder && y <= h)
        zone |= kBottom;
    return zone;
}

Cursor cursorAt(const RECT& frame, LONG x, LONG y)
{
    unsigned zone = zoneAt(frame, x, y);
    // Corners are matched exactly and first; after them at most one bit is left, so the
    // single-edge tests cannot mistake a corner for a side.
    if (zone == (kTop | kLeft) || zone == (kBottom | kRight))
        return Cursor::kSizeNWSE;
    if (zone == (kTop | kRight) || zone == (kBottom | kLeft))
        return Cursor::kSizeNESW;
    if (zone & kVertical)
        return Cursor::kSizeWE;
    if (zone & kHorizontal)
        return Cursor::kSizeNS;
    return Cursor::kNone;
}

void beginDrag(FrameDrag& drag, LONG x, LONG y)
{
    LONG w = width(drag.rect), h = height(drag.rect);
    drag.lastX = x;
    drag.lastY = y;
    drag.edges = 0;
    // Fixed at button-down, so rounding in repeated shift moves does not build up in the ratio. A
    // height of 0 falls back to 1.0 to avoid the division.
    drag.aspect = h ? double(w) / double(h) : 1.0;
    unsigned zone = zoneAt(drag.rect, x, y);
    if (zone & kLeft) {
        drag.edges |= kLeft;
        // For the left and top edges this is a position in the window, while for right and bottom
        // it is the distance from the pointer to the far side; dragTo uses them differently.
        drag.grabX = x + 1;
    } else if (zone & kRight) {
        drag.edges |= kRight;
        drag.grabX = w - x;
    }
    if (zone & kTop) {
        drag.edges |= kTop;
        drag.grabY = y + 1;
    } else if (zone & kBottom) {
        drag.edges |= kBottom;
        drag.grabY = h - y;
    }
}

bool dragTo(FrameDrag& drag, LONG x, LONG y, bool shift, bool control, const RECT& screen)
{
    if (!drag.edges || (x == drag.lastX && y == drag.lastY))
        return false;
    const RECT& r = drag.rect;
    RECT moved = r;
    bool verticalOk = true, horizontalOk = true;
    LONG lastX = x, lastY = y;
    if (drag.edges & kLeft) {
        moved.left = r.left + x - drag.grabX;
        // Moving the left edge also moves the window's origin, so the unmoved pointer now reads as
        // grabX. Pressed at 2, grabX is 3; a move to 1 shifts left by -2, and the pointer reads 3.
        // Storing that lets the echo of this move be ignored.
        lastX = drag.grabX;
    } else if (drag.edges & kRight) {
        // With a width of 328 pressed at 326, grabX is 2; a pointer at 330 gives a width of 332.
        moved.right = r.left + drag.grabX + x;
    }
    if (drag.edges & kVertical)
        verticalOk = width(moved) >= kMinimumSide;
    if (drag.edges & kTop) {
        moved.top = r.top + y - drag.grabY;
        lastY = drag.grabY;
    } else if (drag.edges & kBottom) {
        moved.bottom = r.top + drag.grabY + y;
    }
    if (drag.edges & kHorizontal)
        horizontalOk = height(moved) >= kMinimumSide;

    // Without a modifier the axes are independent: a corner drag that is too narrow can still
    // change the height.
    if (!shift && !control) {
        RECT result = r;
        if (verticalOk) {
            result.left = moved.left;
            result.right = moved.right;
        }
        if (horizontalOk) {
            result.top = moved.top;
            result.bottom = moved.bottom;
        }
        bool verticalMoves = (drag.edges & kVertical) && verticalOk;
        bool horizontalMoves = (drag.edges & kHorizontal) && horizontalOk;
        if (!verticalMoves && !horizontalMoves)
            return false;
        drag.rect = result;
        drag.lastX = lastX;
        drag.lastY = lastY;
        return true;
    }
    // With shift or control one side is derived from the other, so a single axis below the minimum
    // rejects the whole move.
    if (!verticalOk || !horizontalOk)
        return false;

    bool corner = (drag.edges & kVertical) && (drag.edges & kHorizontal);
    RECT shaped = moved;
    LONG w = width(moved), h = height(moved);
    LONG targetW = w, targetH = h;
    if (shift) {
        double ratio = drag.aspect;
        if (corner) {
            // The side that lags behind the ratio is enlarged. With ratio 2, a corner at 100 by 80
            // becomes 160 by 80, and one at 200 by 80 becomes 200 by 100. Shift takes precedence
            // when control is held as well.
            if (ratio > double(w) / double(h)) {
                targetW = LONG(ratio * h);
                setWidthAtGrabbedEdge(shaped, drag.edges, targetW);
            } else {
                targetH = LONG(w / ratio);
                setHeightAtGrabbedEdge(shaped, drag.edges, targetH);
            }
        } else if (drag.edges & kVertical) {
            targetH = LONG(w / ratio);
        } else {
            targetW = LONG(ratio * h);
        }
    } else if (corner) {
        // Control makes a square, from a corner by cutting the longer side down to the shorter.
        if (w > h) {
            targetW = h;
            setWidthAtGrabbedEdge(shaped, drag.edges, h);
        } else if (h > w) {
            targetH = w;
            setHeightAtGrabbedEdge(shaped, drag.edges, w);
        }
    } else if (drag.edges & kVertical) {
        targetH = w;
    } else {
        targetW = h;
    }

    LONG screenW = screen.right - screen.left + 1, screenH = screen.bottom - screen.top + 1;
    // Measured without the borders. If the shaped frame cannot fit, the plain move is used and the
    // ratio or square is given up.
    if (screenW < targetW - 2 * kFrameBorder || screenH < targetH - 2 * kFrameBorder) {
        drag.rect = moved;
    } else {
        // In a corner drag the size is already reached, so this changes nothing and the opposite
        // corner stays fixed. In a side drag it spreads the derived side about the centre.
        growAboutCentre(shaped, targetW, targetH);
        shiftInto(shaped, screen);
        drag.rect = shaped;
    }
    drag.lastX = lastX;
    drag.lastY = lastY;
    return true;
}

// Clearing edges makes dragTo ignore further moves until the next beginDrag; the rectangle stays
// as the drag's result.
void endDrag(FrameDrag& drag)
{
    drag.aspect = 1.0;
    drag.edges = 0;
}

ToolbarPlacement placeToolbar(const RECT& frame, const RECT& screen)
{
    ToolbarPlacement place;
    // A frame of 328 gets a toolbar of 316, inset by 6 on each side. A frame from 100 to 200 is
    // too narrow, so the toolbar is centred on 150 and spans 76 to 224.
    if (width(frame) - 12 > kToolbarMinimumWidth) {
        place.left = frame.left + 6;
        place.right = frame.right - 6;
    } else {
        place.left = (frame.left + frame.right) / 2 - kToolbarMinimumWidth / 2;
        place.right = place.left + kToolbarMinimumWidth;
    }
    // The 32 pixels are the toolbar's height of 30 and a gap of 2. Below is preferred, then above,
    // then inside the frame.
    if (frame.bottom + 32 < screen.bottom) {
        place.top = frame.bottom + 2;
        place.placement = 0;
    } else if (frame.top - 32 > screen.top) {
        place.top = frame.top - 32;
        place.placement = 1;
    } else {
        place.top = frame.top + 6;
        place.placement = 2;
    }
    return place;
}

LONG toolbarRegionWidth(LONG toolbarWidth)
{
    return std::max(toolbarWidth, kToolbarMinimumWidth) + 1;
}

namespace {

// The new start of a span moved by delta along one axis, stopped at either
// end of the screen's span; free stays true only when it was not stopped.
LONG moveSpan(LONG start, LONG end, LONG delta, LONG screenStart, LONG screenEnd, bool& free)
{
    // Just touching a side counts as stopped, too.
    if (start + delta <= screenStart) {
        free = false;
        return screenStart;
    }
    if (end + delta >= screenEnd + 1) {
        free = false;
        return screenEnd + 1 - (end - start);
    }
    return start + delta;
}

} // namespace

RECT moveFrame(const RECT& frame, LONG dx, LONG dy, const RECT& screen, bool& freeBothWays)
{
    LONG w = width(frame), h = height(frame);
    // moveSpan only ever clears the flag, so it must start as true; a stop on either axis leaves
    // it false.
    freeBothWays = true;
    RECT r;
    r.left = moveSpan(frame.left, frame.right, dx, screen.left, screen.right, freeBothWays);
    r.right = r.left + w;
    r.top = moveSpan(frame.top, frame.bottom, dy, screen.top, screen.bottom, freeBothWays);
    r.bottom = r.top + h;
    return r;
}

int typedSizeWarning(LONG typedWidth, LONG typedHeight, LONG screenWidth, LONG screenHeight)
{
    // Tested first, so 5000 by 0 on a 1920 by 1080 screen reports 1324, not 1323.
    if (typedWidth > screenWidth || typedHeight > screenHeight)
        return 1324;
    if (typedWidth <= 0 || typedHeight <= 0)
        return 1323;
    return 0;
}

Selection applyTypedSize(const Selection& current, LONG typedWidth, LONG typedHeight, const RECT& screen)
{
    // The starting area is what the selection captures now, by the same three cases as
    // selectionSize and captureOrigin; these must stay in step. Growing it about its centre keeps
    // the new size where the user was looking.
    RECT area = current.capture;
    if (!current.pinned) {
        area = current.frame;
        if (!current.fullMonitor)
            area = {area.left + kFrameBorder, area.top + kFrameBorder, area.right - kFrameBorder,
                    area.bottom - kFrameBorder};
    }
    RECT candidate = area;
    growAboutCentre(candidate, typedWidth, typedHeight);
    RECT bounds{screen.left, screen.top, screen.right + 1, screen.bottom + 1};

    Selection next = current;
    bool clampedX = clampAxis(candidate.left, candidate.right, typedWidth, bounds.left, bounds.right, kFrameBorder,
                              next.frame.left, next.frame.right, next.capture.left, next.capture.right);
    bool clampedY = clampAxis(candidate.top, candidate.bottom, typedHeight, bounds.top, bounds.bottom, 0,
                              next.frame.top, next.frame.bottom, next.capture.top, next.capture.bottom);
    if (!clampedX && !clampedY) {
        // A candidate from 500 to 600 gets a frame from 496 to 604. The capture rectangle is not
        // used while pinned is false, so it is cleared.
        next.frame = {candidate.left - kFrameBorder, candidate.top - kFrameBorder, candidate.right + kFrameBorder,
                      candidate.bottom + kFrameBorder};
        next.capture = {0, 0, 0, 0};
        next.pinned = false;
    } else {
        // Near a side the border no longer surrounds the captured area evenly, so the capture
        // rectangle is kept apart from the frame and takes precedence.
        next.pinned = true;
        next.fullMonitor = false;
    }
    return next;
}

void selectionSize(const Selection& selection, LONG& w, LONG& h)
{
    if (selection.pinned) {
        w = width(selection.capture);
        h = height(selection.capture);
    } else if (selection.fullMonitor) {
        w = width(selection.frame);
        h = height(selection.frame);
    } else {
        w = width(selection.frame) - 2 * kFrameBorder;
        h = height(selection.frame) - 2 * kFrameBorder;
    }
}

POINT captureOrigin(const Selection& selection)
{
    if (selection.pinned)
        return {selection.capture.left, selection.capture.top};
    if (selection.fullMonitor)
        return {selection.frame.left, selection.frame.top};
    return {selection.frame.left + kFrameBorder, selection.frame.top + kFrameBorder};
}

HRESULT parseTypedNumber(const std::u16string& text, LONG& value)
{
    value = 0;
    if (text.empty())
        return E_FAIL;
    // Decimal digits after optional blanks and a sign, as the run time reads
    // them; the fields take digits only, so anything else reads as 0.
    size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    bool negative = at < text.size() && text[at] == u'-';
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        ++at;
    long long number = 0;
    // Capping after each digit keeps a long entry from overflowing. Reading stops at the first
    // non-digit, so "12px" gives 12.
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        number = std::min<long long>(number * 10 + (text[at] - u'0'), 0x7FFFFFFF);
    value = LONG(negative ? -number : number);
    // "00" and "abc" are refused, while "-5" is accepted as -5 and left for typedSizeWarning to
    // reject.
    if (value == 0 && text != u"0")
        return E_INVALIDARG;
    return S_OK;
}

bool isKeptFromViewer(UINT message, WPARAM hitTest)
{
    if (message >= 0x200 && message <= 0x20A)
        return true;
    if (message >= 0x100 && message <= 0x108)
        return true;
    if (message > 0x400)
        return true;
    if (message == 0xA0)
        return true;
    if (message >= 0xA1 && message <= 0xA5) {
        // The caption passes left-button messages, but 0xA4 and 0xA5 are kept even there.
        bool caption = hitTest == 2 && message != 0xA4 && message != 0xA5;
        bool frameParts = hitTest >= 6 && hitTest <= 17;
        return !caption && !frameParts;
    }
    return false;
}

} // namespace SnapshotGeometry
