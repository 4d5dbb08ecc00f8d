// Writing TIFF files: what we write, tiffinfo, tiffdump and gdalinfo read
// with the tags we set, and we read back pixel for pixel.
#include "TiffTestSupport.h"

#include "pixlore/models/DataModel.h"
#include "pixlore/codecs/WriteImageFileInterface.h"
#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/tiff/TiffProperties.h"
#include "pixlore/codecs/tiff/TiffWriteFile.h"

#include <algorithm>
#include <sys/stat.h>

using namespace Pixlore;
using PixloreTest::ScratchFolder;
using TiffTest::Decoded;
using TiffTest::decode;
using TiffTest::runTool;

namespace {

// Rows held in memory, as the library's write descriptor hands them over.
class HeldRows : public RowIteratorInterface {
public:
    // The rows are taken by value and moved in, so the iterator owns its data and the caller's
    // image stays usable for the later comparison. Width and bytes per row are given separately,
    // which lets a test make them disagree with a frame.
    HeldRows(int32_t width, int32_t bytesPerRow, std::vector<std::vector<uint8_t>> rows)
        : _width(width), _bytesPerRow(bytesPerRow), _rows(std::move(rows)), _at(0)
    {
    }
    int32_t getBytesPerRow() const override { return _bytesPerRow; }
    // Copies the current row without advancing. Every held row needs at least _bytesPerRow bytes,
    // and the position must still be below the row count.
    void getRow(DataBuffer& row) override { std::memcpy(row.data(), _rows[_at].data(), size_t(_bytesPerRow)); }
    // The step past the last row still gives true: with four rows the fourth call returns true and
    // the fifth false. Rows are therefore counted with getRowCount, as decode does, and not by
    // this result.
    bool next() override { return ++_at <= _rows.size(); }
    int32_t getRowCount() const override { return int32_t(_rows.size()); }
    int32_t getWidth() const override { return _width; }
    // Rewinding lets the same object be handed to a second write.
    void start() override { _at = 0; }
    void finish() override {}

private:
    int32_t _width;
    int32_t _bytesPerRow;
    std::vector<std::vector<uint8_t>> _rows;
    size_t _at;
};

// Filled by position in this order throughout the tests. sampleBits is the room a pixel takes in
// memory and bitsUsed the part that carries data: 32 and 24 for colour without alpha, 16 and 12
// for twelve-bit data, 8 and 4 for small samples held one to a byte. The height is the number of
// rows.
struct Image {
    int32_t kind, sampleBits, bitsUsed, width;
    std::vector<std::vector<uint8_t>> rows;
    int32_t bytesPerRow;
};

Image grayImage(int32_t width, int32_t height)
{
    Image image{3, 8, 8, width, {}, width};
    // One flat pattern is cut into rows; at width 30, row 2 takes the bytes from 60 up to but not
    // including 90.
    std::vector<uint8_t> pixels = TiffTest::grayPattern(width, height);
    for (int32_t y = 0; y < height; ++y)
        image.rows.emplace_back(pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
    return image;
}

Image rgbImage(int32_t width, int32_t height, int32_t bitsUsed)
{
    // Colour rows hold four bytes a pixel whatever bitsUsed says. With 24 bits the fourth byte is
    // 255, the opaque alpha that reading gives back, so written and decoded rows compare directly.
    // With 32 bits it varies with x.
    Image image{1, 32, bitsUsed, width, {}, 4 * width};
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row;
        for (int32_t x = 0; x < width; ++x)
            row.insert(row.end(), {uint8_t(x * 3), uint8_t(y * 5), uint8_t(x + y), uint8_t(bitsUsed == 32 ? x * 9 : 255)});
        image.rows.push_back(row);
    }
    return image;
}

// Creates a frame and gives it the image's description. The caller owns the result, which is null
// when the file gives no frame, for example because it accepted no target. The description has to
// be set before properties are asked for, since the compressions on offer depend on it.
TiffWriteFileFrame* describe(WriteImageFileInterface& file, const Image& image)
{
    auto* frame = dynamic_cast<TiffWriteFileFrame*>(file.createFrame());
    if (!frame)
        return nullptr;
    frame->setColorModelKind(image.kind);
    frame->setSize(int32_t(image.rows.size()), image.width);
    frame->setBitsPerPixel(image.sampleBits);
    frame->setBitsUsedPerPixel(image.bitsUsed);
    return frame;
}

// Writes the image as one frame, after the properties the setup gives.
template <class Setup>
int32_t writeImage(TiffFormatCodec& codec, const std::string& path, const Image& image, Setup setup)
{
    // The file object lives only in this function, so it is destroyed before the caller reads the
    // path with a tool or the codec. The result is -1 when the target is refused, otherwise what
    // writeFrame gives, which is 1 for a first frame that succeeds.
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    if (!file->setFileSpecifier(PixloreTest::pathSpecifier(path)))
        return -1;
    std::unique_ptr<TiffWriteFileFrame> frame(describe(*file, image));
    // Runs after the frame has its description and before any row is written, the moment when
    // properties can be fetched, changed and set.
    setup(*frame);
    HeldRows rows(image.width, image.bytesPerRow, image.rows);
    return file->writeFrame(frame.get(), &rows);
}

int32_t writeImage(TiffFormatCodec& codec, const std::string& path, const Image& image)
{
    return writeImage(codec, path, image, [](TiffWriteFileFrame&) {});
}

std::string dump(const std::string& path)
{
    return runTool({"tiffdump", path}).output;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(TiffWrite, AFrameWrittenWithoutPropertiesIsACorrectImage)
{
    SIDEFILE_REQUIRE_TOOL("tiffinfo");
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    Image gray = grayImage(30, 11);
    ASSERT_EQ(writeImage(codec, folder.file("gray.tif"), gray), 1);
    std::string info = runTool({"tiffinfo", folder.file("gray.tif")}).output;
    // The tags are checked through tiffinfo because reading back with the same codec could hide a
    // mistake made alike in both directions.
    EXPECT_TRUE(contains(info, "Photometric Interpretation: min-is-black")) << info;
    EXPECT_TRUE(contains(info, "Bits/Sample: 8")) << info;
    Decoded decoded;
    ASSERT_TRUE(decode(codec, folder.file("gray.tif"), 0, decoded));
    EXPECT_EQ(decoded.rows, gray.rows);
}

TEST(TiffWrite, LayoutsAndCompressionsRoundTrip)
{
    ScratchFolder folder;
    TiffFormatCodec codec(2);
    // The cases mix compressions with strips, tiles and a single block. Sizes such as 100 by 70
    // and 70 by 40 make partial blocks at the edges likely.
    struct Case {
        Image image;
        int32_t compression;
        int32_t organization;
    } cases[] = {
        {grayImage(100, 70), TiffCompressionType::kLzw, TiffDataOrganization::kStrips},
        {grayImage(100, 70), TiffCompressionType::kDeflate, TiffDataOrganization::kTiles},
        {grayImage(100, 70), TiffCompressionType::kPackBits, TiffDataOrganization::kSingleBlock},
        {rgbImage(70, 40, 24), TiffCompressionType::kLzw, TiffDataOrganization::kTiles},
        {rgbImage(70, 40, 24), TiffCompressionType::kNone, TiffDataOrganization::kStrips},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::string path = folder.file("case" + std::to_string(index++) + ".tif");
        ASSERT_EQ(writeImage(codec, path, c.image,
                             [&](TiffWriteFileFrame& frame) {
                                 // The numbers passed to getProperty select the property: 2 gives
                                 // the compression and 4 the data organization, as the casts
                                 // confirm. The caller owns the object it gets and has to hand it
                                 // back through setProperty after changing it.
                                 std::unique_ptr<FormatCodecPropertyInterface> compression(frame.getProperty(2));
                                 auto* set = dynamic_cast<TiffCompression*>(compression.get());
                                 // A failed assertion here leaves the lambda only. The failure is
                                 // recorded, but writeImage still goes on to write the frame.
                                 ASSERT_TRUE(set && set->selectCompressionType(c.compression));
                                 EXPECT_TRUE(frame.setProperty(set));
                                 std::unique_ptr<FormatCodecPropertyInterface> layout(frame.getProperty(4));
                                 auto* organization = dynamic_cast<TiffDataOrganization*>(layout.get());
                                 ASSERT_TRUE(organization && organization->setOrganization(c.organization));
                                 EXPECT_TRUE(frame.setProperty(organization));
                             }),
                  1)
            << path;
        Decoded decoded;
        ASSERT_TRUE(decode(codec, path, 0, decoded)) << path;
        std::vector<std::vector<uint8_t>> expected = c.image.rows;
        EXPECT_EQ(decoded.rows, expected) << path;
        // With -D tiffinfo also reads the image data, so status 0 shows that libtiff itself can
        // decode what was written.
        EXPECT_EQ(runTool({"tiffinfo", "-D", path}).status, 0) << path;
    }
}

TEST(TiffWrite, ToolsReadTheTagsWeSet)
{
    SIDEFILE_REQUIRE_TOOL("tiffdump");
    SIDEFILE_REQUIRE_TOOL("gdalinfo");
    ScratchFolder folder;
    TiffFormatCodec codec(1);
    std::string path = folder.file("tags.tif");
    ASSERT_EQ(writeImage(codec, path, rgbImage(20, 10, 24),
                         [](TiffWriteFileFrame& frame) {
                             // The text and the properties are locals of this lambda and are gone
                             // before writeFrame runs, so the frame has to keep what it needs when
                             // setProperty is called.
                             StringBuffer text = PixloreTest::narrowText("Plan of the ground floor");
                             TiffText description(kTiffImageDescription, &text);
                             EXPECT_TRUE(frame.setProperty(&description));
                             TiffDensity density(1, 1, FormatCodecDensity::kPerInch);
                             density.setResolution(300, 150);
                             EXPECT_TRUE(frame.setProperty(&density));
                             TiffTransparency alpha;
                             EXPECT_TRUE(frame.setProperty(&alpha));
                         }),
              1);
    std::string dumped = dump(path);
    // The count is 25 because a TIFF ASCII value includes its closing zero byte: 24 characters and
    // one more.
    EXPECT_TRUE(contains(dumped, "ImageDescription (270) ASCII (2) 25<Plan of the ground floor")) << dumped;
    // The image says 24 bits used, which alone means three colours; the transparency property is
    // what makes the fourth byte a stored sample.
    EXPECT_TRUE(contains(dumped, "SamplesPerPixel (277) SHORT (3) 1<4>")) << dumped;
    // The fourth sample is declared unassociated alpha.
    EXPECT_TRUE(contains(dumped, "ExtraSamples (338) SHORT (3) 1<2>")) << dumped;
    EXPECT_TRUE(contains(dumped, "XResolution (282) RATIONAL (5) 1<300>")) << dumped;
    std::string info = runTool({"gdalinfo", path}).output;
    EXPECT_TRUE(contains(info, "Size is 20, 10")) << info;
    EXPECT_TRUE(contains(info, "ColorInterp=Alpha")) << info;
    Decoded decoded;
    ASSERT_TRUE(decode(codec, path, 0, decoded));
    // Written as 24 bits but read as 32, since the file now declares an alpha sample. The rows
    // still match because that byte was 255 throughout.
    EXPECT_EQ(decoded.bits, 32);
    EXPECT_EQ(decoded.rows, rgbImage(20, 10, 24).rows);
}

TEST(TiffWrite, BitsUsedBelowTheDataTypeGiveTheLargestValue)
{
    SIDEFILE_REQUIRE_TOOL("tiffdump");
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    // Three 16-bit values a row, low byte first: 0, 4095, 1 and then 2, 3, 4. The pair 0xFF, 0x0F
    // is 0x0FFF, the largest value twelve bits can hold.
    Image data{0, 16, 12, 3, {{0, 0, 0xFF, 0x0F, 1, 0}, {2, 0, 3, 0, 4, 0}}, 6};
    std::string path = folder.file("twelve.tif");
    ASSERT_EQ(writeImage(codec, path, data), 1);
    std::string dumped = dump(path);
    // 2^12 - 1 = 4095. The tag records the used range while each sample keeps its 16 bits.
    EXPECT_TRUE(contains(dumped, "MaxSampleValue (281) SHORT (3) 1<4095>")) << dumped;
    Decoded decoded;
    ASSERT_TRUE(decode(codec, path, 0, decoded));
    EXPECT_EQ(decoded.bits, 12);
    // Rows come back with two bytes a sample, not packed to twelve bits.
    EXPECT_EQ(decoded.rows, data.rows);
}

TEST(TiffWrite, SmallSamplesArePackedAndReadBack)
{
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    // 4-bit palette indexes and 2-bit grays, one byte a pixel on the way in.
    Image palette{2, 8, 4, 5, {{1, 2, 3, 4, 5}}, 5};
    std::string path = folder.file("four.tif");
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(path)));
    std::unique_ptr<TiffWriteFileFrame> frame(describe(*file, palette));
    // Sixteen colours, one for each value a 4-bit index can take, three bytes each and 48 in all.
    std::vector<uint8_t> rgb;
    for (int entry = 0; entry < 16; ++entry)
        rgb.insert(rgb.end(), {uint8_t(entry * 16), uint8_t(255 - entry), uint8_t(entry)});
    // setPalette receives a bare pointer, so the count that tells how much to read from it is set
    // first.
    frame->setPaletteCount(16);
    frame->setPalette(rgb.data());
    HeldRows rows(5, 5, palette.rows);
    ASSERT_EQ(file->writeFrame(frame.get(), &rows), 1);
    // Frame and file are released by hand, the frame first, so that the file is closed before
    // tiffdump and the codec open it.
    frame.reset();
    file.reset();
    std::string dumped = dump(path);
    // The dump proves the packing: five indexes of 4 bits need 20 bits, three bytes a row in place
    // of five.
    EXPECT_TRUE(contains(dumped, "BitsPerSample (258) SHORT (3) 1<4>")) << dumped;
    Decoded decoded;
    ASSERT_TRUE(decode(codec, path, 0, decoded));
    EXPECT_EQ(decoded.kind, 2);
    EXPECT_EQ(decoded.rows, palette.rows);

