// Reading TIFF files that libtiff's tools, ImageMagick and GDAL wrote: every
// compression and layout read pixel for pixel as the uncompressed copy
// tiffcp makes of the same file.
#include "TiffTestSupport.h"

#include "pixlore/codecs/tiff/TiffReadFile.h"

#include <tiffio.h>

using namespace Pixlore;
using PixloreTest::ScratchFolder;
using TiffTest::Decoded;
using TiffTest::decode;
using TiffTest::tool;

namespace {

// Reads the file and its "tiffcp -c none" copy and expects the same frame.
void expectAsUncompressed(TiffFormatCodec& codec, const ScratchFolder& folder, const std::string& path,
                          const std::string& what)
{
    // The copy is named after the source, so each case gets its own plain file in the same folder.
    // A failed assertion below returns from this helper only; the caller's loop goes on with its
    // next case.
    std::string plain = path + ".none.tif";
    ASSERT_TRUE(tool({"tiffcp", "-c", "none", path, plain})) << what;
    Decoded compressed, uncompressed;
    ASSERT_TRUE(decode(codec, path, 0, compressed)) << what;
    ASSERT_TRUE(decode(codec, plain, 0, uncompressed)) << what;
    // The comparison covers size, colour model kind, data type, bits and every row byte, so a
    // wrong description fails as well as a wrong pixel.
    EXPECT_TRUE(compressed == uncompressed) << what;
    // Two reads that both stopped early could still be equal, so the number of delivered rows is
    // also held against the height the frame reported.
    EXPECT_EQ(compressed.rows.size(), size_t(compressed.height)) << what;
    (void)folder;
}

} // namespace

TEST(TiffRead, EveryCompressionReadsAsItsUncompressedCopy)
{
    SIDEFILE_REQUIRE_TOOL("tiffcp");
    SIDEFILE_REQUIRE_TOOL("gdal_translate");
    ScratchFolder folder;
    TiffFormatCodec codec(1);
    std::string gray = folder.file("gray.tif"), rgb = folder.file("rgb.tif"), bilevel = folder.file("bilevel.tif");
    ASSERT_TRUE(TiffTest::gdalTiff(TiffTest::makePgm(folder, "gray.pgm", 100, 70), gray));
    ASSERT_TRUE(TiffTest::gdalTiff(TiffTest::makePpm(folder, "rgb.ppm", 100, 70), rgb));
    ASSERT_TRUE(tool({"convert", TiffTest::makePbm(folder, "bilevel.pbm", 100, 70), "-compress", "none", bilevel}));
    // The lists differ because the codings do: the CCITT fax schemes g3 and g4 take only one-bit
    // samples, and JPEG is tried only on the 8-bit sources.
    struct Case {
        std::string source;
        std::vector<std::string> compressions;
    } cases[] = {
        {gray, {"none", "lzw", "zip", "packbits", "jpeg"}},
        {rgb, {"none", "lzw", "zip", "packbits", "jpeg"}},
        {bilevel, {"none", "lzw", "zip", "packbits", "g3", "g3:2d", "g4"}},
    };
    // Neither layout divides the 100 by 70 image evenly, so partial blocks are read too. Strips of
    // 16 rows give four full ones and a last one of 6 rows; tiles of 64 by 32 give two across and
    // three down, with 36 used columns in the right ones and 6 used rows in the bottom ones.
    std::vector<std::vector<std::string>> layouts = {{"-r", "16"}, {"-t", "-w", "64", "-l", "32"}};
    int index = 0;
    for (const Case& c : cases)
        for (const std::string& compression : c.compressions)
            for (const std::vector<std::string>& layout : layouts) {
                std::string path = folder.file("case" + std::to_string(index++) + ".tif");
                std::vector<std::string> arguments = {"tiffcp", "-c", compression};
                // tiffcp wants its options first, then the input, and the output last, so the
                // layout has to go in before the two paths.
                arguments.insert(arguments.end(), layout.begin(), layout.end());
                arguments.insert(arguments.end(), {c.source, path});
                std::string what = c.source + " " + compression + " " + layout[0];
                ASSERT_TRUE(tool(arguments)) << what;
                expectAsUncompressed(codec, folder, path, what);
            }
}

