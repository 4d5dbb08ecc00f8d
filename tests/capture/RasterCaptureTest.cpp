// Screen capture into snapshot files: the encoder's pixel buffer, the
// density from the settings or the display, and whole captures of the
// in-memory screen that tiffinfo and ImageMagick read back.
#include "PlatformTestSupport.h"
#include "SideFileTestSupport.h"

#include "QuillsetEditor/RegistryKey.h"
#include "QuillsetEditor/capture/RasterKVXUtils.h"
#include "QuillsetEditor/capture/SnapshotCapture.h"
#include "QuillsetEditor/capture/SnapshotSettings.h"

#include <fstream>
#include <iterator>

using Platform::toUtf16;
using Platform::toUtf8;
using SideFileTest::runTool;

namespace {

// Captures regions of a painted in-memory screen and compares the files with the pixels they came
// from. The pattern gives neighbouring pixels different colours, so a shifted or swapped region
// shows up; (37, 21) becomes 0x03113A, for instance. The fixture combines a scratch registry,
// which supplies the density settings, with a temporary folder that receives the snapshots. Tests
// that need another colour depth or density set it before they capture, then read the result back
// with outside tools or by calling the capture classes directly.
uint32_t patternAt(LONG x, LONG y)
{
    return uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 13) & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
}

// A scratch registry and temporary folder, and a painted screen.
class Capture : public RegistrySandbox {
protected:
    // TMPDIR is pointed at the sandbox folder, so snapshots land where the tests can list them.
    // The base class is constructed before the members, which is why dir() can already be used
    // here; the override is a member so that it lasts as long as the fixture.
    Capture() : _temp("TMPDIR", dir().path().c_str()) { paint(PlatformScreenSettings{}); }

    static void paint(const PlatformScreenSettings& settings)
    {
        // The screen is set before it is painted, and the loops start at its left and top, so an
        // origin other than zero is covered as well.
        PlatformSetScreen(settings);
        for (LONG y = settings.top; y < settings.top + settings.height; ++y)
            for (LONG x = settings.left; x < settings.left + settings.width; ++x)
                PlatformSetScreenPixel(x, y, patternAt(x, y));
    }

    // Writes the three density values where getConfiguredDensity looks for them. A failed ASSERT
    // leaves only this helper, not the test that called it.
    static void setDensity(DWORD x, DWORD y, const char16_t* units)
    {
        RegistryKey preferences, tool;
        ASSERT_EQ(openPreferencesKey(preferences, u"Folivant"), ERROR_SUCCESS);
        ASSERT_EQ(tool.Create(preferences, u"SnapshotTool"), ERROR_SUCCESS);
        ASSERT_EQ(tool.SetDWORDValue(u"PixelDensityX", x), ERROR_SUCCESS);
        ASSERT_EQ(tool.SetDWORDValue(u"PixelDensityY", y), ERROR_SUCCESS);
        // The size of a REG_SZ value is given in bytes and includes the terminating null: "cm"
        // takes (2 + 1) * 2 = 6.
        ASSERT_EQ(RegSetValueExW(tool, u"PixelDensityUnits", 0, REG_SZ, reinterpret_cast<const BYTE*>(units),
                                 DWORD((std::char_traits<char16_t>::length(units) + 1) * 2)),
                  ERROR_SUCCESS);
    }

    static SnapshotGeometry::Selection selectionAt(LONG x, LONG y, LONG w, LONG h)
    {
        SnapshotGeometry::Selection selection;
        // The frame's border is 4 pixels wide and lies outside the captured area. For (37, 21) and
        // 101 by 33 the frame is {33, 17, 142, 58}.
        selection.frame = {x - 4, y - 4, x + w + 4, y + h + 4};
        return selection;
    }