    // The four levels of a 2-bit gray spread over eight bits are multiples of 85: 0, 85, 170 and
    // 255. Only such values can survive the trip through two bits unchanged.
    Image grays{3, 8, 2, 6, {{0, 85, 170, 255, 255, 0}}, 6};
    ASSERT_EQ(writeImage(codec, folder.file("two.tif"), grays), 1);
    ASSERT_TRUE(decode(codec, folder.file("two.tif"), 0, decoded = Decoded()));
    EXPECT_EQ(decoded.bits, 2);
    EXPECT_EQ(decoded.rows, grays.rows);
}

TEST(TiffWrite, PaletteColoursKeepTheirFullRange)
{
    SIDEFILE_REQUIRE_TOOL("convert");
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    // Fewer entries than 2^4, white among them: the tools read each colour as given.
    const std::vector<uint8_t> rgb = {255, 255, 255, 0, 0, 0, 10, 128, 254, 1, 254, 255, 200, 100, 50};
    // Both depths have room for more than the five colours given, 256 and 16 entries.
    struct Case {
        int32_t bitsUsed;
        const char* name;
    } cases[] = {{8, "eight.tif"}, {4, "four.tif"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image palette{2, 8, c.bitsUsed, 5, {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}}, 5};
        const std::string path = folder.file(c.name);
        std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
        ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(path)));
        std::unique_ptr<TiffWriteFileFrame> frame(describe(*file, palette));
        // A TIFF colour map holds 16-bit values, so 255 has to become 65535. Stored as 255 * 256 =
        // 65280 it would come back as 254 from a reader that divides by 257, which is why white
        // and values such as 254 and 1 are in the palette.
        frame->setPaletteCount(5);
        frame->setPalette(rgb.data());
        HeldRows rows(5, 5, palette.rows);
        ASSERT_EQ(file->writeFrame(frame.get(), &rows), 1);
        frame.reset();
        file.reset();
        // The whole PPM is built, header included, because the converted output is compared byte
        // for byte.
        std::string expected = "P6\n5 2\n255\n";
        // Each index is replaced by its three colour bytes; index 2 takes bytes 6 to 8 of the
        // palette, which are 10, 128 and 254.
        for (const auto& row : palette.rows)
            for (uint8_t index : row)
                expected.append(reinterpret_cast<const char*>(&rgb[3 * index]), 3);
        SideFileTest::ToolRun converted = runTool({"convert", path, "-depth", "8", "ppm:-"});
        ASSERT_EQ(converted.status, 0) << converted.output;
        EXPECT_EQ(converted.output, expected);
        Decoded decoded;
        ASSERT_TRUE(decode(codec, path, 0, decoded));
        // The tool comparison checks colours; this one checks that the indexes themselves were not
        // renumbered.
        EXPECT_EQ(decoded.rows, palette.rows);
    }
}

