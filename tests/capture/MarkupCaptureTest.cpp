// The markup-tools capture: finding the grid window among the presenter's
// relatives, the package's name, and the capture of its rectangle.
#include "PlatformTestSupport.h"

#include "QuillsetEditor/capture/MarkupCapture.h"
#include "QuillsetEditor/capture/RasterKVXUtils.h"
#include "platform/win/Screen.h"

#include <filesystem>
#include <fstream>

// Checks the steps of a markup capture one by one: the search for the grid window, the naming of
// the package and the writing of a screen rectangle into it. The window test builds a small tree
// in which the grid hangs under a sibling of the presenter's parent, so the search has to climb to
// the grandparent before it goes down again.
TEST(MarkupCapture, GridControlIsFoundAmongThePresentersRelatives)
{
    HWND frame = PlatformCreatePlainWindow(nullptr, u"Viewer", 10, 10, 800, 600);
    HWND pane = PlatformCreatePlainWindow(frame, u"Pane", 0, 0, 400, 600);
    HWND presenter = PlatformCreatePlainWindow(pane, u"Presenter", 0, 0, 400, 600);
    HWND data = PlatformCreatePlainWindow(frame, u"Data", 400, 0, 400, 600);
    // A decoy whose name differs only in case; it comes first, so a search that ignored case would
    // return it.
    PlatformCreatePlainWindow(data, u"grid control", 0, 0, 10, 10);
    HWND grid = PlatformCreatePlainWindow(data, u"Grid Control", 5, 20, 300, 200);
    // A second exact match, which shows that the earlier one wins.
    PlatformCreatePlainWindow(data, u"Grid Control", 0, 300, 10, 10);
    EXPECT_EQ(MarkupCapture::findGridControl(presenter), grid);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(grid, &rect));
    // Child positions count from the parent: 10 + 400 + 5 = 415 across, 10 + 0 + 20 = 30 down, and
    // 415 + 300 = 715 for the right side.
    EXPECT_EQ(rect.left, 415);
    EXPECT_EQ(rect.top, 30);
    EXPECT_EQ(rect.right, 715);
    // Without a grandparent, or once the grid is gone, nothing is found.
    EXPECT_EQ(MarkupCapture::findGridControl(pane), nullptr);
    // Destroying a window destroys its children too, so the grid goes with it.
    ASSERT_TRUE(DestroyWindow(data));
    EXPECT_FALSE(IsWindow(grid));
    EXPECT_EQ(MarkupCapture::findGridControl(presenter), nullptr);
    EXPECT_TRUE(DestroyWindow(frame));
    EXPECT_FALSE(IsWindow(presenter));
}

TEST(MarkupCapture, PackageStemComesFromTheDocumentsName)
{
    EXPECT_EQ(MarkupCapture::packageStem(u"/any/folder/Tower.kvx"), u"Tower_markup");
    // Both kinds of slash end the folder part, and only the last extension is dropped.
    EXPECT_EQ(MarkupCapture::packageStem(u"C:\\plans\\Tower.v2.kvx"), u"Tower.v2_markup");
    EXPECT_EQ(MarkupCapture::packageStem(u"Tower"), u"Tower_markup");
}

TEST(MarkupCapture, CaptureRectToPackageChecksItsArgumentsAndWritesThePackage)
{
    TempDir dir;
    PlatformSetScreen(PlatformScreenSettings{});
    RasterKVXUtils utils;
    std::u16string image = Platform::toUtf16(dir.file("Data Pane Markup.tif"));
    std::u16string package = Platform::toUtf16(dir.file("Tower_markup.kvx"));
    RECT rect{10, 10, 50, 40};
    // Each of the three calls leaves one text empty: the title, the package or the image.
    EXPECT_EQ(utils.captureRectToPackage(u"", u"TIFF", rect, package, image), E_INVALIDARG);
    EXPECT_EQ(utils.captureRectToPackage(u"3D Markup", u"TIFF", rect, u"", image), E_INVALIDARG);
    EXPECT_EQ(utils.captureRectToPackage(u"3D Markup", u"TIFF", rect, package, u""), E_INVALIDARG);
    ASSERT_EQ(utils.captureRectToPackage(u"3D Markup", u"TIFF", rect, package, image), S_OK);
    std::ifstream made(dir.file("Tower_markup.kvx"), std::ios::binary);
    char header[12] = {};
    made.read(header, 12);
    // The length is passed because the 12 bytes read fill the array and leave no terminating null.
    EXPECT_EQ(std::string(header, 12), "(KVX V06.20)");
    // An image the converter cannot read is a failure, never a package.
    std::u16string bad = Platform::toUtf16(dir.file("bad.kvx"));
    EXPECT_EQ(utils.captureRectToPackage(u"3D Markup", u"BMP", rect, bad, Platform::toUtf16(dir.file("b.bmp"))),
              E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.kvx")));
}
