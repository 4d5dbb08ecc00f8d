/*
 * Checks the thumbnail size rule, the box scaler and writeThumbnail, from the smallest piece to
 * the whole. The size and scaler tests work in memory, against given numbers or a mean recomputed
 * the slow way. The ImageThumbnail tests run tools such as ImageMagick, pngcheck and python3
 * through the shell to make their input and judge the output, so these must be installed. Their
 * files live in a folder under /tmp that is made and removed for each test.
 */
#include "imaging/ImageThumbnail.h"
#include "imaging/ThumbnailScaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Pixlore::Imaging;

namespace {

// Widens byte by byte, which is right for ASCII only; the paths made here are.
std::u16string wide(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Runs a shell command and returns what it prints, with stderr joined in because compare writes
// its result there. The status is the exit code, or -1 when the pipe could not be opened or the
// command did not end normally; WIFEXITED is false for the -1 that stands for a missing pipe.
std::string output(const std::string& command, int* status = nullptr)
{
    std::string text;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    const int result = pipe ? ::pclose(pipe) : -1;
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return text;
}

class ImageThumbnail : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the name must be a writable array and not a
        // literal.
        char name[] = "/tmp/imagingtestXXXXXX";
        folder = ::mkdtemp(name);
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string file(const std::string& name) const { return folder + "/" + name; }

    int32_t thumbnail(const std::string& source, const std::string& target, int& width, int& height, int& depth)
    {
        return writeThumbnail(wide(source).c_str(), wide(target).c_str(), width, height, depth);
    }

    std::string folder;
};

} // namespace

TEST(ThumbnailSize, TheLongerSideFitsAndTheRatioStays)
{
    // With a limit of 256, 300 x 200 gives 200 * 256 / 300 = 170.67, rounded to 171, and 1000 x
    // 999 gives 255.74, rounded to 256. For 5000 x 1 the short side would come to 0.05 and is held
    // at 1. 100 x 50 already fits and is not enlarged.
    const struct {
        int32_t width, height, expectedWidth, expectedHeight;
    } cases[] = {{640, 480, 256, 192}, {480, 640, 192, 256}, {100, 50, 100, 50},     {256, 256, 256, 256},
                 {5000, 1, 256, 1},    {1, 5000, 1, 256},    {1000, 999, 256, 256}, {300, 200, 256, 171}};
    for (const auto& one : cases) {
        int32_t width = 0, height = 0;
        thumbnailSize(one.width, one.height, 256, width, height);
        EXPECT_EQ(width, one.expectedWidth) << one.width << "x" << one.height;
        EXPECT_EQ(height, one.expectedHeight) << one.width << "x" << one.height;
    }
}

TEST(BoxScaler, AveragesTheAreaEachOutputPixelCovers)
{
    // 3 x 1 to 2 x 1: the middle pixel is split evenly.
    BoxScaler scaler(3, 1, 2, 1, 1);
    // Each output pixel covers 1.5 source pixels: (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 180) / 1.5
    // = 150.
    const uint8_t row[] = {0, 90, 180};
    scaler.addRow(row);
    EXPECT_EQ(scaler.result(), (std::vector<uint8_t>{30, 150}));
}

