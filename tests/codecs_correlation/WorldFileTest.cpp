// World files: the candidate names, the six lines and their fit, the
// "%37.14lf" form, and what GDAL writes and reads.
#include "SideFileTestSupport.h"

#include "pixlore/codecs/correlation/FormatCodecWorldCorrelation.h"

#include <cmath>
#include <cstdio>

using namespace Pixlore;
using PixloreTest::ScratchFolder;
using PixloreTest::readFile;
using PixloreTest::writeFile;
using SideFileTest::imageSpecifier;

namespace {

// The lines hold the terms a, d, b and e, then the x and y of the centre of the upper-left pixel.
// With 100 rows, 50 columns, pixels of 2 by 2 and the origin at the lower-left corner (100, 100),
// x is 100 + 1 = 101 and y is 100 + 100 * 2 - 1 = 299.
const std::string kWorkedExample = "2\n0\n0\n-2\n101\n299\n";

// Gives the path the correlation has settled on, not the text in the file. It can be asked before
// load or save, because the constructor already works the path out.
std::string sideFileOf(const FormatCodecExternalCorrelation& correlation)
{
    FileSpecifier side;
    correlation.getFileSpecifier(side);
    return SideFileTest::utf8Of(wideTextOf(side.path()));
}

// Builds the exact text a save must produce. Each number takes 37 characters and a line break, so
// six of them make 6 * 38 = 228 bytes. The width is a minimum: the 64-byte line still has room for
// 47 characters before the decimal point.
std::string printed(std::initializer_list<double> values)
{
    std::string text;
    for (double value : values) {
        char line[64];
        std::snprintf(line, sizeof line, "%37.14lf\n", value);
        text += line;
    }
    return text;
}

// A reading correlation of the image, loaded for an image of that size.
FormatCodecWorldCorrelation loaded(const std::string& image, int32_t height, int32_t width,
                                   SideFileResolver* resolver = nullptr)
{
    // The constructor with three arguments is the reading one and looks for the side file at once;
    // the one that takes just a specifier is for writing.
    FormatCodecWorldCorrelation world(nullptr, imageSpecifier(image), resolver);
    // The six numbers alone do not give the origin. The file names the top row's centre, and the
    // way down to the lower-left corner needs the row count: 299 + 1 - 100 * 2 = 100.
    world.setImageSize(height, width);
    world.load();
    return world;
}

// Turns the UTF-16 candidates into UTF-8 and keeps their order, which matters because the first
// one found wins.
std::vector<std::string> candidates(const std::u16string& extension)
{
    std::vector<std::string> names;
    for (const std::u16string& candidate : FormatCodecWorldCorrelation::readCandidates(extension))
        names.push_back(SideFileTest::utf8Of(candidate));
    return names;
}

} // namespace