TEST(TiffWrite, TwoFramesGiveTwoDirectories)
{
    SIDEFILE_REQUIRE_TOOL("tiffinfo");
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    std::string path = folder.file("two.tif");
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(path)));
    // The frames differ in size, kind and depth, so settings of the first that carried over to the
    // second would disturb its rows.
    Image first = grayImage(10, 4), second = rgbImage(7, 3, 24);
    for (const Image* image : {&first, &second}) {
        std::unique_ptr<TiffWriteFileFrame> frame(describe(*file, *image));
        HeldRows rows(image->width, image->bytesPerRow, image->rows);
        file->writeFrame(frame.get(), &rows);
    }
    // The file object must be gone before tiffinfo reads the path.
    file.reset();
    std::string info = runTool({"tiffinfo", path}).output;
    size_t directories = 0;
    // The search resumes one character after each hit; without that step it would find the same
    // heading forever.
    for (size_t at = 0; (at = info.find("TIFF Directory", at)) != std::string::npos; ++at)
        ++directories;
    EXPECT_EQ(directories, 2u) << info;
    Decoded decoded;
    ASSERT_TRUE(decode(codec, path, 1, decoded));
    EXPECT_EQ(decoded.rows, second.rows);
}

TEST(TiffWrite, ExistingFilesAreNeverWrittenOver)
{
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    std::string path = folder.file("there.tif");
    PixloreTest::writeFile(path, "keep me");
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    // The target is refused as soon as it is named, before any frame exists.
    EXPECT_FALSE(file->setFileSpecifier(PixloreTest::pathSpecifier(path)));
    // A file that has accepted no target gives no frame either, so callers have to check for null.
    EXPECT_EQ(file->createFrame(), nullptr);
    // The content is compared only after the object is destroyed, so a write at closing time would
    // show as well.
    file.reset();
    EXPECT_EQ(PixloreTest::readFile(path), "keep me");
    // A file given no frame leaves nothing behind.
    std::string unused = folder.file("unused.tif");
    file.reset(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(unused)));
    file.reset();
    struct stat status;
    // A result other than 0 means there is no file at that path.
    EXPECT_NE(stat(unused.c_str(), &status), 0);
    EXPECT_EQ(codec.createWriteStream(nullptr), nullptr);
}