    // The image's pixels as ImageMagick reads them, three bytes a pixel.
    std::vector<uint8_t> magickPixels(const std::string& image)
    {
        std::string raw = dir().file("pixels.rgb");
        // Raw RGB output has no header, so the file can be compared byte for byte with
        // screenPixels.
        ToolRunExpect(runTool({"convert", image, "-depth", "8", "rgb:" + raw}));
        std::ifstream in(raw, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    static void ToolRunExpect(const SideFileTest::ToolRun& run) { EXPECT_EQ(run.status, 0) << run.output; }

    static std::vector<uint8_t> screenPixels(LONG x, LONG y, LONG w, LONG h, int bits = 32)
    {
        std::vector<uint8_t> pixels;
        for (LONG row = y; row < y + h; ++row)
            for (LONG col = x; col < x + w; ++col) {
                uint32_t rgb = PlatformGetScreenPixel(col, row);
                // A 16-bit capture keeps five bits a channel, so the expected value loses its low
                // three: 0xFF becomes 0xF8.
                uint8_t mask = bits == 16 ? 0xF8 : 0xFF;
                pixels.insert(pixels.end(), {uint8_t((rgb >> 16) & mask), uint8_t((rgb >> 8) & mask),
                                             uint8_t(rgb & mask)});
            }
        return pixels;
    }

    std::string capture(const SnapshotGeometry::Selection& selection)
    {
        std::u16string path, name;
        // ASSERT cannot be used in a function that returns a value, so a failure is recorded here
        // and the test goes on with whatever path it got.
        EXPECT_EQ(SnapshotCapture::captureToFile(selection, path, name), S_OK);
        return toUtf8(path);
    }

private:
    ScopedEnv _temp;
};

} // namespace

TEST(PixelBuffer, FiveFiveFivePixelsAreWidened)
{
    // Little-endian words: 0x7FFF has all fifteen colour bits set, 0x7C00 only the top five. A
    // full channel widens to 31 * 8 = 248, not 255, and the fourth byte is filled with 255.
    uint8_t bits[4] = {0xFF, 0x7F, 0x00, 0x7C}; // white, then pure red
    BITMAP bitmap{0, 2, 1, 4, 1, 16, bits};
    std::vector<uint8_t> buffer;
    size_t rowBytes = 0;
    ASSERT_TRUE(RasterKVXUtils::toPixelBuffer(bitmap, buffer, rowBytes));
    EXPECT_EQ(rowBytes, 8u);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{248, 248, 248, 255, 248, 0, 0, 255}));
}

TEST(PixelBuffer, OddWidthsArePaddedAndRowsTurnedTopFirst)
{
    // Width 101, two rows bottom-up with a 4-byte padded stride of 304.
    std::vector<uint8_t> bits(304 * 2, 0);
    for (int col = 0; col < 101; ++col) {
        bits[size_t(col) * 3] = 1;       // bottom row
        bits[304 + size_t(col) * 3] = 2; // top row
    }
    BITMAP bitmap{0, 101, 2, 304, 1, 24, bits.data()};
    std::vector<uint8_t> buffer;
    size_t rowBytes = 0;
    ASSERT_TRUE(RasterKVXUtils::toPixelBuffer(bitmap, buffer, rowBytes));
    // 101 pixels of 4 bytes take 404; one more pixel of padding brings the row to 408.
    EXPECT_EQ(rowBytes, 408u);
    // The row stored last comes out first: 2 marks the top row, and the 1 of the bottom row
    // follows at offset 408.
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[408], 1);
    for (size_t i = 404; i < 408; ++i)
        EXPECT_EQ(buffer[i], 255);
    EXPECT_EQ(buffer[403], 255);
    // Eight bits a pixel would need a palette, and the conversion refuses such a bitmap.
    BITMAP eight{0, 4, 1, 4, 1, 8, bits.data()};
    EXPECT_FALSE(RasterKVXUtils::toPixelBuffer(eight, buffer, rowBytes));
}

TEST(DensityUnits, NamesMatchWithoutRegardToCase)
{
    // 2 stands for inches, 1 for centimetres and -1 for a name that is not known. The whole name
    // has to match, so the trailing space in "Inch " is enough to refuse it.
    EXPECT_EQ(SnapshotSettings::densityUnitFromName(u"dots/in"), 2);
    EXPECT_EQ(SnapshotSettings::densityUnitFromName(u"PIXELS / CM"), 1);
    EXPECT_EQ(SnapshotSettings::densityUnitFromName(u"Dots Per Inch"), 2);
    EXPECT_EQ(SnapshotSettings::densityUnitFromName(u"PixelsPerMeter"), -1);
    EXPECT_EQ(SnapshotSettings::densityUnitFromName(u"Inch "), -1);
    EXPECT_EQ(SnapshotSettings::densityUnitFromName(u""), -1);
}