TEST(WorldFile, CandidatesComeFromTheImageExtensionAndNeverEqualIt)
{
    struct Case {
        std::u16string extension;
        std::vector<std::string> read;
        std::string written;
    } cases[] = {
        {u".jpg", {".jgw", ".jpw", ".wld"}, ".jgw"},
        {u".tif", {".tfw", ".tiw", ".wld"}, ".tfw"},
        {u".tww", {".wld"}, ".tww"},          // both derived names are the image's own
        {u".tfw", {".tww", ".wld"}, ".tww"},  // the second is the image's own
        {u".JPG", {".JGW", ".JPW", ".WLD"}, ".JGW"},
        {u".tiff", {".tfw", ".tiffw", ".wld"}, ".tfw"},
        {u".x", {".wld", ".xw"}, ".wld"},
        {u"", {".wld", "w"}, ".wld"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(candidates(c.extension), c.read) << SideFileTest::utf8Of(c.extension);
        EXPECT_EQ(SideFileTest::utf8Of(FormatCodecWorldCorrelation::writtenExtension(c.extension)), c.written);
    }
}

// Follows the search through the candidates on disk. The lookup happens in the constructor, so
// each change to the folder is checked with a newly built correlation; found is valid here without
// a call to load.
TEST(WorldFile, PlanJpgLooksForJgwThenJpw)
{
    ScratchFolder folder;
    std::string image = folder.file("plan.jpg");
    writeFile(folder.file("plan.jpw"), kWorkedExample);
    FormatCodecWorldCorrelation found(nullptr, imageSpecifier(image), nullptr);
    EXPECT_TRUE(found.isValid());
    EXPECT_EQ(sideFileOf(found), folder.file("plan.jpw"));

    // A plan.jgw that cannot be read (a folder) does not hide plan.jpw.
    ASSERT_EQ(mkdir(folder.file("plan.jgw").c_str(), 0700), 0);
    EXPECT_EQ(sideFileOf(FormatCodecWorldCorrelation(nullptr, imageSpecifier(image), nullptr)),
              folder.file("plan.jpw"));
    // The folder has to go before a file of the same name can be written. Once both files exist,
    // .jgw wins because it comes first in the list.
    rmdir(folder.file("plan.jgw").c_str());
    writeFile(folder.file("plan.jgw"), kWorkedExample);
    EXPECT_EQ(sideFileOf(FormatCodecWorldCorrelation(nullptr, imageSpecifier(image), nullptr)),
              folder.file("plan.jgw"));

    // With no side file found, load changes nothing and raises nothing; the correlation just stays
    // invalid.
    FormatCodecWorldCorrelation none(nullptr, imageSpecifier(folder.file("other.jpg")), nullptr);
    EXPECT_FALSE(none.isValid());
    none.load();
    EXPECT_FALSE(none.isValid());

    // A plan.jgw exists by now, yet the writing correlation starts out invalid: it takes no values
    // from an old file and waits for the setters.
    FormatCodecWorldCorrelation written(imageSpecifier(image));
    EXPECT_FALSE(written.isValid());
    EXPECT_EQ(sideFileOf(written), folder.file("plan.jgw"));
}

// Reads the example, then feeds the values it got into a writing correlation and expects the same
// six numbers back.
TEST(WorldFile, TheWorkedExampleRoundTrips)
{
    ScratchFolder folder;
    writeFile(folder.file("plan.jgw"), kWorkedExample);
    FormatCodecWorldCorrelation world = loaded(folder.file("plan.jpg"), 100, 50);
    ASSERT_TRUE(world.isValid());
    Point3d origin;
    Vector2d pixelSize, scale;
    // Preset to values that the checks below reject, so a getter that leaves its argument alone
    // cannot pass.
    double rotation = -1;
    int32_t units = -1;
    world.getOrigin(origin);
    world.getPixelSize(pixelSize);
    world.getScale(scale);
    world.getRotation(rotation);
    world.getUnits(units);
    EXPECT_DOUBLE_EQ(origin.x, 100);
    EXPECT_DOUBLE_EQ(origin.y, 100);
    EXPECT_DOUBLE_EQ(pixelSize.x, 2);
    EXPECT_DOUBLE_EQ(pixelSize.y, 2);
    EXPECT_EQ(scale.x, 1);
    EXPECT_EQ(rotation, 0);
    EXPECT_EQ(units, 0);

    // Scale and rotation are left unset, so this also pins their defaults: a scale of 1 and no
    // turn give the terms 2, 0, 0, -2.
    FormatCodecWorldCorrelation written(imageSpecifier(folder.file("copy.jpg")));
    written.setOrigin(origin);
    written.setPixelSize(pixelSize);
    written.setImageSize(100, 50);
    ASSERT_TRUE(written.isValid());
    written.save();
    EXPECT_EQ(readFile(folder.file("copy.jgw")), printed({2, 0, 0, -2, 101, 299}));
}

// A world file has no line for the scale, so pixel size and scale are stored as their product and
// come back as the pixel size: 2 * 1.5 = 3 across and 3 * 1 = 3 down.
TEST(WorldFile, RotatedAndScaledValuesRoundTrip)
{
    ScratchFolder folder;
    FormatCodecWorldCorrelation written(imageSpecifier(folder.file("turned.png")));
    written.setOrigin(Point3d{5000.25, -1200.5, 0});
    written.setPixelSize(Vector2d(2, 3));
    written.setScale(Vector2d(1.5, 1));
    written.setRotation(M_PI / 6);
    written.setImageSize(40, 70);
    written.save();

    FormatCodecWorldCorrelation world = loaded(folder.file("turned.png"), 40, 70);
    ASSERT_TRUE(world.isValid());
    Point3d origin;
    Vector2d pixelSize;
    double rotation;
    world.getOrigin(origin);
    world.getPixelSize(pixelSize);
    world.getRotation(rotation);
    EXPECT_NEAR(origin.x, 5000.25, 1e-9);
    EXPECT_NEAR(origin.y, -1200.5, 1e-9);
    EXPECT_NEAR(pixelSize.x, 3, 1e-12);
    EXPECT_NEAR(pixelSize.y, 3, 1e-12);
    EXPECT_NEAR(rotation, M_PI / 6, 1e-12);

    // A turn past half round keeps its direction.
    written.setRotation(5 * M_PI / 3);
    written.save();
    world = loaded(folder.file("turned.png"), 40, 70);
    world.getRotation(rotation);
    EXPECT_NEAR(rotation, 5 * M_PI / 3, 1e-12);
}

// The texts that load all spell the worked example, so one pair of origin checks serves them. A
// line counts by its leading number; blank lines are skipped, and words after the number are
// ignored. That is why six numbers on one line count as a single number and fail.
TEST(WorldFile, LinesAreReadAsTheyStand)
{
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"carriage returns and blank lines", "2\r\n\r\n0\r\n  0\r\n-2\r\n\r\n101\r\n299\r\n", true},
        {"carriage returns only", "2\r0\r0\r-2\r101\r299", true},
        {"lines of blanks", "2\n   \n0\n0\n-2\n101\n\t\n299\n", true},
        {"exponents and signs, trailing words", "2.0e0 a\n+0\n-0.0\n-2E+00\n1.01e2\n299 // f\n", true},
        // The last number runs to the end of the file, with nothing after it.
        {"no line break at the end", "2\n0\n0\n-2\n101\n299", true},
        {"five lines", "2\n0\n0\n-2\n101\n", false},
        {"a line that is not a number", "2\n0\nzero\n-2\n101\n299\n", false},
        {"a number that is not finite", "2\n0\n0\n-2\ninf\n299\n", false},
        {"not a number", "2\n0\n0\n-2\nnan\n299\n", false},
        {"six numbers on one line", "2 0 0 -2 101 299\n", false},
        {"a singular map", "0\n0\n0\n0\n101\n299\n", false},
        {"empty", "", false},
    };
    // Each text gets its own folder, so no side file of an earlier case can be found by a later
    // one.
    for (const Case& c : cases) {
        ScratchFolder folder;
        writeFile(folder.file("plan.jgw"), c.text);
        FormatCodecWorldCorrelation world = loaded(folder.file("plan.jpg"), 100, 50);
        EXPECT_EQ(world.isValid(), c.loads) << c.name;
        if (c.loads) {
            Point3d origin;
            world.getOrigin(origin);
            EXPECT_DOUBLE_EQ(origin.x, 100) << c.name;
            EXPECT_DOUBLE_EQ(origin.y, 100) << c.name;
        }
    }
}