TEST(TiffWrite, RowsOfAnotherSizeAreNotWritten)
{
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(folder.file("size.tif"))));
    Image gray = grayImage(10, 4);
    std::unique_ptr<TiffWriteFileFrame> frame(describe(*file, gray));
    // Only the width is wrong here, 9 against the frame's 10; the ten bytes a row would fit. The
    // refusal therefore cannot come from the byte count.
    HeldRows narrower(9, 10, gray.rows);
    EXPECT_EQ(file->writeFrame(frame.get(), &narrower), 0);
    HeldRows rows(10, 10, gray.rows);
    // The refused attempt leaves the frame usable, and the right rows then make it the first one
    // written.
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    // Writing the same frame again still gives 1: the result counts the frames in the file, and
    // this one is not added a second time.
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
}

TEST(TiffWrite, RowsTheLibraryCannotEncodeLeaveTheFrameUnwritten)
{
    ScratchFolder folder;
    TiffFormatCodec codec(2);
    // JPEG takes neither 4-bit samples nor a palette, and neither frame offers
    // it; they get the compression chosen for an 8-bit gray one.
    std::unique_ptr<FormatCodecPropertyInterface> grayJpeg;
    {
        // The inner block ends the gray file and its frame while the compression property lives
        // on, owned by grayJpeg, for use on the frames below.
        std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
        ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(folder.file("gray.tif"))));
        std::unique_ptr<TiffWriteFileFrame> frame(describe(*file, grayImage(4, 4)));
        grayJpeg.reset(frame->getProperty(2));
        auto* set = dynamic_cast<TiffCompression*>(grayJpeg.get());
        ASSERT_TRUE(set && set->selectCompressionType(TiffCompressionType::kJpeg));
    }
    // Each case pairs a frame JPEG cannot take with another data organization, so the refusal is
    // tried for a single block, tiles and strips.
    struct Case {
        const char* name;
        Image image;
        bool ownCompression;
        int32_t organization;
    } cases[] = {
        {"four.tif", {3, 8, 4, 9, std::vector<std::vector<uint8_t>>(5, std::vector<uint8_t>(9, 3)), 9}, false,
         TiffDataOrganization::kSingleBlock},
        {"tiles.tif", {2, 8, 8, 9, std::vector<std::vector<uint8_t>>(5, std::vector<uint8_t>(9, 1)), 9}, false,
         TiffDataOrganization::kTiles},
        {"strips.tif", {2, 8, 8, 9, std::vector<std::vector<uint8_t>>(300, std::vector<uint8_t>(9, 1)), 9}, false,
         TiffDataOrganization::kStrips},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        {
            std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
            ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(path)));
            std::unique_ptr<TiffWriteFileFrame> frame(describe(*file, c.image));
            std::vector<uint8_t> rgb(3 * 256, 128);
            frame->setPaletteCount(256);
            frame->setPalette(rgb.data());
            // Every case gets its own clone, so grayJpeg stays as it is for the next one.
            // setProperty accepts the foreign compression; the failure comes only when rows are
            // written.
            std::unique_ptr<FormatCodecPropertyInterface> compression(c.ownCompression ? frame->getProperty(2)
                                                                                       : grayJpeg->clone());
            auto* set = dynamic_cast<TiffCompression*>(compression.get());
            ASSERT_TRUE(set && set->selectCompressionType(TiffCompressionType::kJpeg));
            EXPECT_TRUE(frame->setProperty(set));
            std::unique_ptr<FormatCodecPropertyInterface> layout(frame->getProperty(4));
            auto* organization = dynamic_cast<TiffDataOrganization*>(layout.get());
            ASSERT_TRUE(organization && organization->setOrganization(c.organization));
            ASSERT_TRUE(frame->setProperty(organization));
            HeldRows rows(c.image.width, c.image.bytesPerRow, c.image.rows);
            // The result is the count of frames written, so 0 means the frame did not get in.
            EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0);
        }
        // The block above has closed the file by now. With its only frame failed, nothing may
        // remain at the path.
        struct stat status;
        EXPECT_NE(stat(path.c_str(), &status), 0);
    }
}