TEST(TiffRead, UncompressedPixelsAreTheSourcePixels)
{
    SIDEFILE_REQUIRE_TOOL("gdal_translate");
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    std::string gray = folder.file("gray.tif");
    ASSERT_TRUE(TiffTest::gdalTiff(TiffTest::makePgm(folder, "gray.pgm", 33, 9), gray));
    Decoded decoded;
    ASSERT_TRUE(decode(codec, gray, 0, decoded));
    EXPECT_EQ(decoded.kind, 3);
    EXPECT_EQ(decoded.bits, 8);
    // The expected bytes come from the generator that filled the PGM, not from a second read, so
    // an error shared by all reads shows here. Joining the rows also proves that a 33-pixel row is
    // delivered as exactly 33 bytes, without padding.
    std::vector<uint8_t> expected = TiffTest::grayPattern(33, 9), got;
    for (const auto& row : decoded.rows)
        got.insert(got.end(), row.begin(), row.end());
    EXPECT_EQ(got, expected);

    std::string rgb = folder.file("rgb.tif");
    ASSERT_TRUE(TiffTest::gdalTiff(TiffTest::makePpm(folder, "rgb.ppm", 5, 2), rgb));
    // The argument assigns a fresh Decoded and passes that same object on. Without the reset the
    // gray rows would stay in front, because decode appends rows and does not clear them.
    ASSERT_TRUE(decode(codec, rgb, 0, decoded = Decoded()));
    EXPECT_EQ(decoded.kind, 1);
    // 24 bits are used although a pixel takes four bytes in the row, so pixel 3 starts at byte 12
    // and its fourth byte is the alpha.
    EXPECT_EQ(decoded.bits, 24);
    ASSERT_EQ(decoded.rows.size(), 2u);
    // Pixel (3, 1): x * 5 + y, y * 6, 255 - x * 3, and an opaque alpha.
    EXPECT_EQ(decoded.rows[1][12], 16);
    EXPECT_EQ(decoded.rows[1][13], 6);
    EXPECT_EQ(decoded.rows[1][14], 246);
    EXPECT_EQ(decoded.rows[1][15], 255);
}

TEST(TiffRead, IdentificationCountsSupportedDirectories)
{
    SIDEFILE_REQUIRE_TOOL("tiffcp");
    ScratchFolder folder;
    std::string gray = folder.file("gray.tif"), lzw = folder.file("lzw.tif"), separate = folder.file("sep.tif"),
                ojpeg = folder.file("ojpeg.tif"), rgb = folder.file("rgb.tif");
    ASSERT_TRUE(TiffTest::gdalTiff(TiffTest::makePgm(folder, "gray.pgm", 20, 10), gray));
    ASSERT_TRUE(TiffTest::gdalTiff(TiffTest::makePpm(folder, "rgb.ppm", 20, 10), rgb));
    ASSERT_TRUE(tool({"tiffcp", "-c", "lzw", gray, lzw}));
    ASSERT_TRUE(tool({"tiffcp", "-p", "separate", rgb, separate}));
    ASSERT_TRUE(tool({"cp", gray, ojpeg}));
    // Tag 259 is Compression and 6 the old-style JPEG scheme. Only the tag changes and the pixel
    // data stays as it was, so the answer has to come from the directory.
    ASSERT_TRUE(tool({"tiffset", "-s", "259", "6", ojpeg}));
    PixloreTest::writeFile(folder.file("text.tif"), "not a tiff at all");
    std::string reduced = folder.file("reduced.tif");
    ASSERT_TRUE(tool({"cp", gray, reduced}));
    // Tag 254 is NewSubfileType, whose bit 1 marks a reduced-resolution version of another image.
    ASSERT_TRUE(tool({"tiffset", "-s", "254", "1", reduced}));
    TiffFormatCodec mode0(0), mode1(1), mode2(2);
    // Expected answers: 0 where a supported directory is found, 1 for a TIFF without one, 2 for
    // text or a missing file. LZW is the one row where the codecs differ, 1 from the codec built
    // with 0 and 0 from the others; the codec built with 2 is held to the mode1 column.
    struct Case {
        std::string path;
        int32_t mode0, mode1;
    } cases[] = {
        {gray, 0, 0}, {lzw, 1, 0}, {separate, 1, 1}, {ojpeg, 1, 1}, {reduced, 1, 1}, {folder.file("text.tif"), 2, 2},
        {folder.file("missing.tif"), 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mode0.identifyFile(PixloreTest::pathSpecifier(c.path), nullptr), c.mode0) << c.path;
        EXPECT_EQ(mode1.identifyFile(PixloreTest::pathSpecifier(c.path), nullptr), c.mode1) << c.path;
        EXPECT_EQ(mode2.identifyFile(PixloreTest::pathSpecifier(c.path), nullptr), c.mode1) << c.path;
    }
    // The path is the gray file that identifies as 0 above; the second argument of 3 alone turns
    // the answer into 2.
    FileSpecifier resource(PixloreTest::pathSpecifier(gray).path(), 3);
    EXPECT_EQ(mode1.identifyFile(resource, nullptr), 2);
    // A reduced-resolution version is not counted, but read as a frame.
    EXPECT_TRUE(TiffTest::openRead(mode1, reduced)->isValid());
    // Planes stored apart give no frame.
    auto file = TiffTest::openRead(mode1, separate);
    EXPECT_FALSE(file->isValid());
    // Asking an invalid file for a frame is allowed and gives null.
    EXPECT_EQ(file->openFrame(0), nullptr);
}

