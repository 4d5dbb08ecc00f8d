// Every pixel of files that ImageMagick, netpbm and libtiff write, decoded by
// our readers and compared with what ImageMagick (or, where it is known to
// differ, netpbm or libjpeg) decodes of the same file.
#include "NativeCodecTestSupport.h"

#include "pixlore/codecs/bmp/BmpFormatCodec.h"
#include "pixlore/codecs/cals/CalsFormatCodec.h"
#include "pixlore/codecs/gif/GifFormatCodec.h"
#include "pixlore/codecs/jfif/JfifFormatCodec.h"
#include "pixlore/codecs/pcx/PcxFormatCodec.h"
#include "pixlore/codecs/pict/PictFormatCodec.h"
#include "pixlore/codecs/png/PngFormatCodec.h"
#include "pixlore/codecs/targa/TargaFormatCodec.h"
#include "pixlore/codecs/tiff/TiffFormatCodec.h"

namespace {

using namespace NativeTest;
using PixloreTest::ScratchFolder;

// One file: the shell command that makes it from the sources (run in the
// scratch folder; src.ppm is colour, src.pgm gray, src.pbm bilevel, src.png
// colour with alpha, qN.ppm colour of N colours whose samples are whole bytes), and
// whether its alpha is compared too.
struct Kind {
    // Stem of the file in the scratch folder and label of the trace. It goes into the shell
    // command unquoted, so it must hold no space or shell character.
    const char* name;
    // Must end where the output name belongs, because expectAll appends it: after a format prefix,
    // after a redirection, or after the input of a tool such as tiffcp that takes the output as
    // its last argument.
    const char* make;
    // Colour is compared either way; true adds a second comparison against the alpha channel that
    // convert extracts.
    bool alpha = false;
    // Any text other than exactly "convert" goes to toolPicture as a command, so it may carry
    // options, as "djpeg -dct fast" does.
    const char* reference = "convert"; // what decodes it: convert, or a netpbm reader writing PNM
};

// Each test hands expectAll a codec and a table of kinds. For every kind the file is made by a
// shell command, identified, opened and read by our codec, decoded again by the reference tool,
// and then damaged and read once more. All of it happens in the one shared folder, so names must
// not clash between tests; the extension keeps "24bit.bmp" apart from "24bit.pcx".
class ReferenceDecode : public ::testing::Test {
protected:
    // The sources are made once for every test of the program.
    static void SetUpTestSuite()
    {
        // Leaves _shared null, which is the sign SetUp goes by to skip the tests.
        if (!haveTool("convert"))
            return;
        _shared = new ScratchFolder;
        // Neither 37 nor 23 is a multiple of 4, 8 or 16, so rows of packed samples end inside a
        // byte and the 16x16 tiles of the TIFF kinds are cut at the edges: 37 is two tiles and 5
        // pixels, 23 is one tile and 7.
        const RgbSource source = rgbSource(37, 23);
        writeFile(_shared->file("src.ppm"), source.ppm);
        // The order matters: src.pgm comes first because the last command takes it, brightened by
        // 10 percent, as the alpha of src.png. Every qN.ppm that a kind names needs its N in the
        // loop, so a kind with a new colour count means a new number here.
        run("cd " + quoted(_shared->path()) + " && convert src.ppm -colorspace Gray src.pgm && " +
            "convert src.ppm -threshold 50% src.pbm && " +
            "for n in 2 4 5 7 12 16 30 33 40 60 64 90 100 120 200 256; do " +
            "convert src.ppm -colors $n q$n.ppm; done && " +
            "convert src.ppm \\( src.pgm -evaluate add 10% \\) -alpha off -compose CopyOpacity -composite src.png");
    }
    // Deleting null does nothing, so this also holds when convert was missing. Resetting the
    // pointer lets a repeated run of the suite start from the same state as the first.
    static void TearDownTestSuite()
    {
        delete _shared;
        _shared = nullptr;
    }
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the bodies use _shared
        // without testing it.
        if (!_shared)
            GTEST_SKIP() << "convert is not installed";
    }