// Tests both sides of the limit: 32767 bytes load and 32768 do not.
TEST(WorldFile, FilesOfThirtyTwoKilobytesOrMoreAreNotRead)
{
    for (size_t size : {size_t(32767), size_t(32768)}) {
        ScratchFolder folder;
        std::string text = kWorkedExample;
        // The example ends in a line break, so the padding forms a seventh line of blanks, which
        // is skipped. The size is then the sole reason for a refusal.
        text.resize(size, ' ');
        writeFile(folder.file("plan.jgw"), text);
        EXPECT_EQ(loaded(folder.file("plan.jpg"), 100, 50).isValid(), size == 32767) << size;
    }
}

// In a pure rotation d and b share their sign, as a = cos * width, d = sin * width, b = sin *
// height and e = -cos * height. As stored, a * e - b * d is -1 + 1 = 0; with b taken as 1 it is
// -2, a turn of 45 degrees with pixel sides of sqrt(1 + 1).
TEST(WorldFile, ARotationRowOfTheOtherSignIsTakenAsARotation)
{
    ScratchFolder folder;
    // d = 1 and b = -1: b takes the sign of d.
    writeFile(folder.file("plan.jgw"), "1\n1\n-1\n-1\n0\n0\n");
    FormatCodecWorldCorrelation world = loaded(folder.file("plan.jpg"), 10, 10);
    double rotation;
    Vector2d pixelSize;
    world.getRotation(rotation);
    world.getPixelSize(pixelSize);
    EXPECT_NEAR(rotation, M_PI / 4, 1e-12);
    EXPECT_NEAR(pixelSize.y, std::sqrt(2.0), 1e-12);
}

