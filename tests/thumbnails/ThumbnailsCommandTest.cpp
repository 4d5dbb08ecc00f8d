/*
 * Tests the thumbnails command from outside: a package is built in a folder, the host program runs
 * through the shell, and exit status, printed text and the package left behind are judged.
 * runCommand starts both the program and the tools that check its work, such as nm, pngcheck and
 * ImageMagick. thumbnailsOf loads a saved package again and hands back its thumbnails by sheet
 * title. Runs without -o work on the input package itself, so tests of failing commands compare
 * its bytes with what they were.
 */
#include "RasterPackage.h"
#include "ThumbnailTestSupport.h"

#include "host/Document.h"

#include <cstdio>
#include <cstring>

using namespace ThumbnailTest;
using KVXCore::KVXString;

namespace {

// status is the exit code, or -1 when no pipe could be opened or a signal ended the command.
// output holds standard output and standard error mixed.
struct CommandRun {
    int status;
    std::string output;
};

CommandRun runCommand(const std::string& command)
{
    CommandRun run{-1, std::string()};
    // popen passes on standard output alone; error messages, and the metric that ImageMagick's
    // compare prints, arrive through 2>&1.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    // Read to the end before pclose: closing the pipe early could end a command that is still
    // writing, and its status would be lost.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The bytes of each sheet's thumbnail in the package, by sheet title.
std::map<std::string, std::string> thumbnailsOf(const std::string& path)
{
    std::map<std::string, std::string> found;
    KVXHost::HostDocument document;
    EXPECT_TRUE(document.load(KVXString(path.c_str())));
    for (KVXApplicationFramework::KVXAppSection* section : document.sections()) {
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceIterator> all(
            toolkit->resourcesOfRole(KVXString(u"thumbnail")));
        for (; all && all->valid(); all->next()) {
            KVXToolkit::KVXResource* resource = all->get();
            EXPECT_EQ(utf8(resource->mimeType()), "image/png");
            EXPECT_EQ(utf8(resource->title()), "Thumbnail Preview");
            std::unique_ptr<KVXCore::KVXInputStream> in(resource->getInputStream(false));
            std::string bytes;
            char buffer[4096];
            for (size_t n; in && (n = in->read(buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, n);
            // Checked before the store, which would overwrite an earlier entry: this catches a
            // second thumbnail in a sheet, and also two sheets with the same title.
            EXPECT_EQ(found.count(utf8(toolkit->title())), 0u);
            found[utf8(toolkit->title())] = bytes;
        }
    }
    return found;
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(ThumbnailsCommand, MakesAPngThumbnailOfEveryRasterSheetAndSaves)
{
    Folder folder;
    const std::string wide = makeImage(folder, "wide.png", "-size 640x400 gradient:yellow-navy -swirl 120");
    const std::string tall = makeImage(folder, "tall.jpg", "-size 300x900 plasma:fractal -seed 7 -quality 92");
    const std::string gray = makeImage(folder, "gray.png", "-size 180x120 gradient:white-black -colorspace Gray");
    const std::string package = folder.file("sheets.kvx");
    // Drawn carries the same readable image as Wide, but with its last field set to true; the
    // command is expected to count it among the 4 sheets and give it no thumbnail.
    writeRasterPackage(package, {{u"Wide", readFile(wide)},
                                 {u"Tall", readFile(tall), "image/jpeg"},
                                 {u"Small", readFile(gray)},
                                 {u"Drawn", readFile(wide), "image/png", true}});
    const std::string out = folder.file("thumbs.kvx");
    CommandRun run = runCommand(std::string("'") + KVX_HOST_PROGRAM + "' thumbnails '" + package + "' -o '" + out + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("thumbnail of Wide ("), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("of 4 sheets"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("saved " + out + " with 3 thumbnails"), std::string::npos) << run.output;

    // testzip returns None when each entry's checksum holds, so the expression is False and python
    // exits with 0; a bad entry gives 1.
    CommandRun zip = runCommand("/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                         "sys.exit(z.testzip() is not None)\" '" + out + "'");
    EXPECT_EQ(zip.status, 0) << zip.output;

    std::map<std::string, std::string> thumbnails = thumbnailsOf(out);
    ASSERT_EQ(thumbnails.size(), 3u);
    EXPECT_EQ(thumbnails.count("Drawn"), 0u);
    // The longer side shrinks to 256 and the other follows: 640x400 gives 400 * 256 / 640 = 160,
    // and 300x900 gives 300 * 256 / 900 = 85.3, so 85. 180x120 already fits and is not enlarged.
    const struct {
        const char* title;
        std::string source;
        const char* size;
    } expected[] = {{"Wide", wide, "256x160"}, {"Tall", tall, "85x256"}, {"Small", gray, "180x120"}};
    for (const auto& one : expected) {
        SCOPED_TRACE(one.title);
        const std::string made = folder.file(std::string(one.title) + "_thumb.png");
        writeBytes(made, thumbnails[one.title]);
        CommandRun check = runCommand("pngcheck -q '" + made + "'");
        EXPECT_EQ(check.status, 0) << check.output;
        CommandRun size = runCommand("identify -format '%wx%h' '" + made + "'");
        EXPECT_EQ(size.output, one.size);
        // Against ImageMagick's area-averaging reduction of the same image.
        const std::string theirs = folder.file(std::string(one.title) + "_magick.png");
        runCommand("convert '" + one.source + "' -filter Box -resize '" + one.size + "!' '" + theirs + "'");
        CommandRun compare = runCommand("compare -metric RMSE '" + made + "' '" + theirs + "' null:");
        // compare prints the error as an absolute value and then as a fraction of the full range
        // in brackets, as in 655.35 (0.01). stod stops at the closing bracket, and the fraction
        // must stay under 2 percent. The exit status is not checked: it is non-zero for images
        // that merely differ.
        const size_t open = compare.output.find('(');
        ASSERT_NE(open, std::string::npos) << compare.output;
        EXPECT_LT(std::stod(compare.output.substr(open + 1)), 0.02) << compare.output;
    }

    // CommandRun again on its own output: every raster sheet already has one.
    CommandRun again = runCommand(std::string("'") + KVX_HOST_PROGRAM + "' thumbnails '" + out + "'");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("with 0 thumbnails"), std::string::npos) << again.output;
    EXPECT_EQ(thumbnailsOf(out).size(), 3u);
}

TEST(ThumbnailsCommand, ADamagedPackageIsRefusedAndLeftAlone)
{
    Folder folder;
    const std::string package = folder.file("broken.kvx");
    // The text opens with a version header and the mark of a zip entry, and no archive follows.
    // The space after \x04 matters: a hex digit there would be read as part of the escape.
    writeBytes(package, "(KVX V06.20)PK\x03\x04 not really");
    CommandRun run = runCommand(std::string("'") + KVX_HOST_PROGRAM + "' thumbnails '" + package + "'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(readFile(package), std::string("(KVX V06.20)PK\x03\x04 not really"));
}

TEST(ThumbnailsCommand, ASheetWhoseImageCannotBeReadFailsTheCommandAndNamesIt)
{
    Folder folder;
    ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(KVX_TEST_DATA_DIR) + "/damaged_images.py damaged '" +
                           folder.path() + "'").c_str()),
              0);
    const std::string good = readFile(folder.file("good.png"));
    // reason is matched as the start of what follows "the image cannot be read: ". Where the rest
    // of the message is not pinned, the entry stops at a prefix such as "row ".
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"cut60.png", "row 1 of 32: Corrupt image file"},
        {"noisy.png", "row "},
        {"empty.png", "not an image file any codec reads"},
        {"wide.png", "the image is damaged or truncated"},
        {"huge.png", "the image is damaged or truncated: it claims 65535 x 65535 pixels, more than its 68 bytes"},
        // Cut inside their pixels: libtiff's and libjpeg's complaints, and
        // readers that fill what the file lacks.
        {"half.tif", "row "},
        {"cut_plain.jpg", "the image is damaged or truncated: row "},
        {"cut_progressive.jpg", "the image is damaged or truncated: row 1 of 30: Premature end of JPEG file"},
        {"cut_plain.gif", "the image is damaged or truncated: row "},
        {"cut_plain.bmp", "the image is damaged or truncated"},
        {"cut_rle8.bmp", "the image is damaged or truncated: row "},
        {"cut_plain.pcx", "the image is damaged or truncated: row "},
        {"cut_rle.tga", "the image is damaged or truncated: row "},
        {"cut_plain.pict", "the image is damaged or truncated: row 1 of 30: the image data ends early"},
        {"cut_plain.cal", "the image is damaged or truncated: row "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string package = folder.file("sheets.kvx");
        // One good sheet beside the damaged one: a single unreadable image has to fail the whole
        // command, without a package that holds the good sheet's thumbnail alone.
        writeRasterPackage(package, {{u"Good", good}, {u"Damaged", readFile(folder.file(c.file))}});
        const std::string before = readFile(package);
        const std::string out = folder.file("thumbs.kvx");
        // First in place, then to another file: the first run must leave the package as it was,
        // the second must not create its output.
        for (const std::string& target : {std::string(), " -o '" + out + "'"}) {
            CommandRun run =
                runCommand(std::string("'") + KVX_HOST_PROGRAM + "' thumbnails '" + package + "'" + target);
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find(std::string("sheet \"Damaged\": the image cannot be read: ") + c.reason),
                      std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find("1 of 2 sheets have an image that cannot be read"), std::string::npos)
                << run.output;
            // The message of a save reads "saved ... with N thumbnails", so this text must be
            // absent.
            EXPECT_EQ(run.output.find(" with "), std::string::npos) << run.output;
            EXPECT_EQ(readFile(package), before);
            EXPECT_FALSE(exists(out));
        }
    }
}

// The counterpart of the damaged cases: refusing cut images must not cost intact ones their
// thumbnails. notrailer.gif and noend.pict have to pass as well.
TEST(ThumbnailsCommand, WholeImagesOfEveryReaderGetTheirThumbnails)
{
    Folder folder;
    ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(KVX_TEST_DATA_DIR) + "/damaged_images.py damaged '" +
                           folder.path() + "'").c_str()),
              0);
    std::vector<RasterSheet> sheets;
    // Each character is widened on its own to make the title, which suits ASCII names only. The
    // number of names must match the count expected below.
    for (const char* file : {"whole.tif", "plain.jpg", "progressive.jpg", "plain.gif", "notrailer.gif", "plain.bmp",
                             "rle8.bmp", "plain.pcx", "rle.tga", "plain.pict", "noend.pict", "plain.cal"})
        sheets.push_back({std::u16string(file, file + std::strlen(file)), readFile(folder.file(file))});
    const std::string package = folder.file("sheets.kvx");
    writeRasterPackage(package, sheets);
    CommandRun run = runCommand(std::string("'") + KVX_HOST_PROGRAM + "' thumbnails '" + package + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("with 12 thumbnails"), std::string::npos) << run.output;
}