TEST_F(Capture, FrameIsKeptInTheRegistry)
{
    RECT frame{1, 2, 3, 4};
    // Nothing is stored yet, so loading fails and must leave the caller's rectangle as it was.
    EXPECT_NE(SnapshotSettings::loadFrame(frame), ERROR_SUCCESS);
    EXPECT_EQ(frame.right, 3);
    // The negative left side checks that the sign survives storage; a screen to the left of the
    // primary one has such coordinates.
    ASSERT_EQ(SnapshotSettings::saveFrame({-20, 30, 400, 500}), ERROR_SUCCESS);
    ASSERT_EQ(SnapshotSettings::loadFrame(frame), ERROR_SUCCESS);
    EXPECT_EQ(frame.left, -20);
    EXPECT_EQ(frame.top, 30);
    EXPECT_EQ(frame.right, 400);
    EXPECT_EQ(frame.bottom, 500);
}

TEST_F(Capture, DisplayDensityFallsBackToSettingsSizeAndSeventyTwo)
{
    // The sources are tried in turn, a zero passing on to the next: the device's logical density,
    // the one from the settings, then pixels divided by millimetres, and finally 72. The division
    // is done in whole numbers, so 1024 / 270 counts as 3 and not 3.79. The last case has no size
    // either, so there is nothing to divide by.
    struct Case {
        int logical, settings, widthMm, heightMm, x, y;
    } cases[] = {
        {96, 0, 270, 203, 96, 96},
        {0, 120, 270, 203, 120, 120},
        // 1024 / 270 = 3 pixels a millimetre, 768 / 203 = 3: trunc(76.2).
        {0, 0, 270, 203, 76, 76},
        {0, 0, 0, 0, 72, 72},
    };
    for (const Case& c : cases) {
        PlatformScreenSettings settings;
        settings.logicalPixels = c.logical;
        settings.settingsLogicalPixels = c.settings;
        settings.widthMillimetres = c.widthMm;
        settings.heightMillimetres = c.heightMm;
        PlatformSetScreen(settings);
        int x = 0, y = 0;
        RasterKVXUtils utils;
        ASSERT_EQ(utils.getDisplayDensity(&x, GetDC(nullptr), &y), S_OK);
        EXPECT_EQ(x, c.x) << c.logical << " " << c.widthMm;
        EXPECT_EQ(y, c.y) << c.logical << " " << c.widthMm;
    }
}

TEST_F(Capture, ConfiguredDensity)
{
    RasterKVXUtils utils;
    // The nines show whether the outputs are written: x must be 0 after the failed call.
    DWORD x = 9, y = 9;
    int unit = 9;
    EXPECT_NE(utils.getConfiguredDensity(&x, &y, &unit), ERROR_SUCCESS);
    EXPECT_EQ(x, 0u);
    setDensity(300, 200, u"DOTS/IN");
    ASSERT_EQ(utils.getConfiguredDensity(&x, &y, &unit), ERROR_SUCCESS);
    EXPECT_EQ(x, 300u);
    EXPECT_EQ(y, 200u);
    EXPECT_EQ(unit, 2);
    setDensity(40, 40, u"PixelsPerMeter");
    // An unknown unit is reported only through the result. The numbers are filled in all the same,
    // so a caller must check the result before using them.
    EXPECT_EQ(utils.getConfiguredDensity(&x, &y, &unit), ERROR_INVALID_DATA);
    EXPECT_EQ(x, 40u);
}