TEST(TiffWrite, EveryOfferedCompressionCanBeWritten)
{
    SIDEFILE_REQUIRE_TOOL("tiffinfo");
    ScratchFolder folder;
    TiffFormatCodec codec(2);
    auto filled = [](int32_t height, int32_t bytes, uint8_t value) {
        return std::vector<std::vector<uint8_t>>(size_t(height), std::vector<uint8_t>(size_t(bytes), value));
    };
    // The flag says whether JPEG must be among the compressions offered: for 8-bit gray and for
    // colour, with or without alpha, but not for one-bit, packed, 16-bit or palette images.
    struct Case {
        const char* name;
        Image image;
        bool jpeg;
    } cases[] = {
        {"bitonal", {4, 1, 1, 12, filled(5, 2, 0x5A), 2}, false},
        {"gray2", {3, 8, 2, 9, filled(5, 9, 2), 9}, false},
        {"gray4", {3, 8, 4, 9, filled(5, 9, 7), 9}, false},
        {"gray8", grayImage(9, 5), true},
        {"data16", {0, 16, 16, 9, filled(5, 18, 0x31), 18}, false},
        {"palette4", {2, 8, 4, 9, filled(5, 9, 3), 9}, false},
        {"palette8", {2, 8, 8, 9, filled(5, 9, 200), 9}, false},
        {"rgb", rgbImage(9, 5, 24), true},
        {"rgba", rgbImage(9, 5, 32), true},
    };
    for (const Case& c : cases) {
        // The types are collected first from a frame that is never written, because each of them
        // then needs a file and a frame of its own.
        std::vector<int32_t> types;
        {
            std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
            ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(folder.file(std::string(c.name) + ".tif"))));
            std::unique_ptr<TiffWriteFileFrame> frame(describe(*file, c.image));
            std::unique_ptr<FormatCodecPropertyInterface> offer(frame->getProperty(2));
            auto* set = dynamic_cast<TiffCompression*>(offer.get());
            ASSERT_TRUE(set) << c.name;
            // Members of the set that are not compression types are passed over.
            for (int32_t at = 0; at < set->getCount(); ++at)
                if (auto* member = dynamic_cast<const TiffCompressionType*>(set->getProperty(at)))
                    types.push_back(member->getCompressionType());
        }
        // Counting, instead of searching, also catches JPEG being offered twice.
        EXPECT_EQ(std::count(types.begin(), types.end(), TiffCompressionType::kJpeg), c.jpeg ? 1 : 0) << c.name;
        for (int32_t type : types) {
            // The type number goes into the name because setFileSpecifier refuses a path that
            // already exists.
            const std::string path = folder.file(std::string(c.name) + "-" + std::to_string(type) + ".tif");
            SCOPED_TRACE(path);
            std::vector<uint8_t> rgb(3 * 256, 90);
            EXPECT_EQ(writeImage(codec, path, c.image,
                                 [&](TiffWriteFileFrame& frame) {
                                     // The palette is given to every kind of image, and frames
                                     // that are not palette images have to write correctly all the
                                     // same.
                                     frame.setPaletteCount(256);
                                     frame.setPalette(rgb.data());
                                     std::unique_ptr<FormatCodecPropertyInterface> offer(frame.getProperty(2));
                                     auto* set = dynamic_cast<TiffCompression*>(offer.get());
                                     ASSERT_TRUE(set && set->selectCompressionType(type));
                                     EXPECT_TRUE(frame.setProperty(set));
                                 }),
                      1);
            // Pixel values are not compared in this test; it asks only whether libtiff can read
            // the data of each file.
            EXPECT_EQ(runTool({"tiffinfo", "-D", path}).status, 0);
        }
    }
}

