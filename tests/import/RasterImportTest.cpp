// kvxhost import end to end, against fixtures that ImageMagick and the
// libtiff tools make at run time, and the one-page TIFF parse on damaged
// headers.
#include "QuillsetEditor/raster/Raster2KVX.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The exit status is -1 when the command could not be started or did not exit by itself, as after
// a signal. The text holds what the pipe delivered.
struct Result {
    int status;
    std::string out;
};

// Runs a command line through the shell and waits for it. The output is read to its end before
// pclose, since a child that fills the pipe would otherwise block while the test waits for it.
Result shell(const std::string& command)
{
    Result result{-1, {}};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The arguments reach the shell as they stand, so a path in them must hold no blanks or shell
// characters.
Result kvxhost(const std::string& arguments)
{
    return shell(std::string(KVX_HOST_CLI) + " " + arguments);
}

// Reads in binary, so that files can be compared byte for byte. One that cannot be opened gives an
// empty string.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives each test a fresh folder, in which the tools make their fixtures and the host writes its
// packages. The helpers take bare file names: at() turns them into full paths for the host, while
// make() changes into the folder first.
class RasterImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/kvximportXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a tool in the folder; the test fails when it does.
    void make(const std::string& command)
    {
        // The cd happens in the child shell, so the test's own working directory stays as it was.
        // A failed assertion here leaves only this helper; the test body goes on after the call.
        Result r = shell("cd " + dir.string() + " && " + command);
        ASSERT_EQ(r.status, 0) << command << "\n" << r.out;
    }
    std::string at(const std::string& name) const { return (dir / name).string(); }

    // The raster entries of the package in sheet order, written out as files.
    std::vector<std::string> extractRasters(const std::string& package)
    {
        // Learns the entry names from the text of the info command, then has Python's zipfile take
        // each entry out, so that a reader other than the host's own opens the package.
        Result info = kvxhost("info " + at(package));
        std::vector<std::string> names;
        std::istringstream lines(info.out);
        for (std::string line; std::getline(lines, line);) {
            size_t role = line.find("  role \"raster overlay\"");
            // The prefix is 12 characters long, so the name starts at 12 and runs up to the two
            // blanks before the role. With a name of 5 characters the role is found at 17, and 17
            // - 12 = 5 characters are taken.
            if (line.rfind("   resource ", 0) == 0 && role != std::string::npos)
                names.push_back(line.substr(12, role - 12));
        }
        std::vector<std::string> files;
        for (size_t i = 0; i < names.size(); ++i) {
            // The files are sheet1, sheet2 and so on for any package, so a second call in the same
            // test overwrites what the first one wrote.
            std::string out = at("sheet" + std::to_string(i + 1));
            // The script stands between single quotes in the shell command, so it may use only
            // double quotes itself.
            std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
                                 "open(sys.argv[3],\"wb\").write(z.read(sys.argv[2]))\n";
            Result r = shell("/usr/bin/python3 -c '" + script + "' " + at(package) + " '" + names[i] + "' " + out);
            EXPECT_EQ(r.status, 0) << r.out;
            files.push_back(out);
        }
        return files;
    }
    bool samePixels(const std::string& a, const std::string& b)
    {
        // The AE metric is the number of pixels that differ. Both the exit status and the printed
        // count must be zero; a warning or other text in the output counts as a difference too.
        Result r = shell("compare -metric AE " + a + " " + b + " null:");
        return r.status == 0 && r.out.find_first_not_of("0 \n") == std::string::npos;
    }

    fs::path dir;
};

