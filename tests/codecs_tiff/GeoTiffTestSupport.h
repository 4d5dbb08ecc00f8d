/*
 * Builds small GeoTIFF files with command-line tools and reads their corners back with listgeo, so
 * tests can check the library against results it had no part in. makePlainTiff turns a generated
 * PGM into a TIFF without georeference, and makeGeoTiff adds tags and keys to such a file through
 * geotifcp. openTiff gives tests an owned handle with the GeoTIFF tags registered.
 */
#ifndef TESTS_CODECS_TIFF_GEOTIFFTESTSUPPORT_H
#define TESTS_CODECS_TIFF_GEOTIFFTESTSUPPORT_H

#include "SideFileTestSupport.h"

#include "pixlore/codecs/tiff/GeoTIFFUtils.h"

#include <tiffio.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace GeoTiffTest {

// geotifcp listings: a tie point at (1000, 5000) with 2-unit pixels, and UTM zone 17N.
const std::string kScaleAndTiePoint = "      ModelTiepointTag (2,3):\n         0 0 0\n         1000 5000 0\n"
                                      "      ModelPixelScaleTag (1,3):\n         2 2 0\n";
// RasterPixelIsArea puts raster position (0, 0) at the outer corner of the first pixel, not at its
// centre. No unit is named, so a reader has to derive metres from the system code; tests append a
// unit key to override that.
const std::string kUtm17 = "      GTModelTypeGeoKey (Short,1): ModelTypeProjected\n"
                           "      GTRasterTypeGeoKey (Short,1): RasterPixelIsArea\n"
                           "      ProjectedCSTypeGeoKey (Short,1): PCS_NAD83_UTM_zone_17N\n";

// unique_ptr doesn't call its deleter on null, so a failed TIFFOpen needs no special care.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

inline TiffHandle openTiff(const std::string& path, const char* mode = "r")
{
    // The tags must be registered before the file is opened, so that libtiff knows them when it
    // sets up the directory.
    Pixlore::registerGeoTiffTags();
    return TiffHandle(TIFFOpen(path.c_str(), mode));
}

// A grey image of that size without any georeference, as GDAL writes one.
inline bool makePlainTiff(const std::string& path, int width, int height)
{
    std::string pgm = path + ".pgm";
    PixloreTest::writeFile(pgm, "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
                                    std::string(size_t(width) * size_t(height), '\x40'));
    // The BASELINE profile keeps GDAL from writing GeoTIFF tags. GDAL may put metadata in an
    // .aux.xml file instead, which is removed below along with the PGM.
    SideFileTest::ToolRun run =
        SideFileTest::runTool({"gdal_translate", "-q", "-of", "GTiff", "-co", "PROFILE=BASELINE", pgm, path});
    std::remove(pgm.c_str());
    std::remove((path + ".aux.xml").c_str());
    return run.status == 0;
}

// A GeoTIFF made by geotifcp from a plain TIFF and a listing of tags and keys.
inline bool makeGeoTiff(const PixloreTest::ScratchFolder& folder, const std::string& name, int width, int height,
                        const std::string& tags, const std::string& keys)
{
    std::string plain = folder.file(name + ".plain.tif"), geo = folder.file(name + ".geo");
    if (!makePlainTiff(plain, width, height))
        return false;
    // The terminators follow the tags and keys directly, so both strings must end with a newline.
    PixloreTest::writeFile(geo, "Geotiff_Information:\n   Version: 1\n   Key_Revision: 1.0\n   Tagged_Information:\n" +
                                    tags + "      End_Of_Tags.\n   Keyed_Information:\n" + keys +
                                    "      End_Of_Keys.\n   End_Of_Geotiff.\n");
    SideFileTest::ToolRun run = SideFileTest::runTool({"geotifcp", "-g", geo, plain, folder.file(name)});
    EXPECT_EQ(run.status, 0) << run.output;
    return run.status == 0;
}

// The four corners listgeo reports, upper-left, upper-right, lower-left, lower-right.
inline bool listgeoCorners(const std::string& path, std::array<Pixlore::Point2d, 4>& corners)
{
    // The -d option asks for decimal degrees, which sscanf can read as plain numbers.
    SideFileTest::ToolRun run = SideFileTest::runTool({"listgeo", "-d", path});
    const char* labels[4] = {"Upper Left", "Upper Right", "Lower Left", "Lower Right"};
    for (int corner = 0; corner < 4; ++corner) {
        // Takes the first pair in parentheses after the label. On failure, corners found earlier
        // have already been overwritten, so the array counts only when the result is true.
        size_t at = run.output.find(labels[corner]);
        if (at == std::string::npos || (at = run.output.find('(', at)) == std::string::npos)
            return false;
        if (std::sscanf(run.output.c_str() + at, "( %lf , %lf )", &corners[corner].x, &corners[corner].y) != 2)
            return false;
    }
    return true;
}

} // namespace GeoTiffTest

#endif