TEST_F(Capture, SnapshotPixelsEqualTheScreenRegion)
{
    SIDEFILE_REQUIRE_TOOL("tiffinfo");
    SIDEFILE_REQUIRE_TOOL("convert");
    std::string path = capture(selectionAt(37, 21, 101, 33));
    // Compares the folder only. The file's own name is taken over from path, because its number
    // depends on the counter.
    EXPECT_EQ(path, dir().file("Snapshot 1.tif").substr(0, path.rfind('/') + 1) +
                        path.substr(path.rfind('/') + 1));
    SideFileTest::ToolRun info = runTool({"tiffinfo", path});
    EXPECT_NE(info.output.find("Image Width: 101 Image Length: 33"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Compression Scheme: LZW"), std::string::npos) << info.output;
    // No density is configured in this test, so the display's 96 is used.
    EXPECT_NE(info.output.find("Resolution: 96, 96 pixels/inch"), std::string::npos) << info.output;
    // LZW loses nothing, so the pixels must match exactly.
    EXPECT_EQ(magickPixels(path), screenPixels(37, 21, 101, 33));
    // No staging folder is left beside the snapshot.
    size_t entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir().path()))
        entries += entry.path().filename().string().rfind(".capture", 0) == 0;
    EXPECT_EQ(entries, 0u);
}

TEST_F(Capture, SixteenBitScreensAndConfiguredDensity)
{
    SIDEFILE_REQUIRE_TOOL("tiffinfo");
    SIDEFILE_REQUIRE_TOOL("convert");
    PlatformScreenSettings settings;
    settings.bitsPerPixel = 16;
    paint(settings);
    // Overrides the display's density, which gave 96 in the test before.
    setDensity(300, 300, u"dots/in");
    std::string path = capture(selectionAt(5, 6, 20, 9));
    SideFileTest::ToolRun info = runTool({"tiffinfo", path});
    EXPECT_NE(info.output.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info.output;
    EXPECT_EQ(magickPixels(path), screenPixels(5, 6, 20, 9, 16));
}

TEST_F(Capture, DensityRules)
{
    SIDEFILE_REQUIRE_TOOL("tiffinfo");
    // A y value below 2 falls back to the display.
    setDensity(300, 1, u"Inch");
    std::string path = capture(selectionAt(0, 0, 10, 10));
    EXPECT_NE(runTool({"tiffinfo", path}).output.find("Resolution: 96, 96 pixels/inch"), std::string::npos);
    // Different values for x and y show that they are not swapped or merged, and the unit is
    // stored as given instead of being converted to inches.
    setDensity(50, 40, u"cm");
    path = capture(selectionAt(0, 0, 10, 10));
    EXPECT_NE(runTool({"tiffinfo", path}).output.find("Resolution: 50, 40 pixels/cm"), std::string::npos)
        << runTool({"tiffinfo", path}).output;
    // An unknown unit fails the capture and leaves no file.
    setDensity(300, 300, u"PixelsPerMeter");
    std::u16string failed, name;
    EXPECT_EQ(SnapshotCapture::captureToFile(selectionAt(0, 0, 10, 10), failed, name), E_FAIL);
    EXPECT_TRUE(failed.empty());
    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir().path()))
        files += entry.path().extension() == ".tif";
    // The two files come from the captures that succeeded, so the refused one left nothing behind
    // under its reserved name.
    EXPECT_EQ(files, 2u);
}

