// Building an RGBA tiled image from rows and reading it back, through
// temporary paging under a 256 MiB memory budget. Each iteration also writes
// the same rows to a plain file with pwrite and reads them back with pread,
// in turns with ours so both see the same machine; "ratio" is their time over
// ours. The peak resident memory of the process is reported in MiB.
//
// The edge in pixels is TILED_BENCH_EDGE (20000 by default); the benchmark
// also runs at an eighth of it, so that the two show the cost per pixel
// stays flat over 64 times the pixels.
#include "pixlore/images/TiledImage.h"
#include "pixlore/models/ColorModel.h"
#include "pixlore/runtime/FileSpecifier.h"
#include "pixlore/session/PIXLORESession.h"

#include "SquareRgbaRows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace Pixlore;

const int32_t kMemoryLimitKB = 256 * 1024;

uint32_t pixelAt(int32_t x, int32_t y)
{
    return (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u) ^ 0xFF000000u;
}

void makeRow(uint32_t* row, int32_t width, int32_t y)
{
    for (int32_t x = 0; x < width; ++x)
        row[x] = pixelAt(x, y);
}

// Rows made on demand, so that only the image holds the pixels.
class GeneratedRows : public PixloreBench::SquareRgbaRows {
public:
    explicit GeneratedRows(int32_t edge) : SquareRgbaRows(edge) {}

private:
    void _fill(uint8_t* row, int32_t y) override { makeRow(reinterpret_cast<uint32_t*>(row), _edge, y); }
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double peakResidentMiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

int64_t buildAndRead(int32_t edge)
{
    TiledImage image;
    if (!image.construct(new GeneratedRows(edge), 0, kDefaultTileSize))
        return -1;
    std::unique_ptr<RowProviderInterface> rows(image.read(Size{edge, edge}, PixelPoint{0, 0}));
    DataBuffer row;
    int64_t check = 0;
    for (int32_t y = 0; y < edge; ++y) {
        rows->getNextRow(row);
        const uint32_t* pixels = reinterpret_cast<const uint32_t*>(row.data());
        check += pixels[y % edge] == pixelAt(y % edge, y);
    }
    return check;
}

int64_t pwriteAndPread(const std::string& folder, int32_t edge)
{
    const std::string path = folder + "/baseline";
    int file = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    unlink(path.c_str());
    if (file < 0)
        return -1;
    const size_t rowBytes = size_t(edge) * 4;
    std::vector<uint32_t> row(static_cast<size_t>(edge), 0);
    int64_t check = 0;
    for (int32_t y = 0; y < edge; ++y) {
        makeRow(row.data(), edge, y);
        if (pwrite(file, row.data(), rowBytes, off_t(y) * off_t(rowBytes)) != ssize_t(rowBytes))
            check = -1;
    }
    for (int32_t y = 0; y < edge && check >= 0; ++y) {
        if (pread(file, row.data(), rowBytes, off_t(y) * off_t(rowBytes)) != ssize_t(rowBytes))
            check = -1;
        else
            check += row[size_t(y)] == pixelAt(y, y);
    }
    close(file);
    return check;
}

void buildFromRowsAndReadBack(benchmark::State& state)
{
    const int32_t edge = int32_t(state.range(0));
    std::string folder = std::filesystem::temp_directory_path().string() + "/tiled-bench-XXXXXX";
    if (!mkdtemp(&folder[0])) {
        state.SkipWithError("no scratch folder");
        return;
    }
    FileSpecifier where(StringBuffer(int32_t(folder.size() + 1), folder.c_str(), StringBuffer::kNarrow), 0);
    PIXLORESession* session = PIXLORESession::createSession(where, 0, 0);
    session->setMemoryLimit(kMemoryLimitKB);
    double ours = 0, theirs = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            auto start = std::chrono::steady_clock::now();
            if ((turn == 0) == oursFirst) {
                if (buildAndRead(edge) != edge)
                    state.SkipWithError("the pixels read back differ");
                ours += seconds(start);
            } else {
                if (pwriteAndPread(folder, edge) != edge)
                    state.SkipWithError("the baseline failed");
                theirs += seconds(start);
            }
        }
        oursFirst = !oursFirst;
    }
    PIXLORESession::releaseSession();
    std::filesystem::remove_all(folder);
    const double pixels = double(edge) * double(edge) * double(state.iterations());
    state.counters["ours_ns_per_pixel"] = ours * 1e9 / pixels;
    state.counters["pwrite_pread_ns_per_pixel"] = theirs * 1e9 / pixels;
    state.counters["ratio"] = theirs / ours;
    state.counters["peak_resident_MiB"] = peakResidentMiB();
    state.counters["limit_MiB"] = kMemoryLimitKB / 1024.0;
}

void edges(benchmark::internal::Benchmark* benchmark)
{
    const char* chosen = std::getenv("TILED_BENCH_EDGE");
    int64_t edge = chosen ? std::atoll(chosen) : 20000;
    if (edge < 64)
        edge = 20000;
    benchmark->Arg(edge / 8)->Arg(edge);
}

} // namespace

BENCHMARK(buildFromRowsAndReadBack)->Apply(edges)->ArgName("edge")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
