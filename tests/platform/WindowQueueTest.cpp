// Windows of registered classes over the in-memory screen: where the
// pointer's messages go, what the input script turns into, and how the
// queue ends when the script does.
#include "PlatformTestSupport.h"

#include "platform/win/MessageQueue.h"
#include "platform/win/Screen.h"

#include <vector>

using Platform::InputStep;

namespace {

// One mouse message as the window procedure got it. lParam is kept raw, so a test unpacks the
// position itself.
struct Heard {
    HWND window;
    UINT message;
    LPARAM lParam;
};

// The log outlives a single test and is shared by every window of the recording classes. A test
// that compares it by index has to clear it first.
std::vector<Heard>& heard()
{
    static std::vector<Heard> all;
    return all;
}

LRESULT recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The four message numbers from WM_MOUSEMOVE to WM_LBUTTONDBLCLK are consecutive, so the range
    // admits move, left press, left release and double click, and leaves out the other buttons.
    if (message >= WM_MOUSEMOVE && message <= WM_LBUTTONDBLCLK)
        heard().push_back({window, message, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

// A class name can be registered only once per process, so a name that is already known is left as
// it is, including its earlier style. A failed ASSERT leaves only this helper; the calling test
// goes on.
void registerOnce(const char16_t* name, UINT style)
{
    WNDCLASSEXW existing{};
    if (GetClassInfoExW(nullptr, name, &existing))
        return;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = style;
    type.lpfnWndProc = recording;
    type.lpszClassName = name;
    ASSERT_NE(RegisterClassExW(&type), 0);
}

// Plays the input script through the windows. The loop ends on 0, the quit message, and also on
// -1, the error result.
void pump()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

TEST(WindowQueue, PointerMessagesFollowRegionsTopmostWindowsAndCapture)
{
    PlatformSetScreen(PlatformScreenSettings{});
    registerOnce(u"TestFrame", 0);
    registerOnce(u"TestBar", CS_DBLCLKS);
    HWND below = CreateWindowExW(0, u"TestFrame", u"below", WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr, nullptr,
                                 nullptr);
    // A frame with a hole: its inside belongs to what lies below.
    HWND frame = CreateWindowExW(WS_EX_TOPMOST, u"TestFrame", u"frame", WS_VISIBLE, 100, 100, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    // Region coordinates count from the window's corner, and right and bottom edges are excluded.
    // Cutting 4 to 95 out of 0 to 100 leaves a thin band along the edges.
    HRGN outer = CreateRectRgn(0, 0, 101, 101), hole = CreateRectRgn(4, 4, 96, 96);
    ASSERT_NE(CombineRgn(outer, outer, hole, RGN_DIFF), ERROR_REGION);
    // The combined shape is already in outer, so hole can go. outer is not deleted here because
    // SetWindowRgn takes it over.
    DeleteObject(hole);
    SetWindowRgn(frame, outer, FALSE);
    HWND bar = CreateWindowExW(0, u"TestBar", u"bar", WS_VISIBLE, 300, 300, 50, 20, nullptr, nullptr, nullptr,
                               nullptr);
    // Relative to the frame these points are 1,50, inside the band, and 50,50, inside the hole,
    // which falls through to the window below.
    EXPECT_EQ(WindowFromPoint({101, 150}), frame);
    EXPECT_EQ(WindowFromPoint({150, 150}), below);
    EXPECT_EQ(WindowFromPoint({310, 305}), bar);

    // Drops whatever was heard while the windows were set up, so that entry 0 is the first
    // scripted message.
    heard().clear();
    Platform::queueClick(102, 150);
    // Capture is set by a step of the script, so it starts after the click and before the next
    // move, not while the script is still being queued.
    Platform::queueInput(InputStep::call([frame] { SetCapture(frame); }));
    Platform::queueInput(InputStep::moveTo(150, 150)); // captured: the frame hears it
    Platform::queueInput(InputStep::call([] { ReleaseCapture(); }));
    // Still over the hole, but with the capture released the window below gets the move.
    Platform::queueInput(InputStep::moveTo(150, 151));
    Platform::queueInput(InputStep::moveTo(305, 305));
    Platform::queueInput(InputStep::doubleClick());
    Platform::queueInput(InputStep::moveTo(120, 150));
    Platform::queueInput(InputStep::doubleClick()); // a class without double clicks hears two presses
    pump();
    EXPECT_EQ(Platform::pendingInput(), 0u);
    // Positions are relative to the window that hears them: 102,150 on the frame at 100,100 is
    // 2,50, and 305,305 on the bar at 300,300 is 5,5.
    struct Expect {
        HWND window;
        UINT message;
        int x, y;
    } expected[] = {
        {frame, WM_MOUSEMOVE, 2, 50},      {frame, WM_LBUTTONDOWN, 2, 50},   {frame, WM_LBUTTONUP, 2, 50},
        {frame, WM_MOUSEMOVE, 50, 50},     {below, WM_MOUSEMOVE, 150, 151},  {bar, WM_MOUSEMOVE, 5, 5},
        {bar, WM_LBUTTONDOWN, 5, 5},       {bar, WM_LBUTTONUP, 5, 5},        {bar, WM_LBUTTONDBLCLK, 5, 5},
        {bar, WM_LBUTTONUP, 5, 5},         {below, WM_MOUSEMOVE, 120, 150},  {below, WM_LBUTTONDOWN, 120, 150},
        {below, WM_LBUTTONUP, 120, 150},   {below, WM_LBUTTONDOWN, 120, 150}, {below, WM_LBUTTONUP, 120, 150},
    };
    // This has to be an ASSERT: the loop runs over the heard messages and would index past
    // expected if there were more of them.
    ASSERT_EQ(heard().size(), std::size(expected));
    for (size_t i = 0; i < heard().size(); ++i) {
        EXPECT_EQ(heard()[i].window, expected[i].window) << i;
        EXPECT_EQ(heard()[i].message, expected[i].message) << i;
        EXPECT_EQ(GET_X_LPARAM(heard()[i].lParam), expected[i].x) << i;
        EXPECT_EQ(GET_Y_LPARAM(heard()[i].lParam), expected[i].y) << i;
    }
    for (HWND w : {below, frame, bar})
        EXPECT_TRUE(DestroyWindow(w));
    EXPECT_FALSE(IsWindow(frame));
}

TEST(WindowQueue, TheQuitMessageAndAnEmptyScriptEndTheLoopAndKeysTypeIntoEdits)
{
    HWND edit = CreateWindowExW(0, u"EDIT", u"12", WS_VISIBLE | ES_NUMBER, 0, 0, 40, 20, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    // Selects the whole text, so the first accepted character replaces "12" instead of joining it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // The 3 replaces the selection, ES_NUMBER refuses the x, and the 4 makes "34", which the
    // backspace cuts to "3".
    Platform::queueText(u"3x4");
    Platform::queueInput(InputStep::pressKey(VK_BACK));
    // Quits from inside the script with the key 9 still queued behind it, which is the one step
    // counted as pending below.
    Platform::queueInput(InputStep::call([] { PostQuitMessage(7); }));
    Platform::queueInput(InputStep::pressKey('9'));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
    char16_t text[8] = {};
    GetWindowTextW(edit, text, 8);
    // The selection was replaced, the letter refused, the last digit erased.
    EXPECT_EQ(std::u16string(text), u"3");
    // The rest of the script plays on the next loop, which ends when it does.
    EXPECT_EQ(Platform::pendingInput(), 1u);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The 7 of the first loop is gone: a loop that ends because the script ran out reports exit
    // code 0.
    EXPECT_EQ(message.wParam, 0u);
    GetWindowTextW(edit, text, 8);
    EXPECT_EQ(std::u16string(text), u"39");
    EXPECT_TRUE(DestroyWindow(edit));
}