    // Reads a damaged copy through: a reader may refuse it or raise an error
    // with a message, but neither crashes nor strays outside its buffers.
    void readDamaged(Pixlore::ImageFormatCodec& codec, const std::string& bytes)
    {
        // Every damaged copy takes this one name and overwrites the last; the file and frame of
        // the earlier call are already destroyed by then, since they are local to it.
        const std::string path = _shared->file("damaged");
        writeFile(path, bytes);
        try {
            // The verdict is dropped on purpose: on damaged bytes any answer will do, and opening
            // is tried whatever it was.
            codec.identifyFile(pathSpecifier(path), nullptr);
            std::unique_ptr<Pixlore::ReadImageFileInterface> file(codec.openReadFile(pathSpecifier(path)));
            if (!file || !file->isValid())
                return;
            // Declared after the file, so it is destroyed before it; a frame never outlives the
            // file it was opened from.
            std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(file->openFrame(0));
            // The picture is thrown away. What counts is that reading ends, either normally or
            // with the exception caught below.
            if (frame)
                readPicture(*frame);
        } catch (Pixlore::PIXLOREException* error) {
            // A null message is turned into an empty string first, because std::string must not be
            // built from null; null and empty then fail alike. An exception of another type is not
            // caught here and fails the test through GoogleTest.
            EXPECT_NE(std::string(error->getMessage().data() ? error->getMessage().data() : ""), "");
            // The exception is thrown as a pointer, so whoever catches it has to delete it.
            delete error;
        }
    }

