// GeoTIFF georeference: corners, rotation, pixel size and units read through
// libgeotiff, checked against listgeo and gdalinfo, and written back.
#include "GeoTiffTestSupport.h"

#include "pixlore/codecs/tiff/EpsgUnitTables.h"
#include "pixlore/codecs/tiff/GeoTiffCorrelation.h"
#include "pixlore/codecs/tiff/GeoTiffUnits.h"

#include <proj.h>

#include <cmath>
#include <vector>

using namespace Pixlore;
using GeoTiffTest::listgeoCorners;
using GeoTiffTest::makeGeoTiff;
using GeoTiffTest::openTiff;
using PixloreTest::ScratchFolder;

namespace {

using GeoTiffTest::kScaleAndTiePoint;
using GeoTiffTest::kUtm17;

// Returns a correlation filled from the file, or null if it can't be opened. The TIFF is closed
// again when this function ends, so callers can use only what the correlation has already taken
// from it. The flag starts at 0, which lets isValid() tell a file with a usable georeference from
// one without.
std::unique_ptr<GeoTiffCorrelation> readCorrelation(const std::string& path)
{
    GeoTiffTest::TiffHandle tiff = openTiff(path);
    EXPECT_TRUE(tiff) << path;
    // EXPECT_TRUE records the failure but doesn't stop, and ASSERT_TRUE can't be used in a
    // function that returns a value. The null result is what lets the calling test stop.
    if (!tiff)
        return nullptr;
    return std::make_unique<GeoTiffCorrelation>(tiff.get(), uint8_t(0));
}

// The order upper-left, upper-right, lower-left, lower-right must match gdalCorners and
// listgeoCorners, because expectCorners pairs the arrays by index.
std::array<Point2d, 4> cornersOf(const GeoTiffCorrelation& correlation)
{
    std::array<Point2d, 4> corners;
    correlation.getUpperLeftCorner(corners[0]);
    correlation.getUpperRightCorner(corners[1]);
    correlation.getLowerLeftCorner(corners[2]);
    correlation.getLowerRightCorner(corners[3]);
    return corners;
}

// Compares x and y separately and goes on after a mismatch, so one run shows which corners are
// off. The tolerance is absolute, in model units: the tests pass 1e-3 against listgeo and 1e-6
// against gdalinfo.
void expectCorners(const std::array<Point2d, 4>& ours, const std::array<Point2d, 4>& theirs, double tolerance,
                   const std::string& what)
{
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_NEAR(ours[corner].x, theirs[corner].x, tolerance) << what << " corner " << corner;
        EXPECT_NEAR(ours[corner].y, theirs[corner].y, tolerance) << what << " corner " << corner;
    }
}

// gdalinfo's corners in our order.
std::array<Point2d, 4> gdalCorners(const std::string& path)
{
    SideFileTest::ToolRun run = SideFileTest::runTool({"gdalinfo", "-json", path});
    std::array<Point2d, 4> corners;
    const char* keys[4] = {"upperLeft", "upperRight", "lowerLeft", "lowerRight"};
    for (int corner = 0; corner < 4; ++corner) {
        std::vector<double> xy = SideFileTest::jsonNumbers(run.output, keys[corner]);
        EXPECT_EQ(xy.size(), 2u) << run.output;
        // The size check above only records a failure, so this guard keeps a missing or short pair
        // from being indexed.
        if (xy.size() == 2)
            corners[corner] = Point2d(xy[0], xy[1]);
    }
    return corners;
}

