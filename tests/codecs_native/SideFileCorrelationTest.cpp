// The side files of the codecs other than TIFF: a world file GDAL wrote
// beside an image reads with the corners GDAL gives, and what each codec
// writes beside its image reads back through the codec and, where GDAL
// reads the format, through gdalinfo.
#include "NativeCodecTestSupport.h"
#include "SideFileTestSupport.h"

#include "pixlore/codecs/bmp/BmpFormatCodec.h"
#include "pixlore/codecs/cals/CalsFormatCodec.h"
#include "pixlore/codecs/correlation/FormatCodecWorldCorrelation.h"
#include "pixlore/codecs/gif/GifFormatCodec.h"
#include "pixlore/codecs/jfif/JfifFormatCodec.h"
#include "pixlore/codecs/pcx/PcxFormatCodec.h"
#include "pixlore/codecs/pict/PictFormatCodec.h"
#include "pixlore/codecs/png/PngFormatCodec.h"
#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/targa/TargaFormatCodec.h"

#include <functional>

using namespace Pixlore;

namespace {

// The correlation the codec offers for the image, or null.
std::unique_ptr<FormatCodecCorrelation> correlationOf(ImageFormatCodec& codec, const std::string& path)
{
    // The file and the frame are closed on return, so the correlation handed back has to stand on
    // its own without them.
    std::unique_ptr<ReadImageFileInterface> file(codec.openReadFile(PixloreTest::pathSpecifier(path)));
    if (!file)
        return nullptr;
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
    if (!frame)
        return nullptr;
    FormatCodecPropertyInterface* found = frame->getProperty(FormatCodecPropertyInterface::kCorrelation);
    auto* correlation = dynamic_cast<FormatCodecCorrelation*>(found);
    // The caller owns what getProperty returns. A property of another type would leak if it were
    // not deleted here; deleting null does nothing.
    if (!correlation)
        delete found;
    return std::unique_ptr<FormatCodecCorrelation>(correlation);
}

// Uses EXPECT and not ASSERT, so one wrong value does not hide the other three. The label tells
// which format of the calling loop failed.
void expectPlaced(const FormatCodecCorrelation& correlation, double x, double y, double pixelX, double pixelY,
                  const char* label)
{
    Point3d origin;
    Vector2d pixel;
    correlation.getOrigin(origin);
    correlation.getPixelSize(pixel);
    EXPECT_NEAR(origin.x, x, 1e-9) << label;
    EXPECT_NEAR(origin.y, y, 1e-9) << label;
    EXPECT_NEAR(pixel.x, pixelX, 1e-9) << label;
    EXPECT_NEAR(pixel.y, pixelY, 1e-9) << label;
}

// One row of the write test. The factory gives each format a codec of its own, kind and bits
// describe the pixels handed to the writer, and gdalReads says whether gdalinfo can be asked for a
// second opinion.
struct Writer {
    const char* name;
    std::function<ImageFormatCodec*()> make;
    const char* extension;
    int32_t kind, bits;
    bool gdalReads;
};

} // namespace

TEST(SideFileCorrelation, WorldFilesGdalWroteReadWithItsCorners)
{
    SIDEFILE_REQUIRE_TOOL("gdal_translate");
    PixloreTest::ScratchFolder folder;
    const std::string pgm = folder.file("plan.pgm");
    // A binary PGM: a text header, then 40 x 20 = 800 bytes of one gray value. The pixels don't
    // matter here, only the size does.
    PixloreTest::writeFile(pgm, "P5\n40 20\n255\n" + std::string(40 * 20, '\x40'));
    struct Case {
        const char* format;
        const char* file;
        std::function<ImageFormatCodec*()> make;
    } cases[] = {
        {"PNG", "plan.png", [] { return new PngFormatCodec; }},
        {"JPEG", "plan.jpg", [] { return new JfifFormatCodec; }},
        {"GIF", "plan.gif", [] { return new GifFormatCodec; }},
    };
    for (const Case& c : cases) {
        const std::string image = folder.file(c.file);
        // The corners are given as upper-left x and y, then lower-right x and y. The extent of 80
        // by 10 units over 40 by 20 pixels gives the pixel size of 2 x 0.5 expected below.
        SideFileTest::ToolRun made = SideFileTest::runTool({"gdal_translate", "-q", "-of", c.format, "-co",
                                                            "WORLDFILE=YES", "-a_ullr", "1000", "2010", "1080", "2000",
                                                            pgm, image});
        ASSERT_EQ(made.status, 0) << made.output;
        std::unique_ptr<ImageFormatCodec> codec(c.make());
        std::unique_ptr<FormatCodecCorrelation> correlation = correlationOf(*codec, image);
        ASSERT_TRUE(correlation) << c.format;
        // The origin is the outer lower-left corner; 40 x 20 pixels of 2 x 0.5.
        expectPlaced(*correlation, 1000, 2000, 2, 0.5, c.format);
    }
}

