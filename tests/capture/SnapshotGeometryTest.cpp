// The snapshot frame's drag rules and the toolbar's placement and typed
// sizes, on a screen of 1024 by 768 (last column 1023, last row 767).
#include "QuillsetEditor/capture/SnapshotGeometry.h"

#include <gtest/gtest.h>

using namespace SnapshotGeometry;

namespace {

// Follows the geometry of a snapshot from the default frame through dragging to the toolbar and
// the typed sizes, all as plain arithmetic without a window. The screen is given by its last
// column and row, whereas the right and bottom of a frame lie one past its last pixel; a frame
// that fills the screen therefore ends at 1024 and 768. A drag keeps its state in a FrameDrag,
// which has to be started before it can be moved, while typed sizes turn one selection into the
// next.
const RECT kScreen{0, 0, 1023, 767};

// The point counts from the frame's own corner, not from the screen's. The rectangle is set before
// beginDrag, which needs it to tell which edges were grabbed.
FrameDrag grab(const RECT& frame, LONG x, LONG y)
{
    FrameDrag drag;
    drag.rect = frame;
    beginDrag(drag, x, y);
    return drag;
}

} // namespace

// RECT is a plain struct without a comparison, and EXPECT_EQ needs one. It stands in the global
// namespace, like RECT itself, so that argument-dependent lookup finds it from inside gtest.
bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Found by gtest in the same way; without it a failure would print raw bytes.
void PrintTo(const RECT& r, std::ostream* out)
{
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

TEST(SnapshotFrame, DefaultFrameIsCentredOnTheViewer)
{
    RECT frame = defaultFrame({100, 50, 901, 651});
    // The viewer's centre is (500, 350) after whole-number halving. An inside of 320 by 240 with 4
    // pixels on each side makes 328 by 248, so the left is 500 - 164 = 336 and the top 350 - 124 =
    // 226.
    EXPECT_EQ(frame, (RECT{336, 226, 664, 474}));
    EXPECT_EQ(width(frame), 328);
    EXPECT_EQ(height(frame), 248);
}

TEST(SnapshotFrame, RegionIsTheFourPixelBorder)
{
    RECT outer, inner;
    frameRegion({10, 20, 110, 70}, outer, inner);
    // Both rectangles start from the frame's own corner, and the outer one reaches one past the
    // size: 100 by 50 gives 101 by 51.
    EXPECT_EQ(outer, (RECT{0, 0, 101, 51}));
    EXPECT_EQ(inner, (RECT{4, 4, 96, 46}));
}

TEST(SnapshotFrame, CursorFollowsTheZone)
{
    RECT frame{0, 0, 100, 50};
    EXPECT_EQ(cursorAt(frame, 2, 2), Cursor::kSizeNWSE);
    EXPECT_EQ(cursorAt(frame, 98, 48), Cursor::kSizeNWSE);
    EXPECT_EQ(cursorAt(frame, 98, 1), Cursor::kSizeNESW);
    // Four pixels in still counts as the border, as does y 46 of 50 in the next line.
    EXPECT_EQ(cursorAt(frame, 4, 25), Cursor::kSizeWE);
    EXPECT_EQ(cursorAt(frame, 50, 46), Cursor::kSizeNS);
    EXPECT_EQ(cursorAt(frame, 50, 25), Cursor::kNone);
}

TEST(SnapshotFrame, EightPixelsAreRefusedNineAccepted)
{
    // Grab the left edge at x 2 (offset 3); x + 1 - 3 moves the left by x - 3.
    FrameDrag drag = grab({100, 100, 120, 200}, 2, 50);
    ASSERT_EQ(drag.edges, unsigned(kLeft));
    // At x 15 the left side would move to 112 and leave 8 pixels. The refused step must not change
    // the rectangle, so the next one still starts from 100.
    EXPECT_FALSE(dragTo(drag, 15, 50, false, false, kScreen)); // width 8
    EXPECT_EQ(drag.rect, (RECT{100, 100, 120, 200}));
    EXPECT_TRUE(dragTo(drag, 14, 50, false, false, kScreen)); // width 9
    EXPECT_EQ(drag.rect, (RECT{111, 100, 120, 200}));
    // The right edge: the width follows the pointer.
    FrameDrag right = grab({100, 100, 200, 200}, 98, 50);
    ASSERT_EQ(right.edges, unsigned(kRight));
    // Grabbed 2 pixels short of the right side, the edge keeps that distance: 120 + 2 = 122 wide,
    // from 100 to 222.
    EXPECT_TRUE(dragTo(right, 120, 50, false, false, kScreen));
    EXPECT_EQ(right.rect, (RECT{100, 100, 222, 200}));
    // False here means that nothing changed, so there is nothing to redraw.
    EXPECT_FALSE(dragTo(right, 120, 50, false, false, kScreen)); // the same point
}

TEST(SnapshotFrame, ShiftKeepsTheAspectOfACorner)
{
    // 400 by 200, bottom-right corner dragged to 300 by 200.
    FrameDrag drag = grab({200, 200, 600, 400}, 398, 198);
    ASSERT_EQ(drag.edges, unsigned(kRight | kBottom));
    // The pointer asks for 300 by 200. At the ratio of 2, a width of 300 would need only 150 in
    // height, so the larger height wins and the width goes back to 400. Control is held too, but
    // Shift takes precedence.
    ASSERT_TRUE(dragTo(drag, 298, 198, true, true, kScreen));
    EXPECT_EQ(width(drag.rect), 400);
    EXPECT_EQ(height(drag.rect), 200);
    EXPECT_EQ(drag.rect, (RECT{200, 200, 600, 400}));
}

TEST(SnapshotFrame, ShiftOnOneEdgeGrowsTheOtherSideAboutTheCentre)
{
    // 200 by 100, right edge dragged by 21: the height becomes 110 (ratio 2),
    // 5 above and 5 below; then by one more the odd pixel goes to the bottom.
    FrameDrag drag = grab({200, 200, 400, 300}, 198, 50);
    ASSERT_TRUE(dragTo(drag, 218, 50, true, false, kScreen));
    EXPECT_EQ(drag.rect, (RECT{200, 195, 420, 305}));
    // 222 wide needs a height of 111; of the 11 extra rows 5 go above and 6 below.
    ASSERT_TRUE(dragTo(drag, 220, 50, true, false, kScreen));
    EXPECT_EQ(drag.rect, (RECT{200, 195, 422, 306}));
}

TEST(SnapshotFrame, ShiftResultIsKeptOnTheScreen)
{
    // Near the bottom of the screen, the taller frame is shifted up.
    FrameDrag drag = grab({600, 668, 800, 768}, 198, 50);
    // Growing by 5 on both sides would give 663 to 773. That is 5 past the bottom, so the frame
    // moves up to 658 and keeps its height of 110.
    ASSERT_TRUE(dragTo(drag, 218, 50, true, false, kScreen));
    EXPECT_EQ(drag.rect, (RECT{600, 658, 820, 768}));
}

TEST(SnapshotFrame, ControlMakesASquare)
{
    FrameDrag corner = grab({100, 100, 300, 200}, 198, 98);
    // The pointer asks for 210 by 100, and a corner takes the smaller side.
    ASSERT_TRUE(dragTo(corner, 208, 98, false, true, kScreen));
    EXPECT_EQ(corner.rect, (RECT{100, 100, 200, 200}));
    FrameDrag edge = grab({100, 100, 300, 200}, 50, 98);
    ASSERT_EQ(edge.edges, unsigned(kBottom));
    // With a single edge the dragged side decides: 108 + 2 = 110. The width shrinks to that about
    // the old centre, 200, which gives 145 to 255.
    ASSERT_TRUE(dragTo(edge, 50, 108, false, true, kScreen));
    EXPECT_EQ(width(edge.rect), 110);
    EXPECT_EQ(height(edge.rect), 110);
    EXPECT_EQ(edge.rect, (RECT{145, 100, 255, 210}));
}

TEST(SnapshotFrame, SetPositionClampsToTheScreen)
{
    // Each side is cut off by itself, so the frame gets smaller, from 200 to 124 wide; moveFrame
    // keeps the size instead.
    EXPECT_EQ(clampToScreen({900, -5, 1100, 100}, kScreen), (RECT{900, 0, 1024, 100}));
}

TEST(SnapshotToolbar, WidthFollowsTheFrame)
{
    // The toolbar stays 6 pixels inside the frame on both sides but is never narrower than 148,
    // which a frame of 160 just allows. Under a frame of 100 it is centred and sticks out: 150 -
    // 74 = 76 to 224.
    struct Case {
        LONG frameWidth, left, right;
    } cases[] = {{160, 106, 254}, {161, 106, 255}, {100, 76, 224}, {400, 106, 494}};
    for (const Case& c : cases) {
        ToolbarPlacement place = placeToolbar({100, 100, 100 + c.frameWidth, 300}, kScreen);
        EXPECT_EQ(place.left, c.left) << c.frameWidth;
        EXPECT_EQ(place.right, c.right) << c.frameWidth;
    }
    EXPECT_EQ(placeToolbar({100, 100, 260, 300}, kScreen).right - placeToolbar({100, 100, 260, 300}, kScreen).left,
              148);
    EXPECT_EQ(placeToolbar({100, 100, 261, 300}, kScreen).right - placeToolbar({100, 100, 261, 300}, kScreen).left,
              149);
    EXPECT_EQ(toolbarRegionWidth(100), 149);
    EXPECT_EQ(toolbarRegionWidth(200), 201);
}

TEST(SnapshotToolbar, SitsBelowAboveOrInside)
{
    // The places are tried in order: 2 pixels below the frame, then 32 above its top, then inside.
    // With a top of 20 the second would start at -12, so the toolbar goes 6 pixels inside, to 26.
    ToolbarPlacement below = placeToolbar({100, 100, 400, 300}, kScreen);
    EXPECT_EQ(below.placement, 0);
    EXPECT_EQ(below.top, 302);
    ToolbarPlacement above = placeToolbar({100, 100, 400, 740}, kScreen);
    EXPECT_EQ(above.placement, 1);
    EXPECT_EQ(above.top, 68);
    ToolbarPlacement inside = placeToolbar({100, 20, 400, 740}, kScreen);
    EXPECT_EQ(inside.placement, 2);
    EXPECT_EQ(inside.top, 26);
}

TEST(SnapshotToolbar, DraggingTheSelectionStopsAtTheSides)
{
    bool free = false;
    EXPECT_EQ(moveFrame({100, 100, 200, 200}, 10, -5, kScreen, free), (RECT{110, 95, 210, 195}));
    EXPECT_TRUE(free);
    // The left side would reach -50; the whole frame stops at 0 with its size kept, and free turns
    // false to report the stop.
    EXPECT_EQ(moveFrame({100, 100, 200, 200}, -150, 0, kScreen, free), (RECT{0, 100, 100, 200}));
    EXPECT_FALSE(free);
    EXPECT_EQ(moveFrame({900, 100, 1000, 200}, 50, 700, kScreen, free), (RECT{924, 668, 1024, 768}));
}

TEST(SnapshotToolbar, TypedSizeWarnings)
{
    // The results are string ids of the warnings in the resource table, and 0 means that the size
    // is accepted. A size equal to the screen still passes.
    EXPECT_EQ(typedSizeWarning(0, 100, 1024, 768), 1323);
    EXPECT_EQ(typedSizeWarning(100, -1, 1024, 768), 1323);
    EXPECT_EQ(typedSizeWarning(1025, 100, 1024, 768), 1324);
    EXPECT_EQ(typedSizeWarning(1024, 768, 1024, 768), 0);
}

TEST(SnapshotToolbar, TypedSizeInsideTheScreenIsCentredOnTheOldInside)
{
    Selection current;
    current.frame = {100, 100, 308, 208}; // inside 200 by 100 at (104, 104)
    Selection next = applyTypedSize(current, 301, 51, kScreen);
    EXPECT_FALSE(next.pinned);
    // Half the difference in size is added to the old inside corner, cut toward zero: (200 - 301)
    // / 2 = -50 gives 54, and (100 - 51) / 2 = 24 gives 128. The border then puts the frame at
    // (50, 124).
    EXPECT_EQ(next.frame, (RECT{50, 124, 359, 183}));
    LONG w = 0, h = 0;
    selectionSize(next, w, h);
    EXPECT_EQ(w, 301);
    EXPECT_EQ(h, 51);
    EXPECT_EQ(captureOrigin(next).x, 54);
}

TEST(SnapshotToolbar, TypedFullWidthPinsTheSelection)
{
    Selection current;
    current.frame = {100, 100, 308, 208};
    Selection next = applyTypedSize(current, 1024, 100, kScreen);
    // A full-width inside leaves no room for the border on the screen. A pinned selection
    // therefore stores the captured rectangle separately, and selectionSize must take the size
    // from that and not from the frame.
    EXPECT_TRUE(next.pinned);
    EXPECT_EQ(next.frame.left, 0);
    EXPECT_EQ(next.frame.right, 1024);
    EXPECT_EQ(next.frame.top, next.capture.top);
    EXPECT_EQ(width(next.capture), 1024);
    LONG w = 0, h = 0;
    selectionSize(next, w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 100);
    // Against the right side only: the frame ends at the screen's edge.
    Selection right = current;
    right.frame = {800, 100, 1008, 208};
    // Centring would put the inside at 754 to 1054, so it moves left to 724 to 1024, and the frame
    // falls on the same two sides.
    Selection pinned = applyTypedSize(right, 300, 100, kScreen);
    EXPECT_TRUE(pinned.pinned);
    EXPECT_EQ(pinned.frame.right, 1024);
    EXPECT_EQ(pinned.frame.left, 724);
    EXPECT_EQ(pinned.capture.right, 1024);
    EXPECT_EQ(width(pinned.capture), 300);
}

TEST(SnapshotToolbar, TypedNumbers)
{
    // A single "0" is a number but "00" is refused, and an empty text has an error of its own. Too
    // large a number is held at the LONG maximum and succeeds; a negative one also parses and is
    // left for typedSizeWarning to refuse.
    struct Case {
        const char16_t* text;
        HRESULT result;
        LONG value;
    } cases[] = {{u"120", S_OK, 120}, {u"0", S_OK, 0}, {u"", E_FAIL, 0}, {u"00", E_INVALIDARG, 0},
                 {u"x", E_INVALIDARG, 0}, {u"99999999999", S_OK, 0x7FFFFFFF}, {u"-5", S_OK, -5}};
    for (const Case& c : cases) {
        // Starts at -1 to show that a failure still writes 0.
        LONG value = -1;
        EXPECT_EQ(parseTypedNumber(c.text, value), c.result);
        EXPECT_EQ(value, c.value);
    }
}

TEST(SnapshotToolbar, ViewerKeepsOnlyItsFrameControls)
{
    // A kept message does not reach the viewer. The hit test matters for the non-client mouse
    // messages: a left press on the caption or a scroll bar passes, so the viewer can still be
    // moved and scrolled, while a right press on the caption is held back.
    struct Case {
        UINT message;
        WPARAM hitTest;
        bool kept;
    } cases[] = {
        {0x201, 0, true},   // a click in the viewer
        {0x20A, 0, true},   // the wheel
        {0x100, 0, true},   // a key
        {0x401, 0, true},   // the viewer's own messages
        {0x400, 0, false},  // up to WM_USER they pass
        {0x0F, 0, false},   // painting
        {0xA0, 2, true},    // moving over the caption
        {0xA1, 2, false},   // pressing on the caption
        {0xA4, 2, true},    // a right click on it
        {0xA1, 1, true},    // the client area
        {0xA1, 6, false},   // a scroll bar
        {0xA4, 17, false},  // a sizing border
        {0xA1, 18, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isKeptFromViewer(c.message, c.hitTest), c.kept) << std::hex << c.message << " " << c.hitTest;
}