// Too large is not damaged: the sheet is skipped, the command still exits with 0, and the other
// sheet gets its thumbnail.
TEST(ThumbnailsCommand, AnImageAboveTheLimitIsReportedAsSkipped)
{
    Folder folder;
    const std::string script = "/usr/bin/python3 " + std::string(KVX_TEST_DATA_DIR) + "/damaged_images.py ";
    ASSERT_EQ(std::system((script + "damaged '" + folder.path() + "'").c_str()), 0);
    // 30000 x 30000 is 900000000 pixels, above the limit of 536870912 (2 to the power of 29).
    ASSERT_EQ(std::system((script + "large '" + folder.file("vast.png") + "' 30000 30000").c_str()), 0);
    const std::string package = folder.file("sheets.kvx");
    writeRasterPackage(package, {{u"Good", readFile(folder.file("good.png"))},
                                 {u"Vast", readFile(folder.file("vast.png"))}});
    CommandRun run = runCommand(std::string("'") + KVX_HOST_PROGRAM + "' thumbnails '" + package + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("skipped Vast ("), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("30000 x 30000 pixels is above the limit of 536870912 pixels"), std::string::npos)
        << run.output;
    // The newline pins the singular form; without it "1 thumbnails" would match too.
    EXPECT_NE(run.output.find("with 1 thumbnail\n"), std::string::npos) << run.output;
    EXPECT_EQ(thumbnailsOf(package).count("Good"), 1u);
}