// A grey image written through libtiff with the correlation's georeference.
template <class Fill>
void writeGeoTiff(const std::string& path, uint32_t width, uint32_t height, Fill fill)
{
    // The handle closes the file when the function ends, which is when libtiff finishes the
    // directory, so callers can read the file as soon as this returns. A failed ASSERT leaves only
    // this helper, not the test that called it.
    GeoTiffTest::TiffHandle tiff = openTiff(path, "w");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, height);
    // Starting with flag 1 marks the correlation as valid although the new file has no
    // georeference to read. The fill callback then supplies the values.
    GeoTiffCorrelation correlation(tiff.get(), uint8_t(1));
    fill(correlation);
    // The georeference goes in before the first scanline, because libtiff refuses to change many
    // tags once image data is being written.
    correlation.writeGeoTiff(tiff.get());
    std::vector<uint8_t> row(width, 0x80);
    for (uint32_t y = 0; y < height; ++y)
        ASSERT_EQ(TIFFWriteScanline(tiff.get(), row.data(), y, 0), 1);
}

} // namespace

// With 2-unit pixels and the tie point (0, 0) -> (1000, 5000), the 50 rows reach down to 5000 - 50
// * 2 = 4900. The origin is therefore the lower-left corner (1000, 4900), not the tie point
// itself. These values are small whole numbers that a double holds exactly, so plain equality is
// enough.
TEST(GeoTiff, ScaleAndTiePointPlaceTheLowerLeftCorner)
{
    SIDEFILE_REQUIRE_TOOL("geotifcp");
    ScratchFolder folder;
    ASSERT_TRUE(makeGeoTiff(folder, "utm.tif", 100, 50, kScaleAndTiePoint, kUtm17));
    auto correlation = readCorrelation(folder.file("utm.tif"));
    ASSERT_TRUE(correlation && correlation->isValid() && correlation->hasGeoreference());
    Point3d origin;
    correlation->getOrigin(origin);
    EXPECT_EQ(origin.x, 1000);
    EXPECT_EQ(origin.y, 4900);
    Vector2d pixelSize;
    correlation->getPixelSize(pixelSize);
    EXPECT_EQ(pixelSize.x, 2);
    EXPECT_EQ(pixelSize.y, 2);
    // Starts at a value that isn't expected, so a getter that leaves its argument alone can't
    // pass. The code and units below are primed in the same way.
    double rotation = -1;
    correlation->getRotation(rotation);
    EXPECT_EQ(rotation, 0);
    std::array<Point2d, 4> corners = cornersOf(*correlation);
    EXPECT_EQ(corners[0].x, 1000);
    EXPECT_EQ(corners[0].y, 5000);
    EXPECT_EQ(corners[2].y, 4900);
    std::array<Point2d, 4> listed;
    ASSERT_TRUE(listgeoCorners(folder.file("utm.tif"), listed));
    expectCorners(corners, listed, 1e-3, "listgeo");
    int32_t code = 0, units = -1;
    correlation->getCoordinateSystem(code);
    correlation->getUnits(units);
    EXPECT_EQ(code, 26917);
    EXPECT_EQ(units, kUnitMetre); // from the built-in table: the file names no unit
    StringBuffer name;
    correlation->getCoordinateSystemName(name);
    EXPECT_STREQ(name.data(), "NAD83 / UTM zone 17N");
    EXPECT_TRUE(correlation->isGeoreferenced());
}