// For a .tww image the extension to write is .tww again, so the side file's path is the image
// itself. The save must raise before it touches those bytes.
TEST(WorldFile, SavingNeverWritesOverTheImage)
{
    ScratchFolder folder;
    std::string image = folder.file("scan.tww");
    writeFile(image, "image bytes");
    FormatCodecWorldCorrelation written(imageSpecifier(image));
    written.setOrigin(Point3d{1, 2, 0});
    written.setImageSize(10, 10);
    try {
        written.save();
        ADD_FAILURE() << "saved over the image";
    } catch (PIXLOREException* raised) {
        // Exceptions are raised as pointers; this takes ownership and frees the object when the
        // block ends, so raised may be used until then.
        CaughtException owned(raised);
        EXPECT_STREQ(raised->getMessage().data(), "File Create Error");
        EXPECT_EQ(raised->getCode(), 5);
    }
    EXPECT_EQ(readFile(image), "image bytes");

    // A side file moved to another name is written.
    written.setFileName(PixloreTest::narrowText("scan-placed"));
    written.save();
    EXPECT_EQ(readFile(folder.file("scan-placed.tww")).size(), 6u * 38);
    EXPECT_EQ(readFile(image), "image bytes");
}

// The old file is 17 + 1000 bytes long and the new one 228. A save that wrote in place without
// shortening the file would leave nines behind it.
TEST(WorldFile, ASaveReplacesTheOldFileWholeOrNotAtAll)
{
    ScratchFolder folder;
    std::string side = folder.file("plan.jgw");
    std::string stale = kWorkedExample + std::string(1000, '9');
    writeFile(side, stale);
    FormatCodecWorldCorrelation written(imageSpecifier(folder.file("plan.jpg")));
    written.setOrigin(Point3d{100, 100, 0});
    written.setPixelSize(Vector2d(2, 2));
    written.setImageSize(100, 50);
    {
        // The limit of 100 bytes is below the 228 a save needs, so the write fails part of the
        // way. The block ends the limit before the second save.
        PixloreTest::FileSizeLimit full(100);
        try {
            written.save();
            ADD_FAILURE() << "a save that could not be written succeeded";
        } catch (PIXLOREException* raised) {
            CaughtException owned(raised);
        }
    }
    EXPECT_EQ(readFile(side), stale);
    written.save();
    EXPECT_EQ(readFile(side), printed({2, 0, 0, -2, 101, 299}));
    // The folder held just plan.jgw, so a second entry could come from nothing but a save.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
}

// Nothing is saved here, so the folder maps need not exist. A new folder keeps the name, and a new
// name keeps the folder and the extension: of "sub/other.txt" just "other" is used.
TEST(WorldFile, FoldersAndNamesMoveTheSideFile)
{
    ScratchFolder folder;
    FormatCodecWorldCorrelation world(imageSpecifier(folder.file("plan.jpg")));
    world.setFolder(imageSpecifier(folder.path() + "/maps"));
    EXPECT_EQ(sideFileOf(world), folder.path() + "/maps/plan.jgw");
    world.setFileName(PixloreTest::narrowText("sub/other.txt"));
    EXPECT_EQ(sideFileOf(world), folder.path() + "/maps/other.jgw");
    StringBuffer name, extension;
    world.getFileName(name);
    world.getExtension(extension);
    EXPECT_EQ(wideTextOf(name), u"other");
    EXPECT_EQ(wideTextOf(extension), u".jgw");
    EXPECT_EQ(name.encoding(), StringBuffer::kUtf16);
    FileSpecifier where;
    world.getFolder(where);
    EXPECT_EQ(SideFileTest::utf8Of(wideTextOf(where.path())), folder.path() + "/maps/");
}