TEST(TiffWrite, AFrameAfterAFailedOneStartsClean)
{
    SIDEFILE_REQUIRE_TOOL("tiffinfo");
    ScratchFolder folder;
    TiffFormatCodec codec(2);
    // A tiled JPEG palette frame the library refuses, around frames given no properties.
    Image failing{2, 8, 8, 9, std::vector<std::vector<uint8_t>>(5, std::vector<uint8_t>(9, 1)), 9};
    Image gray = grayImage(10, 4);
    // The palette frame does not offer JPEG, so the property is taken from an 8-bit gray frame and
    // kept after that file is gone.
    std::unique_ptr<FormatCodecPropertyInterface> jpeg;
    {
        std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
        ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(folder.file("offer.tif"))));
        std::unique_ptr<TiffWriteFileFrame> frame(describe(*file, gray));
        jpeg.reset(frame->getProperty(2));
        auto* set = dynamic_cast<TiffCompression*>(jpeg.get());
        ASSERT_TRUE(set && set->selectCompressionType(TiffCompressionType::kJpeg));
    }
    // Each list gives the order of frames in one file, true for one that fails. Together they put
    // a failure first, between good frames, last, and twice in a row.
    struct Case {
        const char* name;
        std::vector<bool> fails;
    } cases[] = {
        {"first.tif", {true, false}},
        {"middle.tif", {false, true, false}},
        {"last.tif", {false, true}},
        {"twice.tif", {false, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        // Counts the good frames so far, which is what writeFrame has to return after each
        // attempt.
        int32_t expected = 0;
        {
            std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
            ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(path)));
            for (bool fails : c.fails) {
                const Image& image = fails ? failing : gray;
                std::unique_ptr<TiffWriteFileFrame> frame(describe(*file, image));
                if (fails) {
                    std::vector<uint8_t> rgb(3 * 256, 128);
                    frame->setPaletteCount(256);
                    frame->setPalette(rgb.data());
                    ASSERT_TRUE(frame->setProperty(jpeg.get()));
                    std::unique_ptr<FormatCodecPropertyInterface> layout(frame->getProperty(4));
                    auto* organization = dynamic_cast<TiffDataOrganization*>(layout.get());
                    ASSERT_TRUE(organization && organization->setOrganization(TiffDataOrganization::kTiles));
                    ASSERT_TRUE(frame->setProperty(organization));
                } else {
                    ++expected;
                }
                HeldRows rows(image.width, image.bytesPerRow, image.rows);
                // A failed frame leaves the count where it was: the middle.tif case gives 1, 1, 2
                // and the twice.tif case 1, 1, 1, 2.
                EXPECT_EQ(file->writeFrame(frame.get(), &rows), expected);
            }
        }
        SideFileTest::ToolRun info = runTool({"tiffinfo", path});
        EXPECT_EQ(info.status, 0) << info.output;
        size_t directories = 0;
        for (size_t at = 0; (at = info.output.find("TIFF Directory", at)) != std::string::npos; ++at)
            ++directories;
        // One directory for each good frame shows that a failed one leaves no empty or
        // half-written directory behind.
        EXPECT_EQ(directories, size_t(expected)) << info.output;
        // The failing frame is a tiled JPEG palette image and the good ones are plain gray, so any
        // of these words would mean that its settings leaked into a neighbour.
        for (const char* left : {"JPEG", "Tile", "Palette", "Color Map"})
            EXPECT_FALSE(contains(info.output, left)) << left << "\n" << info.output;
        for (int32_t index = 0; index < expected; ++index) {
            Decoded decoded;
            EXPECT_TRUE(decode(codec, path, index, decoded));
            // The good frames all hold the same gray image, so every index has to read back equal,
            // whatever failed around it.
            EXPECT_EQ(decoded.rows, gray.rows);
        }
    }
}