TEST(ThumbnailsCommand, ThePoolIsTheLoadedComponentsNotThePrograms)
{
    // The component exports the factory; the program holds none of the pool's code.
    CommandRun exports = runCommand(std::string("nm -D --defined-only '") + KVX_COMPONENT_LIBRARY + "'");
    ASSERT_EQ(exports.status, 0) << exports.output;
    EXPECT_NE(exports.output.find(" T ThumbsThreadPool_Create\n"), std::string::npos) << exports.output;
    EXPECT_NE(exports.output.find(" T ThumbsThreadPool_destroy\n"), std::string::npos) << exports.output;
    // -C prints demangled names, so class names can be searched for; without -D the program's full
    // symbol table is listed, not just its exports.
    CommandRun program = runCommand(std::string("nm -C --defined-only '") + KVX_HOST_PROGRAM + "'");
    ASSERT_EQ(program.status, 0);
    for (const char* code : {"ThumbsThreadPoolImp::", "ThumbThread::", "ImagingServices::"})
        EXPECT_EQ(program.output.find(code), std::string::npos) << code;

    // A component without the export: the command says so and touches nothing.
    Folder folder;
    // The copied program sits in bin next to a component folder, where it looks for
    // QuillsetEditor.dll; the resource library takes that name, a library without the factory. The
    // copy keeps its file name, so KVX_HOST_PROGRAM has to be called kvxhost for the run below.
    ASSERT_EQ(std::system(("mkdir -p '" + folder.file("bin") + "' '" + folder.file("component") + "' && cp '" +
                           KVX_HOST_PROGRAM + "' '" + folder.file("bin") + "/' && cp '" + KVX_RESOURCE_LIBRARY +
                           "' '" + folder.file("component/QuillsetEditor.dll") + "'")
                              .c_str()),
              0);
    const std::string package = folder.file("sheets.kvx");
    writeRasterPackage(package, {{u"Sheet", readFile(makeImage(folder, "sheet.png", "-size 40x30 xc:teal"))}});
    const std::string before = readFile(package);
    CommandRun run = runCommand("'" + folder.file("bin/kvxhost") + "' thumbnails '" + package + "'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("component/QuillsetEditor.dll: the editing component lacks the thumbnail pool's "
                              "factory ThumbsThreadPool_Create"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(readFile(package), before);
}
