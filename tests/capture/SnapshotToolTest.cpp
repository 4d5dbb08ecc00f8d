// The snapshot tool and the markup capture run through the editing
// component on the in-memory screen: the user's part is an input script.
#include "LoadedEditorTestSupport.h"
#include "SideFileTestSupport.h"

#include "QuillsetEditor/capture/Capture3DView.h"
#include "QuillsetEditor/capture/SnapshotGeometry.h"
#include "QuillsetEditor/capture/SnapshotInterfaces.h"
#include "QuillsetEditor/capture/SnapshotSettings.h"
#include "host/interfaces/CommandHandlerMap.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Screen.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using Platform::InputStep;
using Platform::queueInput;
using Platform::toUtf8;

namespace {

// Packs red, green and blue into 0xRRGGBB, each byte wrapping at 256. One pixel in x changes red
// by 5 and one in y changes green by 11, so a capture that is off by a single pixel cannot match.
// At (204, 154) red is 1020 - 768 = 252, green 1694 - 1536 = 158 and blue 204 ^ 154 = 86, giving
// 0xFC9E56.
uint32_t patternAt(LONG x, LONG y)
{
    return uint32_t((x * 5) & 0xFF) << 16 | uint32_t((y * 11) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
}

std::vector<UINT>& viewerMessages()
{
    static std::vector<UINT> seen;
    return seen;
}

LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    viewerMessages().push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

// The host's viewer window at (100, 100), 800 by 600, recording what
// reaches it, over a painted screen.
class SnapshotToolTest : public LoadedEditorTest {
protected:
    // The order counts: the screen is set before it is painted, the window exists before the
    // viewer is given it, and the message list and input queue are emptied last, so that the
    // messages of the window's creation are not taken for ones the tool let through.
    SnapshotToolTest()
    {
        PlatformScreenSettings settings;
        PlatformSetScreen(settings);
        for (LONG y = 0; y < settings.height; ++y)
            for (LONG x = 0; x < settings.width; ++x)
                PlatformSetScreenPixel(x, y, patternAt(x, y));
        // The static initialiser runs once per process. A window class name can be registered only
        // once while it lasts, so registering it again for the next test would fail; later tests
        // reuse the stored result.
        static bool registered = [] {
            WNDCLASSEXW type{};
            type.cbSize = sizeof type;
            type.lpfnWndProc = recordingProcedure;
            type.lpszClassName = u"TestViewerWindow";
            return RegisterClassExW(&type) != 0;
        }();
        EXPECT_TRUE(registered);
        viewerWindow = CreateWindowExW(0, u"TestViewerWindow", u"Viewer", WS_VISIBLE, 100, 100, 800, 600, nullptr,
                                       nullptr, nullptr, nullptr);
        viewer->setClientWindow(viewerWindow);
        viewer->setEditor(static_cast<QuillsetEditor*>(editor.get()));
        editor->registerCommandHandlers(&viewer->commandTable());
        viewerMessages().clear();
        Platform::clearInput();
    }
    ~SnapshotToolTest() override
    {
        // Queued steps may hold references to the locals of a test that has ended, so they are
        // dropped before DestroyWindow can cause more messages.
        Platform::clearInput();
        DestroyWindow(viewerWindow);
        PlatformSetKeyDown(VK_SHIFT, false);
    }

    // Runs the host's SNAPSHOTTOOL command until the tool ends.
    HRESULT runTool(SHORT firstCode = 0)
    {
        // All input has to be queued before this call and results are read after it, as control
        // comes back only when the tool has ended. The VARIANT just borrows the string of key,
        // which therefore has to outlive the lookup and is not cleared through name.
        Platform::ComBSTR key(u"SNAPSHOTTOOL");
        VARIANT name;
        VariantInit(&name);
        name.vt = VT_BSTR;
        name.bstrVal = key.get();
        CommandHandlerRecord* record = findCommandHandler(&viewer->commandTable(), name);
        EXPECT_NE(record, nullptr);
        VARIANT_BOOL handled = VARIANT_FALSE;
        // A missing record gives E_FAIL and leaves handled false, so the checks report it and the
        // null pointer is not followed. firstCode is passed on as the handler's second argument;
        // the last test uses it for 1328.
        HRESULT hr = record ? record->handlers.at(0)(viewerDispatch(), firstCode, 0, &handled) : E_FAIL;
        EXPECT_EQ(handled, VARIANT_TRUE);
        return hr;
    }

    // The tool's windows by their titles, while it runs.
    static HWND findTitled(const char16_t* title) { return FindWindowW(nullptr, title); }
    static RECT rectOf(HWND window)
    {
        RECT r{};
        GetWindowRect(window, &r);
        return r;
    }
    // A click on a toolbar control, found by its id.
    static void clickControl(int id)
    {
        // The toolbar exists only while the tool runs, so its position is looked up inside a step
        // and the mouse steps are queued from there. The click lands 5 pixels inside the control's
        // top left corner.
        queueInput(InputStep::call([id] {
            HWND toolbar = findTitled(u"Snapshot Tool");
            ASSERT_NE(toolbar, nullptr);
            RECT r = rectOf(GetDlgItem(toolbar, id));
            Platform::queueInput(InputStep::moveTo(r.left + 5, r.top + 5));
            Platform::queueInput(InputStep::leftDown());
            Platform::queueInput(InputStep::leftUp());
        }));
    }
    static void call(std::function<void()> what) { queueInput(InputStep::call(std::move(what))); }

    std::vector<std::string> snapshotFiles() const
    {
        std::vector<std::string> found;
        for (auto& entry : std::filesystem::directory_iterator(tempFolder()))
            if (entry.path().extension() == ".tif")
                found.push_back(entry.path().string());
        return found;
    }

    HWND viewerWindow = nullptr;
};

} // namespace

// Follows one capture from the drag to the stored frame. The frame is 4 pixels thick on each side:
// 328 by 248 encloses 320 by 240, and after the drag 368 by 248 encloses 360 by 240, the size the
// title must show.
TEST_F(SnapshotToolTest, ADraggedSelectionBecomesTheShownSheet)
{
    // The first frame is 328 by 248 around the viewer's centre (500, 400);
    // its right edge is dragged 40 pixels further, then captured.
    RECT frame{};
    // The frame's place is known only once the tool is up, so this step reads it and queues the
    // drag itself. The button goes down at 662, inside the 4 pixel border, and up at 702, a move
    // of 40.
    call([&] {
        frame = rectOf(findTitled(u"Snapshot"));
        Platform::queueInput(InputStep::moveTo(frame.right - 2, 400));
        Platform::queueInput(InputStep::leftDown());
        Platform::queueInput(InputStep::moveTo(frame.right + 38, 400));
        Platform::queueInput(InputStep::leftUp());
    });
    RECT dragged{}, toolbar{};
    // For dragged.right to be 704, the mouse steps queued by the step above must run before this
    // one, which was already waiting behind it.
    call([&] {
        dragged = rectOf(findTitled(u"Snapshot"));
        toolbar = rectOf(findTitled(u"Snapshot Tool"));
    });
    clickControl(1);
    size_t before = sectionNames().size();
    ASSERT_EQ(runTool(), S_OK);
    EXPECT_EQ(frame.left, 336);
    EXPECT_EQ(frame.top, 276);
    EXPECT_EQ(frame.right, 664);
    EXPECT_EQ(frame.bottom, 524);
    EXPECT_EQ(dragged.right, 704);
    // The toolbar spans the frame less 6 pixels each side, below it.
    EXPECT_EQ(toolbar.left, 342);
    EXPECT_EQ(toolbar.right, 698);
    EXPECT_EQ(toolbar.top, 526);
    // The snapshot is the new last sheet, and the one shown.
    ASSERT_EQ(sectionNames().size(), before + 1);
    std::u16string title = sectionTitles().back();
    EXPECT_EQ(title.rfind(u"Snapshot ", 0), 0u) << toUtf8(title);
    EXPECT_NE(title.find(u"360x240"), std::u16string::npos) << toUtf8(title);
    EXPECT_EQ(viewer->currentSectionName(), sectionNames().back());
    // The dropped file is gone; the frame kept is the last one applied.
    EXPECT_TRUE(snapshotFiles().empty());
    RECT kept{};
    ASSERT_EQ(SnapshotSettings::loadFrame(kept), ERROR_SUCCESS);
    EXPECT_EQ(kept.right, 704);
    EXPECT_FALSE(IsWindow(findTitled(u"Snapshot")));
}

TEST_F(SnapshotToolTest, AFailedDropKeepsTheTiffWithTheScreensPixels)
{
    SIDEFILE_REQUIRE_TOOL("tiffinfo");
    SIDEFILE_REQUIRE_TOOL("convert");
    // Without an editor behind the viewer the capture stays in the
    // temporary folder and the tool stays open; the script then ends it.
    SnapshotSettings::saveFrame({200, 150, 240 + 8, 180 + 8});
    // The saved frame is 48 by 38, so the captured area is 40 by 30 from (204, 154). The editor is
    // taken away by a step, once the tool is running and before the click that captures.
    call([this] { viewer->setEditor(nullptr); });
    clickControl(1);
    ASSERT_EQ(runTool(), S_OK);
    std::vector<std::string> files = snapshotFiles();
    ASSERT_EQ(files.size(), 1u);
    SideFileTest::ToolRun info = SideFileTest::runTool({"tiffinfo", files[0]});
    EXPECT_NE(info.output.find("Image Width: 40 Image Length: 30"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Resolution: 96, 96 pixels/inch"), std::string::npos) << info.output;
    std::string raw = scratch().file("pixels.rgb");
    // The rgb: output has no header, just three bytes a pixel, row by row, so the 40 * 30 * 3 =
    // 3600 bytes can be compared directly with the pattern.
    ASSERT_EQ(SideFileTest::runTool({"convert", files[0], "-depth", "8", "rgb:" + raw}).status, 0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> pixels((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> expected;
    for (LONG y = 154; y < 184; ++y)
        for (LONG x = 204; x < 244; ++x) {
            uint32_t rgb = patternAt(x, y);
            expected.insert(expected.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
        }
    EXPECT_EQ(pixels, expected);
}

TEST_F(SnapshotToolTest, TheViewerHearsNoClicksOrKeysWhileTheToolIsUp)
{
    // The message alone does not decide: WM_NCLBUTTONDOWN is let through with the hit-test codes 2
    // and 17 but not with 1, and code 2 does not let WM_NCMOUSEMOVE or the right button through.
    struct Case {
        UINT message;
        WPARAM wParam;
        bool reaches;
    } cases[] = {
        {WM_LBUTTONDOWN, 0, false},     {WM_KEYDOWN, 'A', false},       {WM_USER + 1, 0, false},
        {WM_NCMOUSEMOVE, 2, false},     {WM_NCLBUTTONDOWN, 2, true},    {0xA4 /* right */, 2, false},
        {WM_NCLBUTTONDOWN, 17, true},   {WM_NCLBUTTONDOWN, 1, false},   {WM_PAINT, 0, true},
    };
    for (const Case& c : cases)
        queueInput(InputStep::post(viewerWindow, c.message, c.wParam, 0));
    // A real click on the viewer, away from the tool's windows, is lost too.
    Platform::queueClick(120, 120);
    call([] { Platform::queueInput(InputStep::pressKey(VK_ESCAPE)); });
    size_t before = sectionNames().size();
    ASSERT_EQ(runTool(), S_OK);
    std::vector<UINT> expected;
    for (const Case& c : cases)
        if (c.reaches)
            expected.push_back(c.message);
    std::vector<UINT> seen;
    for (UINT m : viewerMessages())
        if (m != WM_DESTROY && m != WM_ACTIVATE && m != WM_MOUSEACTIVATE)
            seen.push_back(m);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sectionNames().size(), before);
}

TEST_F(SnapshotToolTest, TypedSizesWarnOrMoveTheFrameAndDoubleClicksToggleTheMonitor)
{
    SnapshotSettings::saveFrame({300, 200, 408, 308}); // inside 100 by 100
    RECT typed{}, full{}, back{};
    std::u16string widthAfterWarning;
    // Control 3 is the width field. Tab takes the focus away and ends each entry, so the focus is
    // set again before the next one. The warning for 0 also needs the typed digit to replace the
    // old 100 and not extend it.
    call([] { SetFocus(GetDlgItem(findTitled(u"Snapshot Tool"), 3)); });
    Platform::queueText(u"0");
    queueInput(InputStep::pressKey(VK_TAB));
    call([&] {
        char16_t text[16] = {};
        GetWindowTextW(GetDlgItem(findTitled(u"Snapshot Tool"), 3), text, 16);
        widthAfterWarning = text;
        SetFocus(GetDlgItem(findTitled(u"Snapshot Tool"), 3));
    });
    Platform::queueText(u"2000");
    queueInput(InputStep::pressKey(VK_TAB));
    call([] { SetFocus(GetDlgItem(findTitled(u"Snapshot Tool"), 3)); });
    Platform::queueText(u"200");
    queueInput(InputStep::pressKey(VK_TAB));
    call([&] {
        typed = rectOf(findTitled(u"Snapshot"));
        RECT bar = rectOf(findTitled(u"Snapshot Tool"));
        Platform::queueInput(InputStep::moveTo(bar.left + 60, bar.top + 25));
        Platform::queueInput(InputStep::doubleClick());
    });
    call([&] {
        full = rectOf(findTitled(u"Snapshot"));
        RECT bar = rectOf(findTitled(u"Snapshot Tool"));
        Platform::queueInput(InputStep::moveTo(bar.left + 60, bar.top + 25));
        Platform::queueInput(InputStep::doubleClick());
    });
    call([&] { back = rectOf(findTitled(u"Snapshot")); });
    ASSERT_EQ(runTool(), S_OK);
    ASSERT_EQ(scripted.messageBoxes().size(), 2u);
    EXPECT_EQ(scripted.messageBoxes()[0].text, u"The width and the height must be greater than zero.");
    EXPECT_EQ(scripted.messageBoxes()[1].text, u"The capture cannot be larger than the screen (1024 x 768 pixels).");
    EXPECT_EQ(scripted.messageBoxes()[1].style, MB_ICONWARNING);
    EXPECT_EQ(widthAfterWarning, u"100");
    // 200 wide about the old inside's centre (354), the frame outside it.
    EXPECT_EQ(typed.left, 254 - 4);
    EXPECT_EQ(typed.right, 454 + 4);
    EXPECT_EQ(typed.top, 200);
    EXPECT_EQ(full.left, 0);
    EXPECT_EQ(full.right, 1024);
    EXPECT_EQ(full.bottom, 768);
    EXPECT_EQ(back.left, typed.left);
    EXPECT_EQ(back.right, typed.right);
}

TEST_F(SnapshotToolTest, AFewColoursWarnAndEndTheTool)
{
    PlatformScreenSettings settings;
    // 8 bits give 256 colours, the number the warning must name. Only the depth differs from the
    // fixture's screen, and the next fixture sets the screen anew.
    settings.bitsPerPixel = 8;
    PlatformSetScreen(settings);
    clickControl(1);
    // This step must stay unrun: the tool has to end on the click before it. It is still queued
    // then, so clearInput below drops it before anything else can run it and report a false
    // failure.
    queueInput(InputStep::call([] { ADD_FAILURE() << "the tool should have ended"; }));
    size_t before = sectionNames().size();
    ASSERT_EQ(runTool(), S_OK);
    Platform::clearInput();
    ASSERT_EQ(scripted.messageBoxes().size(), 1u);
    EXPECT_NE(scripted.messageBoxes()[0].text.find(u" 256 "), std::u16string::npos);
    EXPECT_EQ(sectionNames().size(), before);
}

namespace {

// The host's windows around the presenter, with the grid window beside it.
class MarkupCaptureTest : public SnapshotToolTest {
protected:
    // Frame holds two halves side by side, with the presenter in the left one and the grid in the
    // right. The viewer is given only the presenter, so the capture has to find the grid itself,
    // and the grid's title matters: the case that renames it expects E_FAIL.
    MarkupCaptureTest()
    {
        frame = PlatformCreatePlainWindow(nullptr, u"Frame", 0, 0, 1000, 700);
        HWND pane = PlatformCreatePlainWindow(frame, u"Pane", 0, 0, 500, 700);
        presenter = PlatformCreatePlainWindow(pane, u"Presenter", 0, 0, 500, 700);
        HWND data = PlatformCreatePlainWindow(frame, u"Data", 500, 0, 500, 700);
        grid = PlatformCreatePlainWindow(data, u"Grid Control", 10, 20, 90, 60);
        viewer->presenter().setWindow(presenter);
        // Set before the path is put. It answers S_OK to any path, as this fixture creates no
        // Tower.kvx.
        viewer->setSourcePathHandler([](BSTR) { return S_OK; });
        viewer->put_SourcePath(Platform::ComBSTR(u"/plans/Tower.kvx"));
    }
    ~MarkupCaptureTest() override { DestroyWindow(frame); }

    HWND frame = nullptr;
    HWND presenter = nullptr;
    HWND grid = nullptr;
};

} // namespace

TEST_F(MarkupCaptureTest, TheGridWindowBecomesTheShownMarkupSheet)
{
    VARIANT_BOOL handled = VARIANT_FALSE;
    size_t before = sectionNames().size();
    ASSERT_EQ(capture3DViewToMarkupSheet(viewerDispatch(), &handled), S_OK);
    EXPECT_EQ(handled, VARIANT_TRUE);
    ASSERT_EQ(sectionNames().size(), before + 1);
    // The sheet takes the converter's title, from the image's name and size.
    EXPECT_EQ(sectionTitles().back(), u"Data Pane Markup.tif 90x60x24");
    EXPECT_EQ(viewer->currentSectionName(), sectionNames().back());
    EXPECT_TRUE(std::filesystem::exists(tempFolder() + "/Tower_markup.kvx"));
    EXPECT_TRUE(std::filesystem::exists(tempFolder() + "/Data Pane Markup.tif"));
    // A second capture takes the next free names.
    ASSERT_EQ(capture3DViewToMarkupSheet(viewerDispatch(), &handled), S_OK);
    EXPECT_TRUE(std::filesystem::exists(tempFolder() + "/Tower_markup1.kvx"));
}

TEST_F(MarkupCaptureTest, WhatStopsTheCapture)
{
    // S_OK or a true handled does not mean a sheet was made: without an editor the capture reports
    // both and adds none, and a grid of no height gives S_FALSE, still handled.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        HRESULT result;
        VARIANT_BOOL handled;
    } cases[] = {
        {"a grid of no height", [this] { MoveWindow(grid, 10, 20, 90, 0, FALSE); }, S_FALSE,
         VARIANT_TRUE},
        {"sixteen colours",
         [] {
             PlatformScreenSettings settings;
             settings.bitsPerPixel = 4;
             PlatformSetScreen(settings);
         },
         E_FAIL, VARIANT_FALSE},
        {"no editor", [this] { viewer->setEditor(nullptr); }, S_OK, VARIANT_TRUE},
        {"no grid", [this] { SetWindowTextW(grid, u"Grid"); }, E_FAIL, VARIANT_FALSE},
    };
    size_t before = sectionNames().size();
    for (const Case& c : cases) {
        // All four cases share one fixture, so what arrange changes is put back at the end of each
        // round; without that the first case's flat grid would stay for the later ones.
        c.arrange();
        VARIANT_BOOL handled = VARIANT_FALSE;
        EXPECT_EQ(capture3DViewToMarkupSheet(viewerDispatch(), &handled), c.result) << c.what;
        EXPECT_EQ(handled, c.handled) << c.what;
        EXPECT_EQ(sectionNames().size(), before) << c.what;
        // Each case on its own.
        PlatformSetScreen(PlatformScreenSettings{});
        MoveWindow(grid, 10, 20, 90, 60, FALSE);
        SetWindowTextW(grid, u"Grid Control");
        viewer->setEditor(static_cast<QuillsetEditor*>(editor.get()));
    }
    // One box for four cases: only the 4 bit screen warns, with its 16 colours.
    ASSERT_EQ(scripted.messageBoxes().size(), 1u);
    EXPECT_NE(scripted.messageBoxes()[0].text.find(u" 16 "), std::u16string::npos);
    EXPECT_EQ(capture3DViewToMarkupSheet(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(SnapshotToolTest, TheGroupCommandMarksItsItemAndAToolWithoutToolbarEnds)
{
    // From the group command (1328) the tool also marks its group item.
    queueInput(InputStep::pressKey(VK_ESCAPE));
    ASSERT_EQ(runTool(1328), S_OK);
    const std::vector<std::string>& calls = viewer->record().calls();
    // Calls are searched as text in any position, so the test fixes the arguments but not the
    // order of the two calls.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "AddGroupSetUiItem('SNAPSHOTTOOL', I4 3)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FireEventGroup(-1)"), calls.end());
    // A tool that cannot start its toolbar takes its frame down again.
    Platform::ComPtr<ISSWindow> window = create<ISSWindow>(kSnapshotWindowProgId);
    VARIANT control, none;
    VariantInit(&control);
    VariantInit(&none);
    control.vt = VT_BYREF;
    // The VARIANT carries a bare pointer under VT_BYREF and is not cleared, so no reference is
    // taken or released here. none stays VT_EMPTY, and Init has to fail with it.
    control.byref = viewerDispatch();
    EXPECT_EQ(window->Init(control, none), E_FAIL);
    EXPECT_EQ(FindWindowW(nullptr, u"Snapshot"), nullptr);
    EXPECT_EQ(FindWindowW(nullptr, u"Snapshot Tool"), nullptr);
}
