// Downscaling an RGBA image by 8 with a box-like and a bicubic kernel,
// against ImageMagick's -resize with the matching filter and vipsthumbnail
// on the same pixels, in the same run. The pixels are written once as raw
// RGBA; ours are read from it through a row provider, ImageMagick reads it
// as rgba:, vips as a .v file made from it. "ratio" is their time over ours
// (above 1: we are faster). Both tools run on one thread.
//
// The edge is RESAMPLE_BENCH_EDGE (10000 by default).
#include "pixlore/models/ColorModel.h"
#include "pixlore/resampling/ResampledRowProviders.h"
#include "pixlore/resampling/ResamplingKernels.h"

#include "SquareRgbaRows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace Pixlore;

// The rows of a raw RGBA file, mapped.
class MappedRows : public PixloreBench::SquareRgbaRows {
public:
    // Keeps a bare pointer, so the mapping has to stay in place for as long as rows are read.
    MappedRows(const uint8_t* pixels, int32_t edge) : SquareRgbaRows(edge), _pixels(pixels) {}

private:
    void _fill(uint8_t* row, int32_t y) override
    {
        // The product is taken in size_t: with an edge of 30000 the last row starts at 29999 *
        // 120000 = 3,599,880,000, which int32_t cannot hold.
        std::memcpy(row, _pixels + size_t(y) * size_t(getRowBytes()), size_t(getRowBytes()));
    }

    const uint8_t* _pixels;
};

// An edge of 0 means that nothing has been made yet. An empty vips path means that the input for
// that tool could not be made, and its runs are left out.
struct Scratch {
    std::string folder;
    std::string raw;
    std::string vips;
    int32_t edge = 0;
    const uint8_t* pixels = nullptr;
    size_t bytes = 0;
};

Scratch& scratch(int32_t edge)
{
    // Lives as long as the process, so the second kernel reuses the files and the mapping of the
    // first.
    static Scratch made;
    if (made.edge == edge)
        return made;
    made.folder = std::filesystem::temp_directory_path().string() + "/resample-bench-XXXXXX";
    if (!mkdtemp(&made.folder[0]))
        std::abort();
    made.raw = made.folder + "/in.rgba";
    made.vips = made.folder + "/in.v";
    made.edge = edge;
    made.bytes = size_t(edge) * size_t(edge) * 4;
    {
        int file = open(made.raw.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        std::vector<uint32_t> row(static_cast<size_t>(edge), 0);
        for (int32_t y = 0; y < edge; ++y) {
            // On a little-endian machine the low byte is red: x = 1, y = 2 gives red 13, green 15,
            // blue 2 and alpha 255, the word 0xFF020F0D.
            for (int32_t x = 0; x < edge; ++x)
                row[size_t(x)] = uint32_t((x * 7 + y * 3) & 0xFF) | uint32_t(((x ^ y) * 5) & 0xFF) << 8 |
                                 uint32_t((x * y) & 0xFF) << 16 | 0xFF000000u;
            if (write(file, row.data(), row.size() * 4) != ssize_t(row.size() * 4))
                std::abort();
        }
        close(file);
    }
    int file = open(made.raw.c_str(), O_RDONLY);
    made.pixels = static_cast<const uint8_t*>(mmap(nullptr, made.bytes, PROT_READ, MAP_PRIVATE, file, 0));
    // The mapping stays valid after its descriptor is closed.
    close(file);
    std::string command = "vips rawload " + made.raw + " " + made.vips + " " + std::to_string(edge) + " " +
                          std::to_string(edge) + " 4 >/dev/null 2>&1";
    // A missing or failing vips does not end the run; the cleared path switches its part off.
    if (std::system(command.c_str()) != 0)
        made.vips.clear();
    // The handler is registered after made was constructed, so it runs before made is destroyed
    // and can still use its strings.
    std::atexit([] {
        munmap(const_cast<uint8_t*>(made.pixels), made.bytes);
        std::filesystem::remove_all(made.folder);
    });
    return made;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The clock covers building the provider as well as pulling the rows, so it does not matter in
// which of the two the work is done.
double ours(const Scratch& in, int32_t kernel)
{
    auto start = std::chrono::steady_clock::now();
    const int32_t target = in.edge / 8;
    std::unique_ptr<RowProviderInterface> rows(createResampledProvider(new MappedRows(in.pixels, in.edge),
                                                                       Size{target, target}, kernel, true, false,
                                                                       false, nullptr));
    DataBuffer row;
    uint32_t check = 0;
    for (int32_t y = 0; y < target; ++y) {
        rows->getNextRow(row);
        // y is below target, so this adds byte y of output row y, which gives the result a use.
        check += row.data()[y % target];
    }
    benchmark::DoNotOptimize(check);
    return seconds(start);
}

// The time includes starting the shell and the tool, and the tool's own reading and writing of
// files. A non-zero exit status gives -1 in place of a time.
double external(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return seconds(start);
}

// range(0): 1 box-like (our triangle; ImageMagick's Box), 2 bicubic (our
// cubic; ImageMagick's Catrom).
void downscaleByEight(benchmark::State& state)
{
    const char* chosen = std::getenv("RESAMPLE_BENCH_EDGE");
    int32_t edge = chosen ? std::atoi(chosen) : 10000;
    // Also catches text that atoi reads as 0, and keeps the output at 8 pixels a side or more.
    if (edge < 64)
        edge = 10000;
    Scratch& in = scratch(edge);
    const int32_t kernel = int32_t(state.range(0));
    const std::string size = std::to_string(edge / 8) + "x" + std::to_string(edge / 8);
    // Raw pixels carry no header, so -size and -depth have to stand before the input to give its
    // shape. The "!" asks for exactly the given size, 1250x1250 for an edge of 10000.
    const std::string magick = "/usr/bin/convert -limit thread 1 -size " + std::to_string(edge) + "x" +
                               std::to_string(edge) + " -depth 8 rgba:" + in.raw + " -filter " +
                               (kernel == kTriangleKernel ? "Box" : "Catrom") + " -resize " + size + "! " +
                               in.folder + "/magick.png >/dev/null 2>&1";
    const std::string vips = "VIPS_CONCURRENCY=1 vipsthumbnail " + in.vips + " --size " + size + " -o " + in.folder +
                             "/vips.v >/dev/null 2>&1";
    double mine = 0, theirs = 0, thumbnail = 0;
    for (auto _ : state) {
        mine += ours(in, kernel);
        theirs += external(magick);
        if (!in.vips.empty())
            thumbnail += external(vips);
    }
    const double n = double(state.iterations());
    state.counters["ours_s"] = mine / n;
    state.counters["magick_s"] = theirs / n;
    state.counters["magick_ratio"] = theirs / mine;
    if (!in.vips.empty()) {
        state.counters["vipsthumbnail_s"] = thumbnail / n;
        state.counters["vipsthumbnail_ratio"] = thumbnail / mine;
    }
}

} // namespace

// Real time is needed because the tools run in child processes, whose work does not show in this
// process's own CPU time.
BENCHMARK(downscaleByEight)->Arg(kTriangleKernel)->Arg(kCubicKernel)->ArgName("kernel")->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
