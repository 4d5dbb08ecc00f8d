// The vertical coordinate system and its units: read from a GeoTIFF that
// geotifcp made, written through the codec, and what listgeo then reads.
#include "GeoTiffTestSupport.h"
#include "TiffTestSupport.h"

#include "CodecTestSupport.h"

#include "pixlore/codecs/WriteImageFileInterface.h"
#include "pixlore/codecs/tiff/GeoTiffCorrelation.h"
#include "pixlore/codecs/tiff/GeoTiffUnits.h"

using namespace Pixlore;
using PixloreTest::ScratchFolder;

namespace {

using GeoTiffTest::kScaleAndTiePoint;
using GeoTiffTest::kUtm17;

// The georeference the codec reads from the file's first frame.
std::unique_ptr<FormatCodecGeoCorrelation> georeferenceOf(const std::string& path)
{
    TiffFormatCodec codec(0);
    auto file = TiffTest::openRead(codec, path);
    // A file that does not open gives a null frame, and so a null result for the tests to assert
    // on. The frame is declared after the file and the codec, so it is destroyed before them.
    std::unique_ptr<ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
    if (!frame)
        return nullptr;
    std::unique_ptr<FormatCodecPropertyInterface> property(frame->getProperty(FormatCodecPropertyInterface::kCorrelation));
    // Ownership moves only when the cast succeeds. On another property type the cast gives null,
    // and the first pointer still deletes the object.
    auto* georeference = dynamic_cast<FormatCodecGeoCorrelation*>(property.get());
    if (georeference)
        property.release();
    return std::unique_ptr<FormatCodecGeoCorrelation>(georeference);
}

// Packs the two flags and two values into one vector, so a single comparison checks them together.
// The values start at -1, which tells a getter that stored 0 from one that stored nothing.
std::vector<int32_t> verticalOf(const FormatCodecGeoCorrelation& georeference)
{
    int32_t system = -1, units = -1;
    georeference.getVerticalCoordinateSystem(system);
    georeference.getVerticalUnits(units);
    return {georeference.hasVerticalCoordinateSystem(), system, georeference.hasVerticalUnits(), units};
}

// A small gray image written through the codec with the georeference.
void writeWith(const std::string& path, const FormatCodecPropertyInterface& georeference)
{
    TiffFormatCodec codec(0);
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on to
    // look at whatever file is there.
    ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(path)));
    std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setColorModelKind(3);
    // Height comes first: three rows of four pixels, matching the three 4-byte strings handed to
    // the row source below.
    frame->setSize(3, 4);
    frame->setBitsPerPixel(8);
    frame->setBitsUsedPerPixel(8);
    ASSERT_TRUE(frame->setProperty(&georeference));
    CodecTest::MemoryRows rows(4, 4, std::vector<std::string>(3, std::string(4, '\x40')));
    ASSERT_EQ(file->writeFrame(frame.get(), &rows), 1);
}

} // namespace

TEST(GeoTiffVertical, TheVerticalSystemAndItsUnitsTravel)
{
    SIDEFILE_REQUIRE_TOOL("geotifcp");
    SIDEFILE_REQUIRE_TOOL("listgeo");
    ScratchFolder folder;
    ASSERT_TRUE(GeoTiffTest::makeGeoTiff(folder, "navd88.tif", 4, 3, kScaleAndTiePoint,
                                         kUtm17 + "      VerticalCSTypeGeoKey (Short,1): Code-5703\n"
                                                  "      VerticalUnitsGeoKey (Short,1): Linear_Foot_US_Survey\n"));
    ASSERT_TRUE(GeoTiffTest::makeGeoTiff(folder, "flat.tif", 4, 3, kScaleAndTiePoint, kUtm17));
    auto read = georeferenceOf(folder.file("navd88.tif"));
    ASSERT_TRUE(read);
    // The flags compare as 1. The expected units are the codec's own constant, not the name
    // geotifcp was given, so this also checks the mapping between them.
    EXPECT_EQ(verticalOf(*read), (std::vector<int32_t>{true, 5703, true, kUnitUsSurveyFoot}));
    auto flat = georeferenceOf(folder.file("flat.tif"));
    ASSERT_TRUE(flat);
    EXPECT_FALSE(flat->hasVerticalCoordinateSystem());

    // A system and units of 0 stand for "none". The listed strings must occur in what listgeo
    // prints and the unlisted ones must not.
    struct Case {
        const char* name;
        int32_t system, units;
        std::vector<std::string> listed, unlisted;
        std::vector<int32_t> readBack;
    } cases[] = {
        {"kept", 5703, kUnitUsSurveyFoot,
         {"VerticalCSTypeGeoKey (Short,1): Code-5703", "VerticalUnitsGeoKey (Short,1): Linear_Foot_US_Survey"},
         {},
         {true, 5703, true, kUnitUsSurveyFoot}},
        {"changed", 5702, kUnitMetre,
         {"VerticalCSTypeGeoKey (Short,1): Code-5702", "VerticalUnitsGeoKey (Short,1): Linear_Meter"},
         {},
         {true, 5702, true, kUnitMetre}},
        // No system and no units: neither key is written.
        {"dropped", 0, 0, {}, {"VerticalCSTypeGeoKey", "VerticalUnitsGeoKey"}, {false, 0, false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a clone keeps the cases apart: each changes the two vertical values and
        // keeps the rest of the georeference as read from navd88.tif.
        std::unique_ptr<FormatCodecGeoCorrelation> georeference(
            static_cast<FormatCodecGeoCorrelation*>(read->clone()));
        georeference->setVerticalCoordinateSystem(c.system);
        georeference->setVerticalUnits(c.units);
        const std::string path = folder.file(std::string(c.name) + ".tif");
        writeWith(path, *georeference);
        // An outside reader looks at the file first, so a mistake shared by the codec's writer and
        // reader would still show.
        const std::string listing = SideFileTest::runTool({"listgeo", path}).output;
        for (const std::string& key : c.listed)
            EXPECT_NE(listing.find(key), std::string::npos) << key << " in " << listing;
        // Just the key name is searched for, so a key written with some other value, such as 0,
        // also fails the case.
        for (const std::string& key : c.unlisted)
            EXPECT_EQ(listing.find(key), std::string::npos) << key << " in " << listing;
        auto back = georeferenceOf(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(verticalOf(*back), c.readBack);
    }
}
