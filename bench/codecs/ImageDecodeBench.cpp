// Decoding a 24-megapixel (6000 x 4000) photograph-like image to RGBA rows
// through the PNG and JPEG/JFIF codecs, against the simplest decode loop of
// libpng and of libjpeg-turbo on the same file in the same iteration, the
// two alternating. Counter "ratio": the codec's time over the library's
// (1.0 is as fast; the aim is within 1.1). The JPEG codec decodes with the
// fast integer transform; the loop is timed with the library's default
// (accurate) transform and, as "ratio_fast", with the fast one.
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/jfif/JfifFormatCodec.h"
#include "pixlore/codecs/png/PngFormatCodec.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <png.h>
#include <jpeglib.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Pixlore;

namespace {

// Both fixtures and all three decode loops share one path: pngFile() or jpegFile() writes a 6000 x
// 4000 file before timing starts, then each timed call opens that file by name, decodes the rows
// and returns a sum of sampled bytes. The sum goes to DoNotOptimize, so the decoding can't be
// dropped as unused work. Opening and closing the file count as decoding time on both sides.
const int kWidth = 6000;
const int kHeight = 4000;

// Smooth shading with a little grain, as a photograph has.
std::vector<uint8_t> photographRow(int y, std::mt19937& grain)
{
    // Three bytes a pixel, red, green, blue. The caller's generator advances by 6000 draws a row,
    // so the same picture comes out only when rows are made from the top with the same seed.
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (int x = 0; x < kWidth; ++x) {
        // The remainder is turned into an int before 4 is taken away, as unsigned arithmetic would
        // wrap below zero. The grain runs from -4 to 4, and the clamps below hold the sum within a
        // byte: at x = 0 a grain of -4 gives 0, not 252.
        const int noise = int(grain() % 9) - 4;
        row[3 * size_t(x)] = uint8_t(std::min(255, std::max(0, (x * 255 / kWidth) + noise)));
        row[3 * size_t(x) + 1] = uint8_t(std::min(255, std::max(0, (y * 255 / kHeight) + noise)));
        // Blue rises and falls along the diagonals with a period of 512: x + y = 255 and 256 both
        // give 255, 300 gives 255 - 44 = 211, and 511 gives 0, so there is no jump where the wave
        // turns or repeats.
        row[3 * size_t(x) + 2] = uint8_t(std::min(255, std::max(0, ((x + y) % 512 < 256 ? (x + y) % 256 : 255 - (x + y) % 256) + noise)));
    }
    return row;
}

std::string scratchPath(const char* name)
{
    // A TMPDIR that is set but empty counts as unset. The process id at the end keeps runs at the
    // same time apart: process 4321 gets /tmp/bench-photo.png.4321.
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/" + name + std::to_string(getpid());
}

// The fixtures, written with the libraries themselves once per run.
const std::string& pngFile()
{
    // The lambda runs on the first call only; later calls return the stored path without touching
    // the file.
    static std::string path = [] {
        std::string file = scratchPath("bench-photo.png.");
        FILE* out = std::fopen(file.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, out);
        // Eight-bit RGB without alpha, so every decoder has to add the fourth byte of its RGBA
        // rows itself.
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::mt19937 grain(1);
        for (int y = 0; y < kHeight; ++y)
            png_write_row(png, photographRow(y, grain).data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        std::atexit([] { std::remove(pngFile().c_str()); });
        return file;
    }();
    return path;
}

const std::string& jpegFile()
{
    static std::string path = [] {
        std::string file = scratchPath("bench-photo.jpg.");
        FILE* out = std::fopen(file.c_str(), "wb");
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        // The error manager must be in place before jpeg_create_compress, which may already report
        // through it, and must live as long as info, which keeps a pointer to it.
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, out);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        // jpeg_set_defaults chooses the file's colour space from in_color_space, so this comes
        // first. The quality comes after it, because the defaults would overwrite the quantization
        // tables.
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        // The seed used for the PNG, so both files start from the same pixels.
        std::mt19937 grain(1);
        for (int y = 0; y < kHeight; ++y) {
            std::vector<uint8_t> row = photographRow(y, grain);
            // jpeg_write_scanlines takes an array of row pointers; line is an array of one.
            JSAMPROW line = row.data();
            jpeg_write_scanlines(&info, &line, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(out);
        std::atexit([] { std::remove(jpegFile().c_str()); });
        return file;
    }();
    return path;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// libpng's simplest loop: a FILE, RGBA rows, one row buffer.
uint32_t decodeWithLibpng(const std::string& path)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, in);
    png_read_info(png, info);
    // Puts 0xFF after each RGB triple to make RGBA. It has to be asked for before
    // png_read_update_info, which works the transform into the row size: 6000 * 4 = 24,000 bytes
    // instead of 18,000.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    uint32_t sum = 0;
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) {
        png_read_row(png, row.data(), nullptr);
        // One byte a row makes the result depend on the decoded pixels at almost no cost. The
        // position moves with y, and the remainder keeps it inside rows shorter than the image is
        // high.
        sum += row[y % row.size()];
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return sum;
}

// libjpeg-turbo's simplest loop: a FILE, RGBA rows, one row at a time.
uint32_t decodeWithLibjpeg(const std::string& path, J_DCT_METHOD method)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header fills in default output settings, so these two are set after it, and before
    // jpeg_start_decompress, which fixes them. JCS_EXT_RGBA is an extension of libjpeg-turbo and
    // gives four bytes a pixel with an opaque alpha.
    info.out_color_space = JCS_EXT_RGBA;
    info.dct_method = method;
    jpeg_start_decompress(&info);
    std::vector<uint8_t> row(size_t(info.output_width) * 4);
    uint32_t sum = 0;
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = row.data();
        jpeg_read_scanlines(&info, &line, 1);
        // output_scanline has already moved past the row just read, so the first row is sampled at
        // byte 1.
        sum += row[info.output_scanline % row.size()];
    }
    // Allowed only once all rows have been read, which the loop's condition ensures.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    return sum;
}