// Covers a projected system in metres, one in US survey feet and a geographic one in degrees, each
// checked against two independent tools. The bounds give square pixels on the 120 x 60 image:
// 12000 / 120 = 6000 / 60 = 100 metres, then 250 feet, then 1/60 degree.
TEST(GeoTiff, CornersAgreeWithListgeoAndGdal)
{
    SIDEFILE_REQUIRE_TOOL("gdal_translate");
    SIDEFILE_REQUIRE_TOOL("listgeo");
    struct Case {
        const char* system;
        std::vector<std::string> bounds;
        int32_t code;
        int32_t units;
    } cases[] = {
        {"EPSG:26917", {"500000", "4600000", "512000", "4594000"}, 26917, kUnitMetre},
        {"EPSG:2227", {"6000000", "2100000", "6030000", "2085000"}, 2227, kUnitUsSurveyFoot},
        {"EPSG:4326", {"-3.5", "51.25", "-1.5", "50.25"}, 4326, kUnitDegree},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        std::string plain = folder.file("plain.tif"), image = folder.file(std::to_string(c.code) + ".tif");
        ASSERT_TRUE(GeoTiffTest::makePlainTiff(plain, 120, 60));
        // The -a_ullr option takes upper-left x and y, then lower-right x and y, which is the
        // order of the bounds in each case.
        std::vector<std::string> arguments = {"gdal_translate", "-q", "-a_srs", c.system, "-a_ullr"};
        arguments.insert(arguments.end(), c.bounds.begin(), c.bounds.end());
        arguments.insert(arguments.end(), {plain, image});
        ASSERT_EQ(SideFileTest::runTool(arguments).status, 0);
        auto correlation = readCorrelation(image);
        ASSERT_TRUE(correlation && correlation->isValid()) << c.system;
        std::array<Point2d, 4> listed;
        ASSERT_TRUE(listgeoCorners(image, listed)) << c.system;
        expectCorners(cornersOf(*correlation), listed, 1e-3, c.system);
        expectCorners(cornersOf(*correlation), gdalCorners(image), 1e-6, c.system);
        int32_t code = 0, units = -1;
        correlation->getCoordinateSystem(code);
        correlation->getUnits(units);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(units, c.units) << c.system;
    }
}