    // Cut short at a quarter, half and one byte before the end, and with a
    // run of bytes in the middle overwritten.
    void expectDamageSurvived(Pixlore::ImageFormatCodec& codec, const std::string& path)
    {
        // The damage goes into copies of these bytes, and the file at path stays whole for the
        // alpha comparison that follows in expectAll. The file must not be empty, or size() - 1
        // would wrap around; expectAll asserts that beforehand.
        const std::string bytes = readFile(path);
        // A file of 1000 bytes is cut to 250, 500 and 999 bytes. The last case loses just the
        // final byte, which a reader meets only at the very end of its data.
        for (size_t keep : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 1}) {
            SCOPED_TRACE(keep);
            readDamaged(codec, bytes.substr(0, keep));
        }
        std::string overwritten = bytes;
        // Overwrites up to 16 bytes from the middle on and keeps the length: 500 to 515 in a file
        // of 1000 bytes. The bound on size() matters below 32 bytes; a file of 20 has only bytes
        // 10 to 19 to overwrite.
        for (size_t at = overwritten.size() / 2; at < overwritten.size() && at < overwritten.size() / 2 + 16; ++at)
            overwritten[at] = char(0xFF);
        readDamaged(codec, overwritten);
    }

    // Makes every kind and expects our decode to equal ImageMagick's, pixel by pixel.
    void expectAll(Pixlore::ImageFormatCodec& codec, const std::vector<Kind>& kinds, const char* extension)
    {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.name);
            const std::string name = std::string(kind.name) + extension;
            // A command ending in a format prefix ("BMP3:") takes the name right after it.
            const std::string make = kind.make;
            // "convert src.pbm -type Bilevel BMP3:" becomes "... BMP3:1bit.bmp"; a space there
            // would split the prefix from its name. "ppmtopcx -24bit src.ppm >" needs no such care
            // and gets the space. back() requires a command that is not empty.
            const std::string gap = make.back() == ':' ? "" : " ";
            int status = 0;
            // The parentheses make 2>&1 cover the whole chain, and they keep messages out of the
            // image: in "tool > name 2>&1" the tool's messages would land in the file itself,
            // while here they come back in the text shown on failure.
            const std::string said =
                run("cd " + quoted(_shared->path()) + " && (" + make + gap + name + ") 2>&1", &status);
            const std::string path = _shared->file(name);
            // A failed ASSERT returns from expectAll, so the kinds after this one are not tried.
            // The EXPECT checks below record a failure and let the loop go on.
            ASSERT_EQ(status, 0) << make << ": " << said;
            // The status of a pipe such as "cat q16.ppm | ppmtobmp" is that of its last command
            // alone, so a zero status does not yet prove that an image was written.
            ASSERT_FALSE(readFile(path).empty());
            EXPECT_EQ(codec.identifyFile(pathSpecifier(path), nullptr), Pixlore::ImageFormatCodec::kRecognised);
            std::unique_ptr<Pixlore::ReadImageFileInterface> file(codec.openReadFile(pathSpecifier(path)));
            ASSERT_TRUE(file && file->isValid());
            std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(file->openFrame(0));
            ASSERT_TRUE(frame);
            // Filled with one value per pixel for every kind, though only those with the alpha
            // flag compare it.
            std::vector<uint8_t> alpha;
            const Picture ours = readPicture(*frame, &alpha);
            const std::string reference = kind.reference;
            // "[0]" picks the first image, to match openFrame(0) on an animation. -auto-orient
            // turns a picture by its orientation tag, so our reader has to deliver it upright too,
            // and -depth 8 brings 16-bit samples down to bytes. Warnings are discarded, since run
            // returns the PNM stream itself. Quoting the path with its brackets keeps the shell
            // from treating them as a pattern.
            const Picture theirs =
                reference == "convert"
                    ? parsePnm(run("convert " + quoted(path + "[0]") + " -auto-orient -depth 8 ppm:- 2>/dev/null"))
                    : toolPicture(reference, path);
            // An empty text stands for equal pictures; any other text describes the mismatch and
            // appears in the failure.
            EXPECT_EQ(difference(ours, theirs), "");
            // Comes before the alpha check because that part is skipped for most kinds, and the
            // damaged copies are to be read for all of them.
            expectDamageSurvived(codec, path);
            if (!kind.alpha)
                continue;
            // The extracted alpha arrives as a gray PNM, which parsePnm also stores with three
            // samples per pixel. Pixel 5 is therefore compared with mask.rgb[15].
            const Picture mask = parsePnm(
                run("convert " + quoted(path + "[0]") + " -auto-orient -alpha extract -depth 8 pgm:- 2>/dev/null"));
            // The loop indexes the mask by the length of alpha, so the sizes must agree before it
            // starts.
            ASSERT_EQ(mask.rgb.size(), 3 * alpha.size());
            for (size_t at = 0; at < alpha.size(); ++at) {
                if (alpha[at] != mask.rgb[3 * at]) {
                    ADD_FAILURE() << "alpha of pixel " << at << ": " << int(alpha[at]) << " against "
                                  << int(mask.rgb[3 * at]);
                    // One report per file is enough; a channel that is wrong throughout would
                    // otherwise give one failure for each of its 851 pixels.
                    break;
                }
            }
        }
    }

    // Static because SetUpTestSuite is static and runs before any fixture object exists; the suite
    // owns the folder from there until TearDownTestSuite.
    static ScratchFolder* _shared;
};

// Null until SetUpTestSuite has found convert.
ScratchFolder* ReferenceDecode::_shared = nullptr;

// BMP pads each row to four bytes, and none of the row lengths here hides that: 37 pixels of 24
// bits take 111 bytes and get one more, 23 take 69 and get three. The "few" kinds use palettes
// with far fewer colours than the sample size allows, such as 5 of 16.
TEST_F(ReferenceDecode, Bmp)
{
    Pixlore::BmpFormatCodec codec;
    expectAll(codec,
              {
                  {"1bit", "convert src.pbm -type Bilevel BMP3:"},
                  {"1bit_os2", "convert src.pbm -type Bilevel BMP2:"},
                  {"4bit", "convert q16.ppm -type Palette BMP3:"},
                  {"4bit_few", "convert q5.ppm -type Palette BMP3:"},
                  {"4bit_os2", "convert q16.ppm -type Palette BMP2:"},
                  {"8bit", "convert q200.ppm -type Palette BMP3:"},
                  {"8bit_few", "convert q40.ppm -type Palette BMP3:"},
                  {"8bit_os2", "convert q200.ppm -type Palette BMP2:"},
                  {"8bit_gray", "convert src.pgm -type Grayscale BMP3:"},
                  {"8bit_rle", "convert q200.ppm -type Palette -compress RLE BMP3:"},
                  {"4bit_rle", "convert q12.ppm -type Palette -compress RLE BMP3:"},
                  {"24bit", "convert src.ppm -type TrueColor BMP3:"},
                  {"24bit_os2", "convert src.ppm -type TrueColor BMP2:"},
                  {"24bit_v5", "convert src.ppm -type TrueColor BMP:"},
                                    {"netpbm_1bit", "ppmtobmp -bpp=1 src.pbm >"},
                  {"netpbm_4bit", "cat q16.ppm | ppmtobmp -bpp=4 >"},
                  {"netpbm_8bit_os2", "cat q90.ppm | ppmtobmp -os2 -bpp=8 >"},
              },
              ".bmp");
}