TEST(TiffWrite, CorrelationsGoIntoTheFileOrBesideIt)
{
    SIDEFILE_REQUIRE_TOOL("gdalinfo");
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    std::string path = folder.file("placed.tif");
    Image gray = grayImage(40, 20);
    ASSERT_EQ(writeImage(codec, path, gray,
                         [](TiffWriteFileFrame& frame) {
                             // The correlation is found by walking everything the frame offers and
                             // testing the type, so its number is not needed here.
                             std::unique_ptr<FormatCodecPropertySetIterator> offered(frame.getProperties());
                             for (offered->start(); !offered->isDone(); offered->next()) {
                                 auto* correlation = dynamic_cast<FormatCodecCorrelation*>(offered->getCurrent());
                                 if (!correlation)
                                     continue;
                                 // The origin is the lower left corner of the image. 20 rows of
                                 // 0.5 reach from 300 up to 310, the top edge that the
                                 // geotransform holds, with a negative row step because rows run
                                 // downwards.
                                 correlation->setOrigin(Point3d{500, 300, 0});
                                 correlation->setPixelSize(Vector2d(0.5, 0.5));
                                 correlation->setUnits(4);
                                 EXPECT_TRUE(frame.setProperty(correlation));
                             }
                         }),
              1);
    // The georeference in the file, and the world file beside it, say the same.
    std::vector<double> expected = {500, 0.5, 0, 310, 0, -0.5};
    std::vector<double> geoTransform = SideFileTest::gdalGeoTransform(path);
    // The size is settled first because the loop reads all six terms.
    ASSERT_EQ(geoTransform.size(), 6u);
    for (int term = 0; term < 6; ++term)
        EXPECT_NEAR(geoTransform[term], expected[term], 1e-9) << term;
    std::string world = PixloreTest::readFile(folder.file("placed.tfw"));
    // A world file gives the centre of the upper left pixel, not its corner, so it is half a pixel
    // inward: 500 + 0.25 and 310 - 0.25.
    EXPECT_TRUE(contains(world, "500.25000000000000")) << world;
    EXPECT_TRUE(contains(world, "309.75000000000000")) << world;
    struct stat status;
    // A result of 0 means that the .res file was written beside the image too.
    EXPECT_EQ(stat(folder.file("placed.res").c_str(), &status), 0);
}

namespace {

// Writes frame 0 of source to target as a copy does: the frame's description,
// every property it offers, and the rows it delivers.
int32_t copyFrame(TiffFormatCodec& codec, const std::string& source, const std::string& target)
{
    // The source stays open until writeFrame returns, because the rows are read from it while the
    // target is written. The result is -1 when the source gives no frame or rows, or when the
    // target is refused.
    auto input = TiffTest::openRead(codec, source);
    std::unique_ptr<ReadImageFileFrameInterface> read(input ? input->openFrame(0) : nullptr);
    std::unique_ptr<WriteImageFileInterface> output(codec.createWriteFile());
    if (!read || !output->setFileSpecifier(PixloreTest::pathSpecifier(target)))
        return -1;
    std::unique_ptr<WriteImageFileFrameInterface> frame(output->createFrame());
    int32_t height = 0, width = 0;
    read->getSize(height, width);
    // The description goes in before the properties, since what a frame can take depends on its
    // kind and depth.
    frame->setColorModelKind(read->getColorModelKind());
    frame->setSize(height, width);
    frame->setBitsPerPixel(dataTypeBits(read->getDataType()));
    frame->setBitsUsedPerPixel(read->getBitsUsedPerPixel());
    std::unique_ptr<FormatCodecPropertySetIterator> properties(read->getProperties());
    // Every property a read frame offers has to be accepted by a write frame; the id in the
    // message tells which one was not.
    for (properties->start(); !properties->isDone(); properties->next())
        EXPECT_TRUE(frame->setProperty(properties->getCurrent())) << properties->getCurrent()->getId();
    std::unique_ptr<RowIteratorInterface> rows(read->getRowIterator());
    return rows ? output->writeFrame(frame.get(), rows.get()) : -1;
}

std::string magickMean(const std::string& path)
{
    // The average brightness as ImageMagick sees it, as text from 0 to 1. An image shown inverted
    // has 1 minus this mean, so a wrong polarity shows up unless the mean is one half.
    return runTool({"convert", path, "-format", "%[fx:mean]", "info:"}).output;
}

std::string photometricOf(const std::string& path)
{
    std::string info = runTool({"tiffinfo", path}).output;
    size_t at = info.find("Photometric Interpretation: ");
    // Gives the line from the label up to its newline, or an empty string when tiffinfo printed no
    // such label. With several directories it is the first one's.
    return at == std::string::npos ? std::string() : info.substr(at, info.find('\n', at) - at);
}

} // namespace

