// Tab files: control points read from MapInfo's text, the fit of origin
// and pixel size, and GDAL's reading of the same file.
#include "SideFileTestSupport.h"

#include "pixlore/codecs/correlation/FormatCodecTabCorrelation.h"

using namespace Pixlore;
using PixloreTest::ScratchFolder;
using PixloreTest::writeFile;
using SideFileTest::imageSpecifier;

namespace {

// As MapInfo writes it for a 100 x 50 image placed from (1000, 4900) to
// (1200, 5000), one control point at each corner.
std::string mapInfoTab(const std::string& image)
{
    // Each point gives the map position first, then the pixel column and row. Rows count
    // downwards, so row 50 lies at the lower map edge, 4900. The corners are 200 units apart over
    // 100 columns and 100 units over 50 rows, hence 2 units a pixel both ways.
    return "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\n"
           "Definition Table\r\n  File \"" + image + "\"\r\n  Type \"RASTER\"\r\n"
           "  (1000,5000) (0,0) Label \"Pt 1\",\r\n"
           "  (1200,5000) (100,0) Label \"Pt 2\",\r\n"
           "  (1200,4900) (100,50) Label \"Pt 3\",\r\n"
           "  (1000,4900) (0,50) Label \"Pt 4\"\r\n"
           "  CoordSys NonEarth Units \"m\"\r\n  Units \"m\"\r\n";
}

// The origin is the lower-left corner and both pixel sizes are positive. They mean something only
// when valid is true, because loadTab ignores what the getters return.
struct Placement {
    bool valid;
    Point3d origin;
    Vector2d pixelSize;
};

// The text is written first, since the correlation looks for plan.tab when it is constructed;
// plan.jpg itself need not exist. The size has to be set before load because the lower-left origin
// depends on the number of rows. Height comes before width, as in setImageSize.
Placement loadTab(const std::string& folder, const std::string& text, int32_t height = 50, int32_t width = 100)
{
    writeFile(folder + "/plan.tab", text);
    FormatCodecTabCorrelation tab(nullptr, imageSpecifier(folder + "/plan.jpg"), nullptr);
    tab.setImageSize(height, width);
    tab.load();
    Placement placement{tab.isValid(), {}, {}};
    tab.getOrigin(placement.origin);
    tab.getPixelSize(placement.pixelSize);
    return placement;
}

} // namespace

TEST(TabFile, AMapInfoTabIsReadAsGdalReadsIt)
{
    ScratchFolder folder;
    Placement placement = loadTab(folder.path(), mapInfoTab("plan.jpg"));
    ASSERT_TRUE(placement.valid);
    EXPECT_DOUBLE_EQ(placement.origin.x, 1000);
    EXPECT_DOUBLE_EQ(placement.origin.y, 4900);
    EXPECT_DOUBLE_EQ(placement.pixelSize.x, 2);
    EXPECT_DOUBLE_EQ(placement.pixelSize.y, 2);

    // Skipping leaves the test at this point, so our own reading is checked above even where GDAL
    // is not installed.
    SIDEFILE_REQUIRE_TOOL("gdalinfo");
    ASSERT_TRUE(SideFileTest::makeImage(folder.file("plan.jpg")));
    std::vector<double> transform = SideFileTest::gdalGeoTransform(folder.file("plan.jpg"));
    ASSERT_EQ(transform.size(), 6u);
    // GDAL's upper-left corner and pixel size give the same corners as ours.
    EXPECT_DOUBLE_EQ(transform[0], placement.origin.x);
    // The row step is negative: 5000 + 50 * -2 = 4900.
    EXPECT_DOUBLE_EQ(transform[3] + 50 * transform[5], placement.origin.y);
    EXPECT_DOUBLE_EQ(transform[1], placement.pixelSize.x);
    EXPECT_DOUBLE_EQ(-transform[5], placement.pixelSize.y);
}

TEST(TabFile, PointsAwayFromTheEdgesGiveTheSamePlacement)
{
    ScratchFolder folder;
    // The second point is written without spaces, which must parse as well. From column 10 to 50
    // the map moves 80 units, 2 a pixel, so column 0 lies at 1020 - 20 = 1000. Row 0 lies at 4980
    // + 20 = 5000, and 50 rows below it is 4900.
    Placement placement = loadTab(folder.path(), "(1020, 4980) (10, 10)\n(1100,4940)(50,30)\n");
    ASSERT_TRUE(placement.valid);
    EXPECT_DOUBLE_EQ(placement.origin.x, 1000);
    EXPECT_DOUBLE_EQ(placement.origin.y, 4900);
    EXPECT_DOUBLE_EQ(placement.pixelSize.x, 2);
}