// Sixteen colours come in two layouts, as four planes and as packed pixels, which take different
// ways of gathering a pixel's index.
TEST_F(ReferenceDecode, Pcx)
{
    Pixlore::PcxFormatCodec codec;
    expectAll(codec,
              {
                  {"1bit", "convert src.pbm -type Bilevel PCX:"},
                  {"8bit", "convert q200.ppm -type Palette PCX:"},
                  {"8bit_few", "convert q7.ppm -type Palette PCX:"},
                  {"8bit_gray", "convert src.pgm -type Grayscale PCX:"},
                  {"24bit", "convert src.ppm -type TrueColor PCX:"},
                  // ImageMagick reads the bits of a one-plane file without its colour map.
                  {"netpbm_1bit", "ppmtopcx -planes=1 src.pbm >", false, "pcxtoppm"},
                  {"netpbm_4planes", "cat q16.ppm | ppmtopcx -planes=4 >"},
                  {"netpbm_4packed", "cat q16.ppm | ppmtopcx -packed >"},
                  {"netpbm_8bit", "cat q120.ppm | ppmtopcx -8bit >"},
                  {"netpbm_24bit", "ppmtopcx -24bit src.ppm >"},
              },
              ".pcx");
}

// ImageMagick's pixel types each come raw and run-length coded, so a failure in only one of a pair
// points at the packing and not at the pixel format. ppmtotga compresses unless told -norle.
TEST_F(ReferenceDecode, Targa)
{
    Pixlore::TargaFormatCodec codec;
    expectAll(codec,
              {
                  {"24bit", "convert src.ppm -type TrueColor -compress None TGA:"},
                  {"24bit_rle", "convert src.ppm -type TrueColor -compress RLE TGA:"},
                  {"32bit", "convert src.png -type TrueColorAlpha -compress None TGA:", true},
                  {"32bit_rle", "convert src.png -type TrueColorAlpha -compress RLE TGA:", true},
                  {"cmap", "convert q200.ppm -type Palette -compress None TGA:"},
                  {"cmap_rle", "convert q30.ppm -type Palette -compress RLE TGA:"},
                  {"gray", "convert src.pgm -type Grayscale -compress None TGA:"},
                  {"gray_rle", "convert src.pgm -type Grayscale -compress RLE TGA:"},
                  {"netpbm_cmap", "cat q60.ppm | ppmtotga -cmap -norle >"},
                  {"netpbm_mono_rle", "ppmtotga -mono src.pgm >"},
              },
              ".tga");
}

// The second image of the animation is a negated picture with other colours, so opening the wrong
// frame cannot pass unnoticed. The transparent kind compares colour alone, as its alpha flag stays
// false.
TEST_F(ReferenceDecode, Gif)
{
    Pixlore::GifFormatCodec codec;
    expectAll(codec,
              {
                  {"2colours", "convert src.pbm -type Bilevel GIF:"},
                  {"5colours", "convert q5.ppm GIF:"},
                  {"16colours", "convert q16.ppm GIF:"},
                  {"256colours", "convert q256.ppm GIF:"},
                  {"gray", "convert src.pgm GIF:"},
                  {"interlaced", "convert q64.ppm -interlace GIF GIF:"},
                  {"transparent", "convert src.png -colors 20 GIF:"},
                  {"offset", "convert q16.ppm -page 50x40+5+3 GIF:"},
                  {"animation", "convert q16.ppm \\( q200.ppm -negate \\) GIF:"},
                  {"netpbm", "cat q100.ppm | ppmtogif >"},
                  {"netpbm_interlaced", "cat q33.ppm | ppmtogif -interlace >"},
              },
              ".gif");
}