TEST(TiffWrite, AFrameCopiedWithItsOwnPropertiesKeepsItsPixels)
{
    SIDEFILE_REQUIRE_TOOL("convert");
    SIDEFILE_REQUIRE_TOOL("tiffcp");
    SIDEFILE_REQUIRE_TOOL("tiffset");
    ScratchFolder folder;
    TiffFormatCodec codec(2);
    using TiffTest::tool;
    // Bilevel: ImageMagick writes min-is-black unless it compresses with Group 4.
    const std::string pbm = TiffTest::makePbm(folder, "bilevel.pbm", 45, 30);
    ASSERT_TRUE(tool({"convert", pbm, "-compress", "none", folder.file("black.tif")}));
    ASSERT_TRUE(tool({"convert", pbm, "-compress", "group4", folder.file("white_g4.tif")}));
    // Takes the Group 4 coding away while the polarity stays, which gives an uncompressed
    // min-is-white source.
    ASSERT_TRUE(tool({"tiffcp", "-c", "none", folder.file("white_g4.tif"), folder.file("white.tif")}));
    // Gray min-is-white: the negated pixels declared so.
    const std::string pgm = TiffTest::makePgm(folder, "gray.pgm", 33, 17);
    ASSERT_TRUE(tool({"convert", pgm, "-negate", "-compress", "none", folder.file("gray_white.tif")}));
    // Tag 262 is PhotometricInterpretation and 0 means min-is-white. A gray of 200 was negated to
    // 55, and 55 read as min-is-white shows as 200 again.
    ASSERT_TRUE(tool({"tiffset", "-s", "262", "0", folder.file("gray_white.tif")}));
    // The same at four bits a sample, where packing and polarity have to work together.
    ASSERT_TRUE(tool({"convert", pgm, "-negate", "-depth", "4", "-compress", "none", folder.file("gray4_white.tif")}));
    ASSERT_TRUE(tool({"tiffset", "-s", "262", "0", folder.file("gray4_white.tif")}));
    std::vector<std::string> sources = {"black.tif", "white.tif", "white_g4.tif", "gray_white.tif", "gray4_white.tif"};
    // These three start from the min-is-black file, so even the g4 one differs in polarity from
    // the Group 4 file ImageMagick wrote.
    for (const char* compression : {"g4", "packbits", "lzw"}) {
        const std::string name = std::string("black_") + compression + ".tif";
        ASSERT_TRUE(tool({"tiffcp", "-c", compression, folder.file("black.tif"), folder.file(name)}));
        sources.push_back(name);
    }
    ASSERT_TRUE(tool({"tiffcp", "-c", "lzw", folder.file("gray_white.tif"), folder.file("gray_white_lzw.tif")}));
    sources.push_back("gray_white_lzw.tif");
    // Checks the sources themselves: were both of one polarity, the copies below would say nothing
    // about the other.
    ASSERT_NE(photometricOf(folder.file("black.tif")), photometricOf(folder.file("white.tif")));
    // Confirms that the negated and retagged file shows the same picture as the PGM it came from.
    ASSERT_EQ(magickMean(folder.file("gray_white.tif")), magickMean(pgm));
    for (const std::string& name : sources) {
        SCOPED_TRACE(name);
        const std::string source = folder.file(name), copy = folder.file("copy_" + name);
        ASSERT_EQ(copyFrame(codec, source, copy), 1);
        // Tag and pixels are checked separately. A copy that inverts only one of them changes the
        // picture, and one that inverts both keeps the mean but not the tag.
        EXPECT_EQ(photometricOf(copy), photometricOf(source));
        EXPECT_EQ(magickMean(copy), magickMean(source));
        Decoded original, copied;
        ASSERT_TRUE(decode(codec, source, 0, original));
        ASSERT_TRUE(decode(codec, copy, 0, copied));
        // Last comes the codec's own view: size, kind, data type, bits and every row of the copy
        // must equal those of the source.
        EXPECT_TRUE(copied == original);
    }
}