TEST(TiffRead, ImageMagickAndGdalLayouts)
{
    SIDEFILE_REQUIRE_TOOL("convert");
    SIDEFILE_REQUIRE_TOOL("gdal_translate");
    ScratchFolder folder;
    TiffFormatCodec codec(1);
    std::string pgm = TiffTest::makePgm(folder, "gray.pgm", 50, 20), ppm = TiffTest::makePpm(folder, "rgb.ppm", 50, 20);
    // Each command lacks its output path, which is appended in the loop once the scratch folder is
    // known. Bits may be fewer than the data type holds: NBITS=12 keeps data type 2, as 16-bit
    // samples do, but reports 12. The two alpha rows differ only in bits, 32 for unassociated
    // alpha and 24 for associated.
    struct Case {
        std::vector<std::string> command;
        std::string output;
        int32_t kind, dataType, bits;
    } cases[] = {
        {{"convert", pgm, "-depth", "2", "-compress", "none"}, "two.tif", 3, 1, 2},
        {{"convert", pgm, "-depth", "4", "-compress", "lzw"}, "four.tif", 3, 1, 4},
        {{"convert", pgm, "-depth", "16", "-compress", "zip"}, "sixteen.tif", 0, 2, 16},
        {{"convert", ppm, "-alpha", "set", "-define", "tiff:alpha=unassociated"}, "unassoc.tif", 1, 3, 32},
        {{"convert", ppm, "-alpha", "set", "-define", "tiff:alpha=associated"}, "assoc.tif", 1, 3, 24},
        {{"gdal_translate", "-q", "-ot", "Int16", pgm}, "int16.tif", 0, 2, 16},
        {{"gdal_translate", "-q", "-ot", "Float32", "-co", "COMPRESS=DEFLATE", pgm}, "float.tif", 0, 3, 32},
        {{"gdal_translate", "-q", "-ot", "UInt16", "-co", "NBITS=12", "-co", "TILED=YES", "-co", "BLOCKXSIZE=32",
          "-co", "BLOCKYSIZE=16", pgm},
         "nbits.tif", 0, 2, 12},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = c.command;
        command.push_back(folder.file(c.output));
        ASSERT_TRUE(tool(command)) << c.output;
        Decoded decoded;
        ASSERT_TRUE(decode(codec, folder.file(c.output), 0, decoded)) << c.output;
        EXPECT_EQ(decoded.kind, c.kind) << c.output;
        EXPECT_EQ(decoded.dataType, c.dataType) << c.output;
        EXPECT_EQ(decoded.bits, c.bits) << c.output;
        // The fields above check the description only; this second pass checks the pixels.
        expectAsUncompressed(codec, folder, folder.file(c.output), c.output);
    }
}

TEST(TiffRead, MultiPageFilesGiveAFramePerPage)
{
    SIDEFILE_REQUIRE_TOOL("convert");
    ScratchFolder folder;
    TiffFormatCodec codec(1);
    std::string pages = folder.file("pages.tif");
    ASSERT_TRUE(tool({"convert", TiffTest::makePgm(folder, "a.pgm", 12, 8), TiffTest::makePpm(folder, "b.ppm", 9, 5),
                      pages}));
    auto file = TiffTest::openRead(codec, pages);
    ASSERT_TRUE(file->isValid());
    // The value is 1 for a file of two pages: frames 0 and 1 both decode and 2 gives null. A loop
    // over the frames must therefore include the returned value itself.
    EXPECT_EQ(file->getFrameCount(), 1);
    Decoded first, second;
    ASSERT_TRUE(decode(codec, pages, 0, first));
    ASSERT_TRUE(decode(codec, pages, 1, second));
    // The pages differ in size and colour, so a width of 12 or 9 tells which page was really read.
    EXPECT_EQ(first.width, 12);
    EXPECT_EQ(second.width, 9);
    EXPECT_EQ(second.kind, 1);
    EXPECT_EQ(file->openFrame(2), nullptr);
}