TEST(TabFile, OnlyTheFirstHundredPointsCount)
{
    ScratchFolder folder;
    std::string text;
    // A hundred points in row 0 fill the limit and span the columns, but not the rows.
    for (int point = 0; point < 100; ++point)
        text += "(" + std::to_string(1000 + 2 * point) + ", 5000) (" + std::to_string(point) + ", 0)\n";
    text += "(1000, 4900) (0, 50)\n";
    // The 101st point alone spans the rows: without it there is no placement.
    EXPECT_FALSE(loadTab(folder.path(), text).valid);
    // Put in front, the row-50 point is among the first hundred. The points of columns 0 to 98
    // fill the rest, and the rows now give 100 / 50 = 2.
    text.insert(0, "(1000, 4900) (0, 50)\n");
    Placement placement = loadTab(folder.path(), text);
    EXPECT_TRUE(placement.valid);
    EXPECT_DOUBLE_EQ(placement.pixelSize.y, 2);
}

TEST(TabFile, APlacementNeedsPointsThatSpanBothAxes)
{
    struct Case {
        const char* name;
        std::string text;
        // A fit needs two different columns and two different rows, otherwise one axis has no
        // distance to divide by. The diagonal pair is the smallest set that has both. Where a
        // fractional position takes one point of the pair away, the single point left is not
        // enough.
        bool valid;
    } cases[] = {
        {"no points", "!table\nDefinition Table\n", false},
        {"one point", "(1000, 5000) (0, 0)\n", false},
        {"one point twice", "(1000, 5000) (0, 0)\n(1000, 5000) (0, 0)\n", false},
        {"points along one row", "(1000, 5000) (0, 0)\n(1200, 5000) (100, 0)\n", false},
        {"points along one column", "(1000, 5000) (0, 0)\n(1000, 4900) (0, 50)\n", false},
        {"a diagonal pair", "(1000, 5000) (0, 0)\n(1200, 4900) (100, 50)\n", true},
        {"fractional pixel positions are not control points", "(1000, 5000) (0.5, 0)\n(1200, 4900) (100, 50)\n",
         false},
        {"type lines are skipped", "TYPE (1000, 5000) (0, 0)\n(1000, 5000) (0, 0)\n(1200, 4900) (100, 50)\n", true},
        {"comment lines are skipped", "!(0, 0) (0, 0)\n(1000, 5000) (0, 0)\n(1200, 4900) (100, 50)\n", true},
        {"pixel positions beyond 64 bits", "(1000, 5000) (0, 0)\n(1200, 4900) (99999999999999999999, 50)\n", false},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        EXPECT_EQ(loadTab(folder.path(), c.text).valid, c.valid) << c.name;
    }
}

TEST(TabFile, FilesOfAMegabyteOrMoreAreNotRead)
{
    // The limit is 1024 * 1024 = 1048576 bytes: one byte less is still read, the exact size is
    // not.
    for (size_t size : {size_t(1048575), size_t(1048576)}) {
        ScratchFolder folder;
        std::string text = mapInfoTab("plan.jpg");
        // Padding with spaces leaves the control points as they are, so the length alone decides.
        text.resize(size, ' ');
        EXPECT_EQ(loadTab(folder.path(), text).valid, size == 1048575) << size;
    }
}

TEST(TabFile, TabFilesAreNeverWritten)
{
    ScratchFolder folder;
    writeFile(folder.file("plan.tab"), "kept");
    FormatCodecTabCorrelation tab(nullptr, imageSpecifier(folder.file("plan.jpg")), nullptr);
    tab.setOrigin(Point3d{1, 2, 3});
    EXPECT_TRUE(tab.isValid()) << "the file is there";
    // Saving returns quietly instead of raising, and the file keeps its content.
    tab.save();
    EXPECT_EQ(PixloreTest::readFile(folder.file("plan.tab")), "kept");
    // Setting values does not mark a tab correlation valid.
    FormatCodecTabCorrelation none(nullptr, imageSpecifier(folder.file("none.jpg")), nullptr);
    none.setOrigin(Point3d{1, 2, 3});
    // This differs from the resource correlation, where setting an origin is enough to make the
    // values count. A tab correlation is valid only through a file.
    EXPECT_FALSE(none.isValid());
}