TEST_F(Capture, FormatsAndRefusals)
{
    RasterKVXUtils utils;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // The size comes before the origin: 12 by 7 pixels starting at (3, 4).
    HBITMAP copy = utils.captureScreenRect(memory, 12, 7, screen, 3, 4);
    ASSERT_NE(copy, nullptr);
    struct Case {
        const char16_t* format;
        const char* file;
        HRESULT result;
    } cases[] = {{u"PNG", "a.png", S_OK}, {u"JPEG", "a.jpg", S_OK}, {u"BMP", "a.bmp", E_FAIL}};
    for (const Case& c : cases) {
        // A fresh section for each format keeps one encoding from affecting the next.
        HBITMAP section = utils.createDIBSection(copy, nullptr, BI_RGB);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(utils.encodeBitmapToFile(section, c.format, toUtf16(dir().file(c.file)), screen), c.result)
            << c.file;
        // The file must exist exactly when the call succeeded, so a refused format may not leave
        // an empty one.
        EXPECT_EQ(std::filesystem::exists(dir().file(c.file)), c.result == S_OK) << c.file;
        DeleteObject(section);
    }
    // Only this comparison depends on the tool; the rest of the test runs without it. JPEG is left
    // out because it is lossy.
    if (!SideFileTest::findTool("convert").empty()) {
        EXPECT_EQ(magickPixels(dir().file("a.png")), screenPixels(3, 4, 12, 7));
    }
    // A TIFF never goes over an existing file, and a failure leaves it be.
    std::ofstream(dir().file("taken.tif")) << "kept";
    HBITMAP section = utils.createDIBSection(copy, nullptr, BI_RGB);
    EXPECT_EQ(utils.encodeBitmapToFile(section, u"TIFF", toUtf16(dir().file("taken.tif")), screen), E_FAIL);
    // Still the four bytes of "kept".
    EXPECT_EQ(std::filesystem::file_size(dir().file("taken.tif")), 4u);
    // A missing bitmap and an empty file name give the same error, before any format matters.
    EXPECT_EQ(utils.encodeBitmapToFile(nullptr, u"PNG", u"x", screen), E_POINTER);
    EXPECT_EQ(utils.encodeBitmapToFile(section, u"PNG", u"", screen), E_POINTER);
    EXPECT_EQ(utils.createDIBSection(copy, nullptr, BI_BITFIELDS), nullptr);
    DeleteObject(section);
    DeleteObject(copy);
    DeleteDC(memory);
}

TEST_F(Capture, SnapshotNumbersSkipTakenNamesAndContinue)
{
    std::u16string first, name;
    ASSERT_EQ(SnapshotCapture::reserveSnapshotFile(toUtf16(dir().path().string()), first, name), S_OK);
    std::string stem = toUtf8(name);
    // "Snapshot " is nine characters long, so the number starts at index 9. Reading it back keeps
    // the test independent of where the counter stands.
    int number = std::stoi(stem.substr(9));
    // The next two numbers are taken: the reservation skips them.
    std::ofstream(dir().file("Snapshot " + std::to_string(number + 1) + ".tif")) << "x";
    std::ofstream(dir().file("Snapshot " + std::to_string(number + 2) + ".tif")) << "x";
    std::u16string second;
    ASSERT_EQ(SnapshotCapture::reserveSnapshotFile(toUtf16(dir().path().string()), second, name), S_OK);
    // The first number is used and the next two are taken, which leaves number + 3.
    EXPECT_EQ(toUtf8(name), "Snapshot " + std::to_string(number + 3));
    EXPECT_EQ(toUtf8(second), dir().file("Snapshot " + std::to_string(number + 3) + ".tif"));
    // The counter goes on even when the files are gone.
    std::filesystem::remove(toUtf8(first));
    // Removing the first file frees its number, yet the counter does not go back to it.
    ASSERT_EQ(SnapshotCapture::reserveSnapshotFile(toUtf16(dir().path().string()), second, name), S_OK);
    EXPECT_EQ(toUtf8(name), "Snapshot " + std::to_string(number + 4));
}

TEST_F(Capture, ColourDepthWarnings)
{
    // S_FALSE asks for a warning and carries the number of colours, 2 to the power of the depth: 8
    // bits give 256, 4 bits give 16. From 16 bits on there is no warning and the count is 0, as it
    // is for a depth that cannot be read.
    struct Case {
        int bits;
        HRESULT result;
        LONG colours;
    } cases[] = {{32, S_OK, 0}, {16, S_OK, 0}, {8, S_FALSE, 256}, {4, S_FALSE, 16}, {0, E_FAIL, 0}};
    for (const Case& c : cases) {
        PlatformScreenSettings settings;
        settings.bitsPerPixel = c.bits;
        PlatformSetScreen(settings);
        // Starts at -1 so that a count left unwritten would show, even in the failing case.
        LONG colours = -1;
        EXPECT_EQ(SnapshotCapture::checkColourDepth(colours), c.result) << c.bits;
        EXPECT_EQ(colours, c.colours) << c.bits;
    }
}