// Tiles of 16x16 cover 37 by 23 pixels with six tiles, 48 by 32, so part of the edge tiles must be
// dropped. The alpha kinds ask for unassociated alpha, whose colour samples are not multiplied by
// it. The files t1.tif to t6.tif are steps towards a tiffcp kind; each has its own number because
// all kinds share the folder.
TEST_F(ReferenceDecode, Tiff)
{
    Pixlore::TiffFormatCodec codec(1);
    expectAll(codec,
              {
                  {"1bit", "convert src.pbm -type Bilevel -compress None TIFF:"},
                  {"1bit_g4", "convert src.pbm -type Bilevel -compress Group4 TIFF:"},
                  {"1bit_miniswhite", "convert src.pbm -type Bilevel -define quantum:polarity=min-is-white TIFF:"},
                  {"1bit_tiled", "convert src.pbm -type Bilevel -define tiff:tile-geometry=16x16 TIFF:"},
                  {"2bit_gray", "convert src.pgm -depth 2 -compress None TIFF:"},
                  {"4bit_gray", "convert src.pgm -depth 4 -compress LZW TIFF:"},
                  {"8bit_gray", "convert src.pgm -compress None TIFF:"},
                  {"8bit_gray_zip", "convert src.pgm -compress Zip TIFF:"},
                  {"8bit_gray_tiled", "convert src.pgm -define tiff:tile-geometry=16x16 TIFF:"},
                  {"8bit_miniswhite", "convert src.pgm -define quantum:polarity=min-is-white TIFF:"},
                  // ImageMagick reads 2- and 4-bit min-is-white samples as min-is-black.
                  {"4bit_miniswhite", "convert src.pgm -depth 4 -define quantum:polarity=min-is-white TIFF:", false,
                   "tifftopnm"},
                  {"4bit_palette", "convert q16.ppm -type Palette -compress None TIFF:"},
                  {"1bit_palette", "convert q2.ppm -type Palette -depth 1 -compress None TIFF:"},
                  {"2bit_palette", "convert q4.ppm -type Palette -depth 2 -compress None TIFF:"},
                  {"2bit_palette_lzw", "convert q4.ppm -type Palette -depth 2 -compress LZW TIFF:"},
                  {"8bit_palette", "convert q200.ppm -type Palette -compress None TIFF:"},
                  {"8bit_palette_lzw", "convert q90.ppm -type Palette -compress LZW TIFF:"},
                  {"8bit_palette_tiled", "convert q90.ppm -type Palette -define tiff:tile-geometry=16x16 TIFF:"},
                  {"24bit", "convert src.ppm -type TrueColor -compress None TIFF:"},
                  {"24bit_lzw", "convert src.ppm -type TrueColor -compress LZW TIFF:"},
                  {"24bit_packbits", "convert src.ppm -type TrueColor -compress RLE TIFF:"},
                  {"24bit_predictor", "convert src.ppm -type TrueColor -compress Zip -define tiff:predictor=2 TIFF:"},
                  {"24bit_tiled", "convert src.ppm -type TrueColor -define tiff:tile-geometry=16x16 TIFF:"},
                  {"24bit_tiled_lzw",
                   "convert src.ppm -type TrueColor -compress LZW -define tiff:tile-geometry=16x16 TIFF:"},
                  {"24bit_jpeg", "convert src.ppm -type TrueColor -compress JPEG TIFF:"},
                  {"24bit_bottomleft", "convert src.ppm -type TrueColor -orient BottomLeft TIFF:"},
                  {"24bit_topright", "convert src.ppm -type TrueColor -orient TopRight TIFF:"},
                  {"24bit_bottomright", "convert src.ppm -type TrueColor -orient BottomRight TIFF:"},
                  {"8bit_gray_predictor", "convert src.pgm -compress LZW -define tiff:predictor=2 TIFF:"},
                  {"1bit_lsb2msb", "convert src.pbm -type Bilevel -compress None t4.tif && tiffcp -f lsb2msb t4.tif"},
                  {"1bit_g3", "convert src.pbm -type Bilevel -compress Fax TIFF:"},
                  {"1bit_g3_2d", "convert src.pbm -type Bilevel -compress None t5.tif && tiffcp -c g3:2d t5.tif"},
                  {"24bit_msb", "convert src.ppm -type TrueColor -endian MSB TIFF:"},
                  {"32bit_unassociated", "convert src.png -define tiff:alpha=unassociated -compress None TIFF:", true},
                  {"32bit_unassociated_lzw", "convert src.png -define tiff:alpha=unassociated -compress LZW TIFF:",
                   true},
                  {"32bit_tiled",
                   "convert src.png -define tiff:alpha=unassociated -compress None -define tiff:tile-geometry=16x16 "
                   "TIFF:",
                   true},
                  {"32bit_tiled_zip",
                   "convert src.png -define tiff:alpha=unassociated -compress Zip -define tiff:tile-geometry=16x16 "
                   "TIFF:",
                   true},
                  {"32bit_tiled_lzw_ragged",
                   "convert src.png -define tiff:alpha=unassociated -compress None t6.tif && "
                   "tiffcp -t -w 32 -l 16 -c lzw t6.tif",
                   true},
                  {"tiffcp_strips", "convert src.ppm -compress None t1.tif && tiffcp -r 3 -c packbits t1.tif"},
                  {"tiffcp_gray_tiles", "convert src.pgm -compress None t2.tif && tiffcp -t -w 16 -l 16 -c lzw t2.tif"},
                  {"tiffcp_palette_separate", "convert q30.ppm -type Palette t3.tif && tiffcp -c zip t3.tif"},
              },
              ".tif");
}