// Through the codec, as the library reads a frame: start, getRow and next.
uint32_t decodeWithCodec(ImageFormatCodec& codec, const std::string& path)
{
    // The file, frame and iterator are each owned here and are released in reverse order on
    // return, iterator first. That release falls inside the caller's timing, as the library loops'
    // cleanup does.
    std::unique_ptr<ReadImageFileInterface> file(
        codec.openReadFile(FileSpecifier(AsciiStringBuffer(path.c_str()), FileSpecifier::kFileSystemPath)));
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<RowIteratorInterface> rows(frame->getRowIterator());
    DataBuffer row(rows->getBytesPerRow());
    const int32_t count = rows->getRowCount();
    uint32_t sum = 0;
    // start() precedes the first row and finish() follows the last; in between, getRow() fills the
    // buffer and next() steps on. The buffer is sized from the iterator's own row width, not from
    // an assumed four bytes a pixel.
    rows->start();
    for (int32_t y = 0; y < count; ++y) {
        rows->getRow(row);
        rows->next();
        sum += row.data()[y % row.size()];
    }
    rows->finish();
    return sum;
}

void pngDecode(benchmark::State& state)
{
    PngFormatCodec codec;
    // Fetched before the loop so that writing the fixture isn't timed.
    const std::string& path = pngFile();
    double codecTime = 0, libraryTime = 0;
    bool codecFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            auto start = std::chrono::steady_clock::now();
            // In the first iteration codecFirst is true, so turn 0 runs the codec and turn 1
            // libpng; in the second it is false, so turn 0 runs libpng and turn 1 the codec.
            // Neither side keeps the benefit of running second on a warm cache.
            if ((turn == 0) == codecFirst) {
                benchmark::DoNotOptimize(decodeWithCodec(codec, path));
                codecTime += seconds(start);
            } else {
                benchmark::DoNotOptimize(decodeWithLibpng(path));
                libraryTime += seconds(start);
            }
        }
        codecFirst = !codecFirst;
    }
    // A quotient of the summed times, so long iterations weigh more than in a mean of
    // per-iteration ratios.
    state.counters["ratio"] = codecTime / libraryTime;
    state.counters["codec_ms"] = 1e3 * codecTime / double(state.iterations());
    state.counters["libpng_ms"] = 1e3 * libraryTime / double(state.iterations());
}
BENCHMARK(pngDecode)->Unit(benchmark::kMillisecond)->MinTime(4);

void jpegDecode(benchmark::State& state)
{
    JfifFormatCodec codec;
    const std::string& path = jpegFile();
    double codecTime = 0, accurateTime = 0, fastTime = 0;
    int turn = 0;
    for (auto _ : state) {
        // The three in turn, each starting an iteration as often as the others.
        for (int step = 0; step < 3; ++step) {
            auto start = std::chrono::steady_clock::now();
            // With turn = 1 the order is accurate, fast, codec; with turn = 2 it is fast, codec,
            // accurate. After three iterations each has held each place once.
            switch ((turn + step) % 3) {
            case 0:
                benchmark::DoNotOptimize(decodeWithCodec(codec, path));
                codecTime += seconds(start);
                break;
            case 1:
                benchmark::DoNotOptimize(decodeWithLibjpeg(path, JDCT_ISLOW));
                accurateTime += seconds(start);
                break;
            default:
                benchmark::DoNotOptimize(decodeWithLibjpeg(path, JDCT_IFAST));
                fastTime += seconds(start);
                break;
            }
        }
        ++turn;
    }
    state.counters["ratio"] = codecTime / accurateTime;
    state.counters["ratio_fast"] = codecTime / fastTime;
    state.counters["codec_ms"] = 1e3 * codecTime / double(state.iterations());
    // The accurate transform's time; the fast one shows only through ratio_fast.
    state.counters["libjpeg_ms"] = 1e3 * accurateTime / double(state.iterations());
}
BENCHMARK(jpegDecode)->Unit(benchmark::kMillisecond)->MinTime(4);

} // namespace

BENCHMARK_MAIN();
