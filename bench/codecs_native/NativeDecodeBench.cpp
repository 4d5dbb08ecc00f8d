// Decoding BMP, PCX, Targa, GIF and PICT files whole, each timed against ImageMagick's
// convert turning the same file into raw RGBA in the same iteration (counter
// "ratio": our time over convert's; convert's includes starting the
// program). Pictures of 256 and 2048 pixels a side (64 times the pixels)
// show decoding linear: "ns_per_pixel" stays flat. The files are made by
// convert from one synthetic picture: 24-bit BMP, 8-bit run-length BMP,
// 24-bit PCX, 24-bit run-length Targa, GIF plain and interlaced, PICT of
// packed 32-bit direct pixels and of a packed 8-bit pixel map.
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/bmp/BmpFormatCodec.h"
#include "pixlore/codecs/gif/GifFormatCodec.h"
#include "pixlore/codecs/pcx/PcxFormatCodec.h"
#include "pixlore/codecs/pict/PictFormatCodec.h"
#include "pixlore/codecs/targa/TargaFormatCodec.h"
#include "pixlore/runtime/DataBuffer.h"
#include "pixlore/runtime/StringBuffer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace Pixlore;

namespace {

struct Format {
    const char* name;
    const char* convertTarget; // what convert writes
    ImageFormatCodec* codec;
};

BmpFormatCodec bmpCodec;
PcxFormatCodec pcxCodec;
TargaFormatCodec targaCodec;
GifFormatCodec gifCodec;
PictFormatCodec pictCodec;

const Format kFormats[] = {
    {"bmp", "BMP3:%s", &bmpCodec},
    {"rle8.bmp", "-colors 200 -type Palette -compress RLE BMP3:%s", &bmpCodec},
    {"pcx", "PCX:%s", &pcxCodec},
    {"tga", "-compress RLE TGA:%s", &targaCodec},
    {"gif", "GIF:%s", &gifCodec},
    {"interlaced.gif", "-interlace GIF GIF:%s", &gifCodec},
    {"pict", "PICT:%s", &pictCodec},
    {"palette.pict", "-colors 200 -type Palette PICT:%s", &pictCodec},
};

std::string folder()
{
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/native-bench-XXXXXX";
        return std::string(mkdtemp(&pattern[0]));
    }();
    static const bool removed = std::atexit([] { std::filesystem::remove_all(path); }) == 0;
    (void)removed;
    return path;
}

// The picture: smooth gradients with flat areas, as scans and drawings have.
std::string fileFor(const Format& format, int side)
{
    const std::string base = folder() + "/" + std::to_string(side);
    const std::string source = base + ".ppm";
    if (!std::filesystem::exists(source)) {
        std::ofstream out(source, std::ios::binary);
        out << "P6\n" << side << " " << side << "\n255\n";
        std::string row(3 * size_t(side), '\0');
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const bool flat = ((x / 64) + (y / 64)) % 3 == 0;
                row[3 * x] = char(flat ? 200 : x * 255 / side);
                row[3 * x + 1] = char(flat ? 200 : y * 255 / side);
                row[3 * x + 2] = char(flat ? 40 : (x + y) % 256);
            }
            out << row;
        }
    }
    const std::string target = base + "." + format.name;
    if (!std::filesystem::exists(target)) {
        char arguments[512];
        std::snprintf(arguments, sizeof arguments, format.convertTarget, target.c_str());
        std::system(("convert " + source + " " + arguments).c_str());
    }
    return target;
}

int64_t decode(ImageFormatCodec& codec, const std::string& path)
{
    FileSpecifier file(StringBuffer(static_cast<int32_t>(path.size() + 1), path.c_str(), StringBuffer::kNarrow),
                       FileSpecifier::kFileSystemPath);
    std::unique_ptr<ReadImageFileInterface> read(codec.openReadFile(file));
    std::unique_ptr<ReadImageFileFrameInterface> frame(read->openFrame(0));
    std::unique_ptr<RowIteratorInterface> rows(frame->getRowIterator());
    DataBuffer row(rows->getBytesPerRow());
    int64_t sum = 0;
    const int32_t count = rows->getRowCount();
    rows->start();
    for (int32_t index = 0; index < count; ++index) {
        rows->getRow(row);
        rows->next();
        sum += row.data()[index % row.size()];
    }
    rows->finish();
    return sum;
}

void decodeAgainstConvert(benchmark::State& state)
{
    const Format& format = kFormats[state.range(0)];
    const int side = static_cast<int>(state.range(1));
    const std::string path = fileFor(format, side);
    const std::string command = "convert " + path + " -depth 8 rgba:/dev/null";
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(decode(*format.codec, path));
        auto middle = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("convert failed");
        auto end = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        theirs += std::chrono::duration<double>(end - middle).count();
    }
    state.SetLabel(format.name);
    state.counters["ratio"] = ours / theirs;
    state.counters["ns_per_pixel"] = 1e9 * ours / (double(state.iterations()) * side * side);
}
BENCHMARK(decodeAgainstConvert)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {256, 2048}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