// The 16-bit kinds are compared after reduction to 8 bits on both sides, so our rounding has to
// agree with ImageMagick's. Alpha is compared only where the flag is set; palette_trns checks
// colour alone.
TEST_F(ReferenceDecode, Png)
{
    Pixlore::PngFormatCodec codec;
    expectAll(codec,
              {
                  {"1bit_gray", "convert src.pbm -type Bilevel PNG:"},
                  {"2bit_palette", "convert q4.ppm PNG8:"},
                  {"4bit_palette", "convert q16.ppm PNG8:"},
                  {"8bit_palette", "convert q200.ppm PNG8:"},
                  {"8bit_gray", "convert src.pgm PNG8:"},
                  {"2bit_gray", "convert src.pgm -depth 2 PNG:"},
                  {"4bit_gray", "convert src.pgm -depth 4 PNG:"},
                  {"16bit_gray", "convert src.pgm -depth 16 PNG:"},
                  {"palette_trns", "convert src.png -colors 40 PNG8:"},
                  {"gray_alpha", "convert src.png -colorspace Gray -type GrayscaleAlpha PNG32:", true},
                  {"24bit", "convert src.ppm PNG24:"},
                  {"32bit", "convert src.png PNG32:", true},
                  {"64bit", "convert src.png -depth 16 PNG64:", true},
                  {"1bit_palette", "convert q2.ppm PNG8:"},
                  {"48bit", "convert src.ppm -depth 16 PNG48:"},
                  {"interlaced", "convert src.ppm -interlace PNG PNG24:"},
                  {"netpbm_gray", "pnmtopng src.pgm >"},
              },
              ".png");
}