TEST(BoxScaler, EachOutputPixelIsTheMeanOfTheAreaItCovers)
{
    // Sizes whose pixels fall whole into output pixels, straddle two, or
    // both; padded pixels whose extra bytes take no part.
    const struct {
        int32_t width, height, targetWidth, targetHeight, channels, pixelBytes;
    } cases[] = {{37, 23, 5, 3, 3, 4}, {40, 30, 40, 30, 1, 1}, {1000, 3, 256, 1, 3, 3}, {3, 700, 2, 256, 4, 4},
                 {97, 61, 96, 60, 1, 1}, {512, 512, 256, 256, 3, 4}, {300, 200, 256, 171, 4, 4}};
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The top byte of
    // the generator is used, since its low bits repeat after a short cycle.
    uint32_t seed = 7;
    for (const auto& one : cases) {
        SCOPED_TRACE(std::to_string(one.width) + "x" + std::to_string(one.height));
        std::vector<uint8_t> image(size_t(one.width) * size_t(one.height) * size_t(one.pixelBytes));
        for (uint8_t& byte : image)
            byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
        BoxScaler scaler(one.width, one.height, one.targetWidth, one.targetHeight, one.channels, one.pixelBytes);
        for (int32_t y = 0; y < one.height; ++y)
            scaler.addRow(&image[size_t(y) * size_t(one.width) * size_t(one.pixelBytes)]);
        const std::vector<uint8_t> made = scaler.result();
        // The result holds channels bytes a pixel, not pixelBytes: the padding is gone, which is
        // why the two index sums below differ.
        ASSERT_EQ(made.size(), size_t(one.targetWidth) * size_t(one.targetHeight) * size_t(one.channels));
        // The overlap of source pixel i with output pixel o along one side.
        auto overlap = [](int32_t i, int32_t o, int32_t source, int32_t target) {
            // Measured in output pixels, so along one side the overlaps with an output pixel add
            // up to 1 and the weighted sum is already the mean. From 3 to 2, source pixel 1 spans
            // 0.67 to 1.33 and gives 0.33 to each output pixel.
            const double scale = double(target) / double(source);
            return std::max(0.0, std::min((i + 1) * scale, o + 1.0) - std::max(i * scale, double(o)));
        };
        int worst = 0;
        for (int32_t oy = 0; oy < one.targetHeight; ++oy)
            for (int32_t ox = 0; ox < one.targetWidth; ++ox)
                for (int32_t c = 0; c < one.channels; ++c) {
                    // Only the source pixels near the output pixel can overlap it.
                    const int32_t top = oy * one.height / one.targetHeight;
                    const int32_t left = ox * one.width / one.targetWidth;
                    // The bound is exclusive and the division rounds down, so 1 is added to take
                    // in a pixel that straddles the edge. From 23 rows to 3, output row 0 reads
                    // rows 0 to 7, as row 7 spans 0.91 to 1.04. A row too many adds nothing,
                    // because its overlap is 0.
                    const int32_t bottom = std::min(one.height, (oy + 1) * one.height / one.targetHeight + 1);
                    const int32_t right = std::min(one.width, (ox + 1) * one.width / one.targetWidth + 1);
                    double sum = 0;
                    for (int32_t y = top; y < bottom; ++y) {
                        const double down = overlap(y, oy, one.height, one.targetHeight);
                        for (int32_t x = left; x < right; ++x)
                            sum += down * overlap(x, ox, one.width, one.targetWidth) *
                                   image[(size_t(y) * size_t(one.width) + size_t(x)) * size_t(one.pixelBytes) +
                                         size_t(c)];
                    }
                    const int got = made[(size_t(oy) * size_t(one.targetWidth) + size_t(ox)) * size_t(one.channels) +
                                         size_t(c)];
                    worst = std::max(worst, std::abs(got - int(std::lround(sum))));
                }
        // Rounding of sums that fall on a half.
        EXPECT_LE(worst, 1);
    }
}

TEST_F(ImageThumbnail, EveryCodecsImagesComeOutAsImageMagickReducesThem)
{
    const struct {
        const char* name;
        const char* make;
        int depth;
    } cases[] = {
        {"rgb.png", "-size 700x500 gradient:orange-purple -swirl 200", 24},
        {"photo.jpg", "-size 520x390 plasma:fractal -seed 3 -blur 0x2 -quality 95", 24},
        // JPEGs decoded reduced by 8, 4 and 2 before the box: 4:2:0, 4:4:4,
        // gray and progressive.
        {"large.jpg", "-size 2100x1500 gradient:orange-navy -swirl 300 -quality 90", 24},
        {"full.jpg", "-size 1100x800 gradient:lime-maroon -swirl 200 -sampling-factor 1x1 -quality 90", 24},
        {"gray.jpg", "-size 1030x700 gradient:white-black -swirl 250 -colorspace Gray -quality 90", 8},
        {"progressive.jpg", "-size 700x500 gradient:cyan-red -swirl 200 -interlace JPEG -quality 90", 24},
        {"gray.png", "-size 600x300 gradient:white-black -colorspace Gray", 8},
        {"gray16.png", "-size 400x300 -depth 16 gradient:white-black -colorspace Gray", 8},
        {"palette.png", "-size 500x400 gradient:red-blue -colors 16 -type Palette", 24},
        {"bitonal.png", "-size 512x512 pattern:checkerboard -monochrome", 8},
        {"lzw.tif", "-size 800x600 gradient:red-green -depth 8 -compress lzw", 24},
        {"image.bmp", "-size 300x600 gradient:cyan-maroon", 24},
        {"image.tga", "-size 320x200 gradient:blue-yellow", 24},
        {"image.pcx", "-size 320x200 gradient:blue-yellow", 24},
        {"image.gif", "-size 360x240 gradient:green-navy -colors 64", 24},
        {"image.pict", "-size 330x210 gradient:teal-orange", 24},
        {"small.png", "-size 90x60 gradient:red-blue", 24},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        const std::string source = file(one.name);
        int status = 0;
        output(std::string("convert ") + one.make + " '" + source + "'", &status);
        // Stops here when ImageMagick could not make the input, so that this does not pass for a
        // codec failure.
        ASSERT_EQ(status, 0);
        const std::string made = file(std::string(one.name) + ".thumb.png");
        int width = 0, height = 0, depth = 0;
        ASSERT_EQ(thumbnail(source, made, width, height, depth), kOk);
        EXPECT_EQ(depth, one.depth);
        output("pngcheck -q '" + made + "'", &status);
        EXPECT_EQ(status, 0);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        EXPECT_EQ(output("identify -format '%wx%h' '" + made + "'"), size);
        const std::string theirs = file(std::string(one.name) + ".magick.png");
        // The ! forces the exact size instead of keeping the ratio, so both images match in size
        // and can be compared. Box averages areas as the scaler does.
        output("convert '" + source + "' -filter Box -resize '" + size + "!' '" + theirs + "'");
        const std::string rmse = output("compare -metric RMSE '" + made + "' '" + theirs + "' null:");
        // compare prints the error twice, as in 655.35 (0.01), and the value in brackets is the
        // one scaled to the range 0 to 1. stod stops at the closing bracket.
        const size_t open = rmse.find('(');
        ASSERT_NE(open, std::string::npos) << rmse;
        // The checkerboard's one-pixel squares make it the hardest case.
        EXPECT_LT(std::stod(rmse.substr(open + 1)), 0.03) << rmse;
    }
}