// One import takes seven files of different formats. The sheets must come in the order of the
// arguments, which is why a.png is expected as number 1 and f.tif as number 6.
TEST_F(RasterImportTest, AFileOfEachCodecBecomesASheetWithItsMimeType)
{
    make("convert -size 300x200 gradient:red-blue -depth 8 -density 100 a.png");
    make("convert -size 120x80 gradient: b.jpg && convert -size 64x48 xc:blue c.bmp");
    make("convert -size 100x100 xc:gray d.pcx && convert -size 50x40 xc:green e.tga");
    make("convert -size 200x300 gradient: -density 200 f.tif");
    make("convert -size 64x64 pattern:checkerboard -monochrome CALS:g.cal");
    Result r = kvxhost("import " + at("a.png") + " " + at("b.jpg") + " " + at("c.bmp") + " " + at("d.pcx") + " " +
                       at("e.tga") + " " + at("f.tif") + " " + at("g.cal") + " -o " + at("out.kvx"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("a.png: 1 sheet\n"), std::string::npos);
    Result info = kvxhost("info " + at("out.kvx"));
    ASSERT_EQ(info.status, 0) << info.out;
    for (const char* mime : {"image/png", "image/jpeg", "image/bmp", "image/pcx", "image/targa", "image/tiff",
                             "image/cals"})
        EXPECT_NE(info.out.find(std::string("mime ") + mime), std::string::npos) << mime;
    EXPECT_NE(info.out.find("1. a.png 300x200x8"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("6. f.tif 200x300x16"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("sections 7"), std::string::npos);

    // The package is checked with tools that share no code with the host: unzip and Python's
    // zipfile for the archive and its checksums, xmllint for a well-formed manifest.
    EXPECT_EQ(shell("unzip -tq " + at("out.kvx")).status, 0);
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
                         "open(sys.argv[2],\"wb\").write(z.read(\"manifest.xml\"))\n";
    // Asserted, not just expected, because the next check reads the manifest that this script
    // writes.
    ASSERT_EQ(shell("/usr/bin/python3 -c '" + script + "' " + at("out.kvx") + " " + at("manifest.xml")).status, 0);
    EXPECT_EQ(shell("xmllint --noout " + at("manifest.xml")).status, 0);
    // The image bytes go in unchanged.
    std::vector<std::string> rasters = extractRasters("out.kvx");
    // Asserted before the entries below are indexed.
    ASSERT_EQ(rasters.size(), 7u);
    EXPECT_EQ(readAll(rasters[0]), readAll(at("a.png")));
    EXPECT_EQ(readAll(rasters[5]), readAll(at("f.tif")));
}

TEST_F(RasterImportTest, GifFlicAndPictFilesBecomeSheets)
{
    make("convert -size 40x30 gradient:red-blue -colors 16 h.gif");
    make("convert -size 24x10 gradient:green-white PICT:j.pct");
    // A FLI of 8 x 6 whose one frame clears the picture to colour 0.
    std::string fli(128, '\0');
    // These bytes go over the start of the 128 zero bytes made above, and the frame is appended
    // behind them, so it begins at offset 128.
    const uint8_t header[] = {0x90, 0, 0, 0, 0x11, 0xAF, 1, 0, 8, 0, 6, 0, 8, 0};
    std::copy(header, header + sizeof header, fli.begin());
    const uint8_t frame[] = {22, 0, 0, 0, 0xFA, 0xF1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 13, 0};
    fli.append(reinterpret_cast<const char*>(frame), sizeof frame);
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the host opens it.
    std::ofstream(at("i.fli"), std::ios::binary) << fli;
    Result r = kvxhost("import " + at("h.gif") + " " + at("i.fli") + " " + at("j.pct") + " -o " + at("out.kvx"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("h.gif: 1 sheet\n"), std::string::npos) << r.out;
    Result info = kvxhost("info " + at("out.kvx"));
    ASSERT_EQ(info.status, 0) << info.out;
    for (const char* mime : {"image/gif", "image/flic", "image/pict"})
        EXPECT_NE(info.out.find(std::string("mime ") + mime), std::string::npos) << mime << "\n" << info.out;
    EXPECT_NE(info.out.find("1. h.gif 40x30x8"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("2. i.fli 8x6x8"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("3. j.pct 24x10x32"), std::string::npos) << info.out;
    std::vector<std::string> rasters = extractRasters("out.kvx");
    ASSERT_EQ(rasters.size(), 3u);
    EXPECT_EQ(readAll(rasters[0]), readAll(at("h.gif")));
    EXPECT_EQ(readAll(rasters[2]), readAll(at("j.pct")));
}

// Joins four TIFF files into one of four directories and expects three sheets. The pages taken
// from the package are compared with those tiffsplit cuts from the same file, once for each byte
// order.
TEST_F(RasterImportTest, EachPageOfAMultiPageTiffEqualsWhatTiffsplitGives)
{
    make("convert -size 300x200 gradient:red-yellow -depth 8 -compress lzw p1.tif");
    make("convert -size 400x300 pattern:checkerboard -monochrome -compress group4 p2.tif");
    // Tag 254, the subfile type, set to 1 marks this directory as a reduced copy of another image.
    // It is the one that must not become a sheet.
    make("convert -size 64x48 gradient:blue-white thumb.tif && tiffset -s 254 1 thumb.tif");
    // Stored as JPEG in strips of 16 rows, so the 128 rows make 8 strips, all of which have to
    // reach the page taken out.
    make("convert -size 256x128 plasma:fractal -seed 3 -depth 8 rgb.tif && "
         "tiffcp -c jpeg:90 -r 16 rgb.tif p3.tif");
    // tiffcp writes little-endian with -L and big-endian with -B.
    for (const char* order : {"-L", "-B"}) {
        std::string multi = std::string("m") + order + ".tif";
        make(std::string("tiffcp ") + order + " p1.tif thumb.tif p2.tif p3.tif " + multi);
        std::string out = multi + ".kvx";
        Result r = kvxhost("import " + at(multi) + " -o " + at(out));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(": 3 sheets"), std::string::npos) << r.out;
        Result info = kvxhost("info " + at(out));
        // The number in a title counts sheets, not directories: p2.tif is the third directory but
        // the second sheet.
        EXPECT_NE(info.out.find(multi + " 1 300x200x24"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find(multi + " 2 400x300x1"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find(multi + " 3 256x128x24"), std::string::npos) << info.out;

        // The pages of the first round are removed first, so that none of them can stand in for a
        // page of the second.
        make("rm -f split_* && tiffsplit " + multi + " split_");
        std::vector<std::string> pages = extractRasters(out);
        ASSERT_EQ(pages.size(), 3u);
        // tiffsplit names its files aaa, aab, aac and aad in directory order. The aab left out
        // here is the thumbnail.
        const char* splits[] = {"split_aaa.tif", "split_aac.tif", "split_aad.tif"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(samePixels(pages[i], at(splits[i]))) << order << " page " << i + 1;
            // With -D tiffinfo reads the image data too, not just the directory, so a wrong strip
            // offset or length shows here.
            EXPECT_EQ(shell("tiffinfo -D " + pages[i]).status, 0) << pages[i];
            // A page keeps the byte order of the file it came from: MM for big-endian, II for
            // little-endian.
            EXPECT_EQ(readAll(pages[i]).substr(0, 2), order[1] == 'B' ? "MM" : "II");
        }
    }
}

// A file that cannot be imported must end the host with status 1. The output must then be as
// before: an existing file keeps its content, and one that did not exist is not created.
TEST_F(RasterImportTest, HostileFilesGiveTheirCodeAndLeaveTheOutputAlone)
{
    make("printf x > one.bin && printf 'IMxxxxxxxx' > im.bin");
    make("convert -size 100x80 gradient: good.png && head -c 60 good.png > cut.png");
    // A TIFF whose first directory lies past its end, and one cut inside its directory.
    make("printf 'II*\\000\\377\\377\\000\\000' > far.tif");
    make("convert -size 30x20 xc:red small.tif && head -c 20 small.tif > short.tif");
    // Something already stands at the output path, so a host that opened it for writing too early
    // would be caught.
    std::ofstream(at("out.kvx")) << "keep me";
    struct Case {
        const char* file;
        const char* code;
    } cases[] = {{"one.bin", "(-12)"}, {"im.bin", "(-12)"}, {"far.tif", "(-13)"}, {"missing.png", "(-12)"}};
    // The good image comes first, so each failure arrives when one input has already been
    // accepted. That must not lead to a package with just the good sheet.
    for (const Case& c : cases) {
        Result r = kvxhost("import " + at("good.png") + " " + at(c.file) + " -o " + at("out.kvx"));
        EXPECT_EQ(r.status, 1) << c.file << r.out;
        EXPECT_NE(r.out.find(c.code), std::string::npos) << c.file << r.out;
        EXPECT_EQ(readAll(at("out.kvx")), "keep me") << c.file;
    }
    for (const char* file : {"cut.png", "short.tif"}) {
        Result r = kvxhost("import " + at(file) + " -o " + at("new.kvx"));
        EXPECT_EQ(r.status, 1) << file << r.out;
        EXPECT_FALSE(fs::exists(at("new.kvx"))) << file;
    }
    // Calls the converter without the host. It returns the same -12 that the command line prints
    // for this file, and it too leaves no output.
    CRaster2KVXImp converter;
    EXPECT_EQ(converter.Convert(KVXCore::KVXString(at("one.bin").c_str()),
                                KVXCore::KVXString(at("direct.kvx").c_str()), 2),
              -12);
    EXPECT_FALSE(fs::exists(at("direct.kvx")));
}

// Each file is refused, naming itself and what is wrong, and nothing is written.
TEST_F(RasterImportTest, AnImageThatDoesNotDecodeToItsLastRowBecomesNoSheet)
{
    // The script writes its fixtures into the current directory, which make() has set to the
    // test's folder.
    make(std::string("/usr/bin/python3 ") + KVX_TEST_DATA_DIR + "/damaged_images.py damaged .");
    // The reason must follow the file's path and "the image is" directly, while the detail may
    // stand anywhere in the output. Where the exact row does not matter the reason stops at "row "
    // and the detail takes up behind the number, as for half.png: any row of 150 passes. For
    // cut60.png the row itself is fixed, 1 of 32.
    const struct {
        const char* file;
        const char* reason;
        const char* detail;
    } cases[] = {
        {"cut60.png", "damaged or truncated: row 1 of 32", "Corrupt image file"},
        {"half.png", "damaged or truncated: row ", " of 150: Corrupt image file"},
        {"huge.png", "damaged or truncated: it claims 65535 x 65535 pixels", "more than its 68 bytes can hold"},
        {"vast.pcx", "damaged or truncated: it claims 60001 x 60001 pixels", "more than its 144 bytes can hold"},
        {"noisy.png", "damaged or truncated: row ", " of 150: Corrupt image file"},
        {"adam7cut.png", "damaged or truncated: pass ", " of 30: Corrupt image file"},
        {"half.tif", "damaged or truncated: strip ", "Read error"},
        {"page2.tif", "damaged or truncated: page 2: strip ", "Read error"},
        {"zero.tif", "damaged or truncated: ", "Cannot handle zero number of strips"},
        // Readers that fill what a short file lacks: cut inside their pixels.
        // A short uncompressed BMP is refused by its header already.
        {"cut_plain.bmp", "damaged or truncated", "(-13)"},
        {"cut_rle8.bmp", "damaged or truncated: row ", " of 30: the image data ends early"},
        {"cut_plain.pcx", "damaged or truncated: row ", " of 30: the image data ends early"},
        {"cut_plain.tga", "damaged or truncated: row ", " of 30: the image data ends early"},
        {"cut_rle.tga", "damaged or truncated: row ", " of 30: the image data ends early"},
        {"cut_plain.gif", "damaged or truncated: row ", " of 30: the image data ends early"},
        {"cut_plain.jpg", "damaged or truncated: row ", " of 30: Premature end of JPEG file"},
        {"cut_progressive.jpg", "damaged or truncated: row 1 of 30", "Premature end of JPEG file"},
        {"marker.jpg", "damaged or truncated: row ", " of 30: Corrupt JPEG data: premature end of data segment"},
        {"cut_plain.pict", "damaged or truncated: row 1 of 30", "the image data ends early"},
        {"cut_plain.cal", "damaged or truncated: row ", " of 30: the image data ends early"},
        {"cut_plain.ig4", "damaged or truncated: row ", " of 30: the image data ends early"},
        // Its header block follows where its runs stop, and reads as runs that break the rules.
        {"cut_plain.rlc", "damaged or truncated: row 23 of 30", "a run out of order or past the row's edge"},
    };
    for (const auto& c : cases) {
        // A good image leads here too, so one damaged file must stop the whole import and not just
        // lose its own sheet.
        Result r = kvxhost("import " + at("good.png") + " " + at(c.file) + " -o " + at("out.kvx"));
        EXPECT_EQ(r.status, 1) << c.file << "\n" << r.out;
        EXPECT_NE(r.out.find(at(c.file) + ": the image is " + c.reason), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.detail), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(at("out.kvx"))) << c.file;
    }
    // The good ones still are sheets, the first page of page2.tif too when alone.
    make("convert pages.tif[0] page1.tif");
    // Guards against a check that refuses too much: the whole counterparts must pass in one
    // import, interlaced and multi-page ones included.
    Result good = kvxhost("import " + at("good.png") + " " + at("whole.png") + " " + at("adam7.png") + " " +
                          at("whole.tif") + " " + at("pages.tif") + " " + at("page1.tif") + " -o " + at("out.kvx"));
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_NE(good.out.find("pages.tif: 2 sheets"), std::string::npos) << good.out;
    // The whole files the cut ones came from, a GIF without its trailer and
    // a PICT without its end opcode, which other readers take as whole too.
    std::string whole;
    // Without these a cut file could be refused merely because its format cannot be read at all,
    // and the cases above would still pass.
    for (const char* file : {"plain.bmp", "rle8.bmp", "plain.pcx", "plain.tga", "rle.tga", "plain.gif",
                             "notrailer.gif", "plain.jpg", "progressive.jpg", "plain.pict", "noend.pict", "plain.cal",
                             "plain.ig4", "plain.rlc"})
        whole += " " + at(file);
    // No blank follows the word import, since each name collected above brings its own in front.
    Result wholeNative = kvxhost("import" + whole + " -o " + at("native.kvx"));
    EXPECT_EQ(wholeNative.status, 0) << wholeNative.out;

    // A dropped image goes through the same check.
    ASSERT_EQ(kvxhost("sample " + at("s.kvx")).status, 0);
    // The save comes after the drop on the same command line, so the failed drop has to stop it;
    // otherwise an edited package would appear.
    Result drop = kvxhost("edit " + at("s.kvx") + " -o " + at("edited.kvx") + " drop " + at("cut60.png") + " save");
    EXPECT_NE(drop.status, 0) << drop.out;
    EXPECT_FALSE(fs::exists(at("edited.kvx")));
    make("convert -size 32x32 gradient:red-blue whole32.png");
    // good.png is random pixels as PIL writes them.
    for (const char* file : {"whole32.png", "good.png"}) {
        // The same command with a good image succeeds, which shows that the refusal above was due
        // to the image and not to the edit or its arguments.
        Result dropGood = kvxhost("edit " + at("s.kvx") + " -o " + at("edited.kvx") + " drop " + at(file) + " save");
        EXPECT_EQ(dropGood.status, 0) << file << dropGood.out;
    }
}

// kvxhost import of one file, as a child of its own: its exit status and
// its peak resident size in kilobytes.
std::pair<int, long> importMeasured(const std::string& file, const std::string& out)
{
    // Made before the fork, so that the child builds no string of its own before it becomes the
    // host.
    const std::string cli = KVX_HOST_CLI;
    pid_t child = fork();
    if (child == 0) {
        // Only standard output is silenced; error text of the host still reaches the test's log.
        int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        // execl returns only when it fails. _exit then ends the child without running the exit
        // handlers or flushing the buffers copied from the test process.
        execl(cli.c_str(), cli.c_str(), "import", file.c_str(), "-o", out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // wait4 reports the usage of this one child. The figure getrusage gives for children is the
    // largest of all those waited for, so an earlier and bigger one would hide this one.
    struct rusage usage {};
    // A failed fork, a failed wait and an end by signal all give -1, which no exit status can
    // equal.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return {-1, 0};
    return {WEXITSTATUS(status), usage.ru_maxrss};
}

// The check holds a row, not the image: interlaced images included.
TEST_F(RasterImportTest, ALargeValidImageImportsWithoutHoldingItsPixels)
{
    make("convert -size 20x20 xc:red small.png");
    // The peak for a tiny image stands for what the process needs anyway. Only the growth beyond
    // it is judged below.
    const std::pair<int, long> small = importMeasured(at("small.png"), at("small.kvx"));
    ASSERT_EQ(small.first, 0);
    // The layout is appended to the script's arguments, hence the blank in front of adam7.
    // Interlacing is the harder case, because a row is complete only after several passes over the
    // image.
    for (const char* layout : {"", " adam7"}) {
        SCOPED_TRACE(layout);
        // 16000 x 16000 bytes of pixels: 256 MB held whole, about 1 MB stored.
        make(std::string("/usr/bin/python3 ") + KVX_TEST_DATA_DIR + "/damaged_images.py large big.png 16000 16000" +
             layout);
        const std::pair<int, long> big = importMeasured(at("big.png"), at("big.kvx"));
        EXPECT_EQ(big.first, 0);
        // The limit is 65,536 kilobytes. The pixels held whole would take 16000 x 16000 =
        // 256,000,000 bytes, or 250,000 kilobytes, so the margin leaves room for ordinary
        // variation but not for the image.
        EXPECT_LT(big.second - small.second, 64 * 1024) << "kilobytes more than for a small image";
        Result info = kvxhost("info " + at("big.kvx"));
        EXPECT_NE(info.out.find("big.png 16000x16000x8"), std::string::npos) << info.out;
    }
}

// Opening a FIFO for reading normally blocks until some process opens it for writing, and here
// none does. The kind of file therefore has to be found out without such an open, both when the
// FIFO is alone and when it follows a good image.
TEST_F(RasterImportTest, AFifoIsRefusedWithoutWaitingForAWriter)
{
    make("convert -size 20x20 xc:red good.png && mkfifo pipe.png");
    for (const std::string& files : {at("pipe.png"), at("good.png") + " " + at("pipe.png")}) {
        // The time limit only guards the test.
        Result r = shell("timeout 20 " + std::string(KVX_HOST_CLI) + " import " + files + " -o " + at("out.kvx"));
        // timeout ends with 124 when it has to stop the command, so a host that hangs fails here
        // and is not taken for one that refused.
        EXPECT_EQ(r.status, 1) << files << "\n" << r.out;
        EXPECT_NE(r.out.find(at("pipe.png") + ": Not a regular file"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(at("out.kvx")));
    }
}

// The output is given as the input's own path, as the same path spelled with "/./", and as a hard
// link to it. Comparing the text of the paths would catch the first alone, and resolving them
// would still miss the link.
TEST_F(RasterImportTest, AnOutputThatIsOneOfTheInputsIsRefused)
{
    make("convert -size 20x20 xc:red a.png && convert -size 10x10 xc:blue b.png && ln a.png linked.png");
    const std::string before = readAll(at("a.png"));
    for (const std::string& out : {at("a.png"), dir.string() + "/./a.png", at("linked.png")}) {
        Result r = kvxhost("import " + at("b.png") + " " + at("a.png") + " -o " + out);
        EXPECT_EQ(r.status, 1) << out << "\n" << r.out;
        // The message names the output as it was typed and the input it matches, here the second
        // one given.
        EXPECT_NE(r.out.find(out + ": the output is the input " + at("a.png")), std::string::npos) << r.out;
        EXPECT_EQ(readAll(at("a.png")), before) << out;
    }
    // The same input with an output of its own passes.
    EXPECT_EQ(kvxhost("import " + at("b.png") + " -o " + at("new.kvx")).status, 0);
}

// The one-page parse: offsets stay inside the file, a zero denominator is no density.
TEST_F(RasterImportTest, TheOnePageParseChecksItsOffsets)
{
    make("convert -size 30x20 xc:red -density 300 -depth 8 rgb.tif");
    std::string bytes = readAll(at("rgb.tif"));
    // Succeeds only if the parse does and also reports a single page. The flag starts as true, so
    // a parse that never sets it fails.
    auto facts = [](std::string data, CRaster2KVXImp& converter) {
        bool multi = true;
        bool ok = converter.ReadTiffFacts(reinterpret_cast<const uint8_t*>(data.data()), data.size(), multi);
        return ok && !multi;
    };
    // The untouched file gives the values to compare with: three samples of 8 bits make 24 bits
    // per pixel.
    CRaster2KVXImp good;
    ASSERT_TRUE(facts(bytes, good));
    EXPECT_EQ(good.width, 30);
    EXPECT_EQ(good.height, 20);
    EXPECT_EQ(good.bitsPerPixel, 24);
    EXPECT_FLOAT_EQ(good.xDensity, 300);

    // Find XResolution's value and zero its denominator.
    bool little = bytes[0] == 'I';
    // These two read numbers in the file's own byte order. The casts to uint8_t matter where char
    // is signed: a byte of 0x80 or more would otherwise turn negative and spoil the bits above it.
    auto u16 = [&](size_t at) {
        return little ? uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 : uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]);
    };
    auto u32 = [&](size_t at) { return little ? u16(at) | uint32_t(u16(at + 2)) << 16 : uint32_t(u16(at)) << 16 | u16(at + 2); };
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory.
    size_t ifd = u32(4);
    std::string zeroed = bytes;
    std::string farOffset = bytes;
    for (size_t i = 0; i < size_t(u16(ifd)); ++i) {
        // A directory is a count of 2 bytes followed by entries of 12 bytes each, so entry 3
        // starts at ifd + 2 + 36.
        size_t entry = ifd + 2 + 12 * i;
        if (u16(entry) == 282) {
            // A resolution is a fraction of two 4-byte numbers, too long for the entry itself, so
            // bytes 8 to 11 of the entry hold the offset of the value. Bytes 4 to 7 at that place
            // are the denominator.
            size_t value = u32(entry + 8);
            for (size_t k = 4; k < 8; ++k)
                zeroed[value + k] = 0;
            // Four equal bytes read the same in either byte order: the offset becomes 0x7F7F7F7F,
            // about 2.1 billion and far past the end of this small file.
            for (size_t k = 8; k < 12; ++k)
                farOffset[entry + k] = char(0x7F);
        }
    }
    CRaster2KVXImp zero;
    ASSERT_TRUE(facts(zeroed, zero));
    EXPECT_EQ(zero.xDensity, 0); // the default 150 applies when the paper is computed
    // Called for its effect on the converter alone; the paper size it returns is not used.
    CRaster2KVXImp::ComputePaperSize(zero, CRaster2KVXImp::Table(0), nullptr);
    EXPECT_EQ(zero.xDensity, 150);
    CRaster2KVXImp far;
    // An offset out of range costs only the density. The parse still succeeds, as it does for the
    // zero denominator.
    ASSERT_TRUE(facts(farOffset, far));
    EXPECT_EQ(far.xDensity, 0);
    // Cut inside the directory: no facts.
    CRaster2KVXImp cut;
    // Keeps the 2-byte count and just 6 of the first entry's 12 bytes.
    EXPECT_FALSE(facts(bytes.substr(0, ifd + 8), cut));
}

} // namespace