// The second tie point fits the first exactly: pixel (100, 50) at 2 units a pixel lands on (1000 +
// 200, 5000 - 100) = (1200, 4900). The georeference is thus refused for having more than one tie
// point beside a scale, not because the points contradict each other.
TEST(GeoTiff, ASecondTiePointMakesTheGeoreferenceUnusable)
{
    SIDEFILE_REQUIRE_TOOL("geotifcp");
    ScratchFolder folder;
    // Each tie point is six numbers, the raster position and then the model position, so two of
    // them fill four rows of three.
    std::string twoTies = "      ModelTiepointTag (4,3):\n         0 0 0\n         1000 5000 0\n"
                          "         100 50 0\n         1200 4900 0\n"
                          "      ModelPixelScaleTag (1,3):\n         2 2 0\n";
    ASSERT_TRUE(makeGeoTiff(folder, "two.tif", 100, 50, twoTies, kUtm17));
    auto correlation = readCorrelation(folder.file("two.tif"));
    ASSERT_TRUE(correlation);
    EXPECT_FALSE(correlation->isValid());
    EXPECT_FALSE(correlation->hasGeoreference());
    Point3d origin;
    correlation->getOrigin(origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    // The flag the caller gave stays.
    GeoTiffTest::TiffHandle tiff = openTiff(folder.file("two.tif"));
    // The same file with flag 1 stays valid: unusable tags don't clear a flag that the caller has
    // set.
    EXPECT_TRUE(GeoTiffCorrelation(tiff.get(), uint8_t(1)).isValid());
}

// The UTM zone alone would give metres, so the first two cases show that an explicit unit key
// overrides the table. Benoit chains have no matching unit here and must give kUnitNone rather
// than fall back to the zone's metres. The last case has no unit key, so its feet can only come
// from the system code.
TEST(GeoTiff, UnitsComeFromTheKeyBeforeTheTable)
{
    SIDEFILE_REQUIRE_TOOL("geotifcp");
    struct Case {
        std::string keys;
        int32_t units;
    } cases[] = {
        {kUtm17 + "      ProjLinearUnitsGeoKey (Short,1): Linear_Foot_US_Survey\n", kUnitUsSurveyFoot},
        {kUtm17 + "      ProjLinearUnitsGeoKey (Short,1): Linear_Foot\n", kUnitFoot},
        {kUtm17 + "      ProjLinearUnitsGeoKey (Short,1): Linear_Chain_Benoit\n", kUnitNone},
        // NAD83 / California zone 3 (ftUS), named without its unit.
        {"      GTModelTypeGeoKey (Short,1): ModelTypeProjected\n      ProjectedCSTypeGeoKey (Short,1): Code-2227\n",
         kUnitUsSurveyFoot},
    };
    ScratchFolder folder;
    int index = 0;
    for (const Case& c : cases) {
        std::string name = "units" + std::to_string(index++) + ".tif";
        ASSERT_TRUE(makeGeoTiff(folder, name, 10, 10, kScaleAndTiePoint, c.keys));
        auto correlation = readCorrelation(folder.file(name));
        ASSERT_TRUE(correlation && correlation->isValid()) << name;
        int32_t units = -1;
        correlation->getUnits(units);
        EXPECT_EQ(units, c.units) << c.keys;
    }
}

// The matrix maps column i and row j to x = 500 + c * i + s * j and y = 800 + s * i - c * j. One
// column moves by (c, s), about (2.598, 1.5), which has length 3 and points 30 degrees above the x
// axis. One row moves by (s, -c), at a right angle to it and of the same length.
TEST(GeoTiff, ATransformationGivesRotationAndPixelSize)
{
    SIDEFILE_REQUIRE_TOOL("geotifcp");
    ScratchFolder folder;
    // Thirty degrees counter-clockwise, 3 model units a pixel, upper-left at (500, 800).
    double c = std::cos(M_PI / 6) * 3, s = std::sin(M_PI / 6) * 3;
    char matrix[512];
    // Seventeen significant digits bring a double back unchanged from text, which the 1e-12
    // tolerances below depend on.
    std::snprintf(matrix, sizeof matrix,
                  "      ModelTransformationTag (4,4):\n         %.17g %.17g 0 500\n         %.17g %.17g 0 800\n"
                  "         0 0 0 0\n         0 0 0 1\n",
                  c, s, s, -c);
    ASSERT_TRUE(makeGeoTiff(folder, "turned.tif", 40, 20, matrix, kUtm17));
    auto correlation = readCorrelation(folder.file("turned.tif"));
    ASSERT_TRUE(correlation && correlation->isValid());
    double rotation = 0;
    correlation->getRotation(rotation);
    EXPECT_NEAR(rotation, M_PI / 6, 1e-12);
    Vector2d pixelSize;
    correlation->getPixelSize(pixelSize);
    EXPECT_NEAR(pixelSize.x, 3, 1e-12);
    EXPECT_NEAR(pixelSize.y, 3, 1e-12);
    std::array<Point2d, 4> listed;
    ASSERT_TRUE(listgeoCorners(folder.file("turned.tif"), listed));
    expectCorners(cornersOf(*correlation), listed, 1e-3, "listgeo");
    Point3d origin;
    correlation->getOrigin(origin);
    // The origin is the lower-left corner, column 0 and row 20 of the matrix: (500 + 20 * 1.5, 800
    // - 20 * 2.598), about (530, 748.04).
    EXPECT_NEAR(origin.x, 500 + 20 * s, 1e-9);
    EXPECT_NEAR(origin.y, 800 - 20 * c, 1e-9);
}

// Writes one straight and one turned georeference, then reads each back through listgeo, GDAL and
// our own reader, so that an error shared by our writer and reader would still show. The US survey
// foot differs on purpose from the metre of system 26917: if the unit key were lost on the way,
// the table would give metres and the last check would fail.
TEST(GeoTiff, WhatWeWriteIsReadAsWritten)
{
    SIDEFILE_REQUIRE_TOOL("listgeo");
    SIDEFILE_REQUIRE_TOOL("gdalinfo");
    struct Case {
        double rotation;
        bool transformation;
    } cases[] = {{0, false}, {M_PI / 4, true}};
    ScratchFolder folder;
    for (const Case& c : cases) {
        std::string path = folder.file(c.transformation ? "turned.tif" : "straight.tif");
        writeGeoTiff(path, 100, 50, [&](GeoTiffCorrelation& correlation) {
            correlation.setOrigin(Point3d{1000, 4900, 0});
            correlation.setPixelSize(Vector2d(2, 2));
            correlation.setRotation(c.rotation);
            correlation.setCoordinateSystem(26917);
            correlation.setUnits(kUnitUsSurveyFoot);
        });
        std::string listing = SideFileTest::runTool({"listgeo", path}).output;
        // Exactly one form may be present: a tie point with a pixel scale when there is no
        // rotation, or a transformation matrix when there is.
        EXPECT_EQ(listing.find("ModelTransformationTag") != std::string::npos, c.transformation) << listing;
        EXPECT_EQ(listing.find("ModelTiepointTag") != std::string::npos, !c.transformation) << listing;
        EXPECT_EQ(listing.find("ModelPixelScaleTag") != std::string::npos, !c.transformation) << listing;
        EXPECT_NE(listing.find("ProjectedCSTypeGeoKey (Short,1): PCS_NAD83_UTM_zone_17N"), std::string::npos);
        EXPECT_NE(listing.find("ProjLinearUnitsGeoKey (Short,1): Linear_Foot_US_Survey"), std::string::npos);
        // A linear unit must not also be written as an angular one.
        EXPECT_EQ(listing.find("GeogAngularUnitsGeoKey"), std::string::npos);
        // GDAL's geotransform has its origin at the outer upper-left corner.
        double cosine = std::cos(c.rotation), sine = std::sin(c.rotation);
        // The terms are x of the corner, x per column, x per row, then the same three for y. The
        // upper-left corner lies 50 rows of 2 units from the origin along the image's upward
        // direction (-sine, cosine). Without rotation this gives (1000, 5000); at 45 degrees it
        // gives about (929.29, 4970.71).
        std::vector<double> expected = {1000 - 50 * 2 * sine, 2 * cosine, 2 * sine,
                                        4900 + 50 * 2 * cosine, 2 * sine, -2 * cosine};
        std::vector<double> geoTransform = SideFileTest::gdalGeoTransform(path);
        ASSERT_EQ(geoTransform.size(), 6u);
        for (int term = 0; term < 6; ++term)
            EXPECT_NEAR(geoTransform[term], expected[term], 1e-9) << term;
        auto back = readCorrelation(path);
        ASSERT_TRUE(back && back->isValid());
        Point3d origin;
        back->getOrigin(origin);
        EXPECT_NEAR(origin.x, 1000, 1e-9);
        EXPECT_NEAR(origin.y, 4900, 1e-9);
        double rotation = -1;
        back->getRotation(rotation);
        EXPECT_NEAR(rotation, c.rotation, 1e-12);
        int32_t units = 0;
        back->getUnits(units);
        EXPECT_EQ(units, kUnitUsSurveyFoot);
    }
}

// With no coordinate system set, the unit itself decides the key: metres go to the projected
// linear key and degrees to the geographic angular key. Neither file may depend on a system code
// for its unit to be written.
TEST(GeoTiff, UnitsWithoutASystemGoToTheKeyOfTheirKind)
{
    SIDEFILE_REQUIRE_TOOL("listgeo");
    ScratchFolder folder;
    writeGeoTiff(folder.file("plain.tif"), 10, 10, [](GeoTiffCorrelation& correlation) {
        correlation.setOrigin(Point3d{1, 2, 0});
        correlation.setUnits(kUnitMetre);
    });
    writeGeoTiff(folder.file("angles.tif"), 10, 10, [](GeoTiffCorrelation& correlation) {
        correlation.setOrigin(Point3d{1, 2, 0});
        correlation.setUnits(kUnitDegree);
    });
    std::string plain = SideFileTest::runTool({"listgeo", folder.file("plain.tif")}).output;
    EXPECT_NE(plain.find("ProjLinearUnitsGeoKey (Short,1): Linear_Meter"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("GeogAngularUnitsGeoKey"), std::string::npos) << plain;
    std::string angles = SideFileTest::runTool({"listgeo", folder.file("angles.tif")}).output;
    EXPECT_NE(angles.find("GeogAngularUnitsGeoKey (Short,1): Angular_Degree"), std::string::npos) << angles;
}

// A file without geo tags must be reported as such by both the correlation and the lower-level
// utility, and getCorners must return false rather than hand out made-up corners.
TEST(GeoTiff, FilesWithoutGeoTagsGiveNoGeoreference)
{
    ScratchFolder folder;
    ASSERT_TRUE(GeoTiffTest::makePlainTiff(folder.file("plain.tif"), 8, 8));
    auto correlation = readCorrelation(folder.file("plain.tif"));
    ASSERT_TRUE(correlation);
    EXPECT_FALSE(correlation->isValid());
    GeoTiffTest::TiffHandle tiff = openTiff(folder.file("plain.tif"));
    // The utility gets the raw pointer, so it is declared after the handle and is destroyed before
    // the file closes.
    GeoTIFFUtils utility(tiff.get(), false);
    EXPECT_FALSE(utility.hasGeoTags());
    EXPECT_FALSE(utility.hasUsableGeoreference());
    Point2d corners[4];
    EXPECT_FALSE(utility.getCorners(corners[0], corners[1], corners[2], corners[3]));
}

// Samples codes from PROJ's EPSG database and compares the unit of each system's first axis with
// the built-in tables. Codes that PROJ doesn't know, or that are of another kind, are skipped.
TEST(EpsgUnits, TheTablesAgreeWithProj)
{
    PJ_CONTEXT* context = proj_context_create();
    // Many of the codes tried don't exist, and each failed lookup would otherwise print an error.
    proj_log_level(context, PJ_LOG_NONE);
    int compared = 0;
    // Returns the EPSG code of the unit, or -1 if the code is no known system or its unit isn't an
    // EPSG one. The type is set only when the system is found, so callers start it at
    // PJ_TYPE_UNKNOWN.
    auto unitOf = [&](int code, PJ_TYPE& type) {
        PJ* crs = proj_create_from_database(context, "EPSG", std::to_string(code).c_str(), PJ_CATEGORY_CRS, 0,
                                            nullptr);
        if (!crs)
            return -1;
        type = proj_get_type(crs);
        PJ* system = proj_crs_get_coordinate_system(context, crs);
        const char* authority = nullptr;
        const char* unit = nullptr;
        int found = system && proj_cs_get_axis_info(context, system, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    &authority, &unit);
        // The strings belong to the coordinate system object, so the unit must be turned into a
        // number before proj_destroy.
        int answer = found && authority && std::string(authority) == "EPSG" ? std::atoi(unit) : -1;
        proj_destroy(system);
        proj_destroy(crs);
        return answer;
    };
    // Steps by 7 below 4000 and by 97 from there on, which samples the low range closely and keeps
    // the long rest of it quick.
    for (int code = 2000; code <= 32766; code += code < 4000 ? 7 : 97) {
        PJ_TYPE type = PJ_TYPE_UNKNOWN;
        int unit = unitOf(code, type);
        if (unit < 0 || type != PJ_TYPE_PROJECTED_CRS)
            continue;
        EXPECT_EQ(epsgProjectedUnit(code), unit) << code;
        ++compared;
    }
    for (int code = 4001; code <= 4904; code += 3) {
        PJ_TYPE type = PJ_TYPE_UNKNOWN;
        int unit = unitOf(code, type);
        if (unit < 0 || (type != PJ_TYPE_GEOGRAPHIC_2D_CRS && type != PJ_TYPE_GEOGRAPHIC_3D_CRS))
            continue;
        EXPECT_EQ(epsgGeographicUnit(code), unit) << code;
        ++compared;
    }
    proj_context_destroy(context);
    // Without a minimum, a missing or empty PROJ database would skip every code and the test would
    // pass without comparing anything.
    EXPECT_GT(compared, 200);
    // Code 1 lies outside both sampled ranges and shows the fallback: metres for projected
    // systems, degrees for geographic ones.
    EXPECT_EQ(epsgProjectedUnit(1), kEpsgMetre);
    EXPECT_EQ(epsgGeographicUnit(1), kEpsgDegree);
}