// JPEG loses detail, so the yardstick is another decoding of the same file, never src.ppm. The
// match must be exact, which makes the inverse transform matter, and for the kinds with reduced
// chroma the way it is scaled back up as well: 1x1 keeps chroma at full size, 2x1 halves it
// across.
TEST_F(ReferenceDecode, Jfif)
{
    Pixlore::JfifFormatCodec codec;
    // Our frames take the fast integer inverse transform; libjpeg's own decoder is told the same.
    const char* const kFastDct = "djpeg -dct fast";
    expectAll(codec,
              {
                  {"colour", "convert src.ppm -quality 90 JPEG:", false, kFastDct},
                  {"colour_444", "convert src.ppm -sampling-factor 1x1 JPEG:", false, kFastDct},
                  {"colour_422", "convert src.ppm -sampling-factor 2x1 JPEG:", false, kFastDct},
                  {"gray", "convert src.pgm JPEG:", false, kFastDct},
                  {"progressive", "convert src.ppm -interlace JPEG JPEG:", false, kFastDct},
                  {"restarts", "convert src.ppm -define jpeg:restart-interval=1 JPEG:", false, kFastDct},
                  {"netpbm", "pnmtojpeg src.ppm >", false, kFastDct},
              },
              ".jpg");
}

// CALS raster holds bilevel pictures, so src.pbm is the one source that fits.
TEST_F(ReferenceDecode, Cals)
{
    Pixlore::CalsFormatCodec codec;
    expectAll(codec,
              {
                  {"bilevel", "convert src.pbm CALS:"},
              },
              ".cal");
}

// Covers both a palette picture and a true colour one, and a second writer for the palette form.
TEST_F(ReferenceDecode, Pict)
{
    Pixlore::PictFormatCodec codec;
    expectAll(codec,
              {
                  {"8bit", "convert q200.ppm -type Palette PICT:"},
                  {"32bit", "convert src.ppm -type TrueColor PICT:"},
                  {"netpbm", "cat q200.ppm | ppmtopict >"},
              },
              ".pct");
}
} // namespace

// Kinds our readers leave to others: the tools write them, identification
// calls them a variant it does not read, and no rows come of them.
TEST_F(ReferenceDecode, VariantsNotRead)
{
    // Declared ahead of the table, which keeps plain pointers to them; the three TIFF cases share
    // one codec.
    Pixlore::BmpFormatCodec bmp;
    Pixlore::PcxFormatCodec pcx;
    Pixlore::TiffFormatCodec tiff(1);
    struct Case {
        // Holds the extension already and is joined to the command without a gap, so every make in
        // this table must end in a format prefix.
        const char* name;
        const char* make;
        Pixlore::ImageFormatCodec* codec;
        bool rows; // whether a frame opened anyway still offers rows
    } cases[] = {
        {"alpha_bitfields.bmp", "convert src.png -type TrueColorAlpha BMP:", &bmp, true},
        {"rgba_planes.pcx", "convert src.png -type TrueColorAlpha PCX:", &pcx, false},
        {"rgb16.tif", "convert src.ppm -depth 16 -type TrueColor TIFF:", &tiff, false},
        {"rgba16.tif", "convert src.png -depth 16 -type TrueColorAlpha TIFF:", &tiff, false},
        {"separate.tif", "convert src.ppm -type TrueColor -interlace Plane TIFF:", &tiff, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = 0;
        run("cd " + quoted(_shared->path()) + " && " + c.make + c.name + " 2>&1", &status);
        ASSERT_EQ(status, 0);
        const std::string path = _shared->file(c.name);
        // The tools' files are sound, so the answer has to be the one for a known format in a form
        // we do not read, not a plain failure to recognise it.
        EXPECT_EQ(c.codec->identifyFile(pathSpecifier(path), nullptr), Pixlore::ImageFormatCodec::kUnsupportedVariant);
        std::unique_ptr<Pixlore::ReadImageFileInterface> file(c.codec->openReadFile(pathSpecifier(path)));
        // Refusing to open is a valid outcome for these files, so the case ends here without a
        // failure; the same goes for a missing frame below.
        if (!file || !file->isValid())
            continue;
        std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(file->openFrame(0));
        if (frame) {
            std::unique_ptr<Pixlore::RowIteratorInterface> rows(frame->getRowIterator());
            // Only whether an iterator is offered gets checked; no row is read. The BMP case
            // expects one although identification turned the file down, while the others expect
            // null.
            EXPECT_EQ(rows != nullptr, c.rows);
        }
    }
}