// A specifier that is no path has no extension to derive names from, so the resolver is asked for
// .WLD alone.
TEST(WorldFile, ResolversFindWorldFilesOfImagesThatAreNotPaths)
{
    ScratchFolder folder;
    writeFile(folder.file("elsewhere.txt"), kWorkedExample);
    SideFileTest::TableResolver resolver;
    resolver.answers[".WLD"] = folder.file("elsewhere.txt");
    FileSpecifier resource(PixloreTest::narrowText("image-17"), 3);
    FormatCodecWorldCorrelation world(nullptr, resource, &resolver);
    EXPECT_TRUE(world.isValid());
    world.setImageSize(100, 50);
    world.load();
    EXPECT_TRUE(world.isValid());
    // Checked after load, so the single question also shows that load uses the file found by the
    // constructor and does not ask again.
    EXPECT_EQ(resolver.questions, std::vector<std::string>{".WLD"});

    // Without a resolver such an image has none.
    EXPECT_FALSE(FormatCodecWorldCorrelation(nullptr, resource, nullptr).isValid());

    // For a path, the resolver is asked for each candidate in turn.
    resolver.questions.clear();
    resolver.answers.clear();
    resolver.answers[".jpw"] = folder.file("elsewhere.txt");
    EXPECT_TRUE(FormatCodecWorldCorrelation(nullptr, imageSpecifier(folder.file("plan.jpg")), &resolver).isValid());
    // The search stops at the first answer: .wld is not asked for once .jpw has been found.
    EXPECT_EQ(resolver.questions, (std::vector<std::string>{".jgw", ".jpw"}));
}

// GDAL reports the outer corner of the upper-left pixel, while the file holds its centre, so this
// also checks the half-pixel shift. With b = 1.5 and e = -2.598 the corner is x = 1000 - 75 = 925
// and y = 4900 + 129.9 = 5029.9.
TEST(WorldFile, GdalReadsTheGeotransformWeWrite)
{
    SIDEFILE_REQUIRE_TOOL("gdalinfo");
    ScratchFolder folder;
    std::string image = folder.file("plan.jpg");
    ASSERT_TRUE(SideFileTest::makeImage(image));
    FormatCodecWorldCorrelation written(imageSpecifier(image));
    written.setOrigin(Point3d{1000, 4900, 0});
    written.setPixelSize(Vector2d(2, 3));
    written.setRotation(M_PI / 6);
    written.setImageSize(50, 100);
    written.save();
    double a = std::cos(M_PI / 6) * 2, d = std::sin(M_PI / 6) * 2, b = std::sin(M_PI / 6) * 3,
           e = -std::cos(M_PI / 6) * 3;
    // The outer upper-left corner lies 50 rows above the origin.
    std::vector<double> expected = {1000 - 50 * b, a, b, 4900 - 50 * e, d, e};
    std::vector<double> read = SideFileTest::gdalGeoTransform(image);
    ASSERT_EQ(read.size(), 6u);
    for (size_t term = 0; term < 6; ++term)
        EXPECT_NEAR(read[term], expected[term], 1e-9) << term;
}

// The corners given to gdal_translate span 200 by 100 units over 100 by 50 pixels, hence pixels of
// 2 by 2 and a lower-left origin of (1000, 4900). The .wld files are reached as the last
// candidate, after the two derived names.
TEST(WorldFile, WeReadWhatGdalWrites)
{
    SIDEFILE_REQUIRE_TOOL("gdal_translate");
    ScratchFolder folder;
    std::string source = folder.file("source.tif");
    ASSERT_TRUE(SideFileTest::makeImage(source));
    struct Case {
        std::vector<std::string> options;
        std::string image;
        std::string sideFile;
    } cases[] = {
        {{"-co", "TFW=YES"}, "out.tif", "out.tfw"},
        {{"-of", "JPEG", "-co", "WORLDFILE=YES"}, "out.jpg", "out.wld"},
        {{"-of", "PNG", "-co", "WORLDFILE=YES"}, "pic.png", "pic.wld"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {"gdal_translate", "-q", "-a_ullr", "1000", "5000", "1200", "4900"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        command.push_back(source);
        command.push_back(folder.file(c.image));
        ASSERT_EQ(SideFileTest::runTool(command).status, 0);
        ASSERT_TRUE(std::filesystem::exists(folder.file(c.sideFile))) << c.sideFile;
        FormatCodecWorldCorrelation world = loaded(folder.file(c.image), 50, 100);
        ASSERT_TRUE(world.isValid()) << c.image;
        EXPECT_EQ(sideFileOf(world), folder.file(c.sideFile));
        Point3d origin;
        Vector2d pixelSize;
        world.getOrigin(origin);
        world.getPixelSize(pixelSize);
        EXPECT_NEAR(origin.x, 1000, 1e-9);
        EXPECT_NEAR(origin.y, 4900, 1e-9);
        EXPECT_NEAR(pixelSize.x, 2, 1e-12);
        EXPECT_NEAR(pixelSize.y, 2, 1e-12);
    }
}