TEST(SideFileCorrelation, WorldFilesBesideReadOnlyFormatsRead)
{
    if (!NativeTest::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    PixloreTest::ScratchFolder folder;
    // The first two world files have an extension made for the image format, the third the general
    // "wld". That image has a base name of its own, so plan.pcw from the case before can't be
    // taken for its world file.
    struct Case {
        const char* target;
        const char* world;
        std::function<ImageFormatCodec*()> make;
    } cases[] = {
        {"GIF:plan.gif", "plan.gfw", [] { return new GifFormatCodec; }},
        {"PICT:plan.pct", "plan.pcw", [] { return new PictFormatCodec; }},
        {"PICT:plain.pict", "plain.wld", [] { return new PictFormatCodec; }},
    };
    for (const Case& c : cases) {
        const std::string target = c.target;
        // The part before the colon tells ImageMagick which format to write and is not part of the
        // file name.
        const std::string image = folder.file(target.substr(target.find(':') + 1));
        // The target is a relative name, so the command changes into the scratch folder first.
        NativeTest::run("cd " + NativeTest::quoted(folder.path()) + " && convert -size 40x20 xc:gray " + c.target);
        // Pixels of 2 x 0.5, the upper-left one centred on (1001, 2009.75).
        PixloreTest::writeFile(folder.file(c.world), "2\n0\n0\n-0.5\n1001\n2009.75\n");
        std::unique_ptr<ImageFormatCodec> codec(c.make());
        std::unique_ptr<FormatCodecCorrelation> correlation = correlationOf(*codec, image);
        ASSERT_TRUE(correlation) << c.target;
        expectPlaced(*correlation, 1000, 2000, 2, 0.5, c.target);
        std::unique_ptr<ReadImageFileInterface> file(codec->openReadFile(PixloreTest::pathSpecifier(image)));
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
        std::unique_ptr<FormatCodecPropertySetIterator> properties(frame->getProperties());
        // The iterator has to agree with getProperty: the side file adds one property to the set
        // and is not listed twice.
        EXPECT_EQ(properties->getCount(), 1) << c.target;
    }
}

TEST(SideFileCorrelation, WhatTheCodecsWriteBesideTheImageReadsBack)
{
    PixloreTest::ScratchFolder folder;
    const Writer writers[] = {
        {"PNG", [] { return new PngFormatCodec; }, "png", kGrayKind, 8, true},
        {"JPEG", [] { return new JfifFormatCodec; }, "jpg", kGrayKind, 8, true},
        {"BMP", [] { return new BmpFormatCodec; }, "bmp", kGrayKind, 8, true},
        {"PCX", [] { return new PcxFormatCodec; }, "pcx", kGrayKind, 8, false},
        {"Targa", [] { return new TargaFormatCodec; }, "tga", kGrayKind, 8, false},
        {"CALS", [] { return new CalsFormatCodec; }, "cal", kBitonalKind, 1, false},
    };
    // GDAL is optional here: without it the codecs are still checked against their own side files,
    // and only the comparison with gdalinfo is left out.
    const bool haveGdal = !SideFileTest::findTool("gdalinfo").empty();
    for (const Writer& w : writers) {
        const std::string path = folder.file(std::string("placed.") + w.extension);
        std::unique_ptr<ImageFormatCodec> codec(w.make());
        // The correlation is tied to the path of the image about to be written and filled in
        // before the write, since writeThrough receives it together with the rows.
        FormatCodecWorldCorrelation world(PixloreTest::pathSpecifier(path));
        world.setOrigin(Point3d{500, 300, 0});
        world.setPixelSize(Vector2d(0.5, 0.5));
        world.setUnits(4);
        // 16 pixels take 16 / 8 = 2 bytes at one bit each and 16 bytes at eight bits.
        const int32_t width = 16, rowBytes = w.bits == 1 ? 2 : 16;
        std::vector<std::string> rows(10, std::string(size_t(rowBytes), w.bits == 1 ? '\0' : '\x80'));
        ASSERT_GE(NativeTest::writeThrough(*codec, path, w.kind, w.bits, w.bits, width,
                                           rowBytes, rows, {}, &world),
                  0)
            << w.name;
        // The codec opens the image anew, so the values can only come from what was written to
        // disk.
        std::unique_ptr<FormatCodecCorrelation> back = correlationOf(*codec, path);
        ASSERT_TRUE(back) << w.name << ": no side file read back";
        expectPlaced(*back, 500, 300, 0.5, 0.5, w.name);
        if (w.gdalReads && haveGdal) {
            // GDAL counts from the upper-left corner, the codec from the lower-left: 10 rows of
            // 0.5 put the top at 300 + 5 = 305, and the row step is negative. The order is x
            // origin, pixel width, row rotation, y origin, column rotation, row step.
            std::vector<double> expected = {500, 0.5, 0, 305, 0, -0.5};
            std::vector<double> geoTransform = SideFileTest::gdalGeoTransform(path);
            ASSERT_EQ(geoTransform.size(), 6u) << w.name;
            for (int term = 0; term < 6; ++term)
                EXPECT_NEAR(geoTransform[size_t(term)], expected[size_t(term)], 1e-9) << w.name << " term " << term;
        }
    }
}

TEST(SideFileCorrelation, WriteFramesOfferTheirSideFilesOnlyForAFile)
{
    PixloreTest::ScratchFolder folder;
    PngFormatCodec png;
    BmpFormatCodec bmp;
    // The list holds plain pointers because both codecs live on the stack and must not be deleted
    // through it.
    for (ImageFormatCodec* codec : std::initializer_list<ImageFormatCodec*>{&png, &bmp}) {
        std::unique_ptr<WriteImageFileInterface> file(codec->createWriteFile());
        // The specifier is set before the frame is created, so the frame already has a path from
        // which to offer a side file. No pixels are written in this test.
        ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(folder.file("offered.img"))));
        std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
        ASSERT_TRUE(frame);
        // The property belongs to the caller even though it is only looked at, hence the
        // unique_ptr.
        std::unique_ptr<FormatCodecPropertyInterface> first(
            frame->getProperty(FormatCodecPropertyInterface::kCorrelation));
        EXPECT_TRUE(dynamic_cast<FormatCodecWorldCorrelation*>(first.get()));
    }
}