TEST_F(ImageThumbnail, TransparencyIsKeptAndLendsNoColour)
{
    const std::string source = file("alpha.png");
    // The left half is opaque red and the right half fully transparent; the probes at x = 10 and x
    // = 190 below land in one half each.
    output("convert -size 200x100 xc:red -alpha set -region 100x100+100+0 -alpha transparent -define png:color-type=6 '" + source + "'");
    const std::string made = file("alpha.thumb.png");
    int width = 0, height = 0, depth = 0;
    ASSERT_EQ(thumbnail(source, made, width, height, depth), kOk);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(output("convert '" + made + "' -format '%[pixel:p{10,10}] %[fx:int(255*p{190,10}.a)]' info:"),
              "srgba(255,0,0,1) 0");
}

TEST_F(ImageThumbnail, FilesNoCodecReadsAreRefused)
{
    const std::string text = file("notes.txt");
    std::ofstream(text) << "nothing to see here, not an image at all";
    const std::string truncated = file("cut.png");
    output("convert -size 300x300 gradient:red-blue '" + file("whole.png") + "' && head -c 400 '" + file("whole.png") +
           "' > '" + truncated + "'");
    const std::string huge = file("huge.png");
    // A header claiming 2^30 x 2^30 pixels, with a valid CRC.
    output("/usr/bin/python3 -c \"import struct, zlib, sys; h = struct.pack('>IIBBBBB', 1 << 30, 1 << 30, 8, 2, 0, 0, 0); "
           "c = b'IHDR' + h; open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + struct.pack('>I', len(h)) + c + "
           "struct.pack('>I', zlib.crc32(c)) + b'\\0' * 12)\" '" + huge + "'");
    // A run-length Targa of 60000 x 60000 pixels in a few bytes: every row
    // would be decoded and averaged.
    const std::string vast = file("vast.tga");
    // The one packet given covers 128 of the 3.6 billion pixels claimed.
    output("/usr/bin/python3 -c \"import struct, sys; open(sys.argv[1], 'wb').write(struct.pack('<BBBHHBHHHHBB', "
           "0, 0, 10, 0, 0, 0, 0, 0, 60000, 60000, 24, 0x20) + bytes([0xFF, 1, 2, 3]))\" '" + vast + "'");
    for (const std::string& source : {text, truncated, huge, vast, file("missing.png")}) {
        SCOPED_TRACE(source);
        int width = -1, height = -1, depth = -1;
        int32_t result = kOk;
        try {
            result = thumbnail(source, file("out.png"), width, height, depth);
        } catch (...) {
            // An exception counts as a refusal just like an error code; kFail has to be negative
            // for the check below.
            result = kFail;
        }
        EXPECT_LT(result, 0);
        // All five sources share this target, so a file left behind by one would also fail those
        // after it.
        EXPECT_NE(::access(file("out.png").c_str(), F_OK), 0);
    }
}
