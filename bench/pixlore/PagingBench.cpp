// Band throughput of temporary paging: a job writes every band of a tiled
// image (16 tiles of 64 KiB a band) into paging and reads them back, once
// with room for a second buffer (read-ahead and write-behind) and once with
// a budget of one band. Each iteration also moves the same bytes band by band
// with pwrite and pread on a file in the same folder, in turns with ours so
// both see the same machine; "ratio" is our speed over theirs.
//
// The size in MiB is the first argument: PAGING_BENCH_MIB sets it (64 by
// default, 1024 for the full run).
#include "pixlore/paging/Job.h"
#include "pixlore/paging/TemporaryPagingAndJobManager.h"
#include "pixlore/posix/WindowsRunTime.h"
#include "pixlore/runtime/BlockCopy.h"
#include "pixlore/runtime/FileSpecifier.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Pixlore;

// Times two routes for the same bytes and reports their speeds side by side. A writer job takes
// one buffer per band, fills it and hands its 16 tiles to the page table; once it is gone, a
// reader job takes buffers the same way and has the pages read into them. The baseline moves equal
// bands through one plain buffer and a file that has no name any more. Both routes share the
// source band and the check sum, and a flag swaps which of them goes first after each iteration.
const int32_t kTileBytes = 64 << 10;
const int32_t kTilesPerBand = 16;
const int64_t kBandBytes = int64_t(kTileBytes) * kTilesPerBand;

class BandJob : public Job {
public:
    // _bands is set before registerWith runs, so a call to getExtent during registration would
    // already see the right width.
    BandJob(JobManager* manager, int32_t bands) : _bands(bands) { registerWith(manager); }
    int32_t getUnitBytes() override { return kTileBytes; }
    // A band is one column of the extent: 64 bands give 64 x 16 units of 64 KiB, and the loops
    // below count on a buffer that covers one whole column.
    void getExtent(Size* extent) override
    {
        extent->width = _bands;
        extent->height = kTilesPerBand;
    }
    bool isReversed() override { return false; }
    void getProgress(int32_t* done, int32_t* total) override
    {
        *done = 0;
        *total = _bands;
    }

private:
    int32_t _bands;
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void bandThroughput(benchmark::State& state)
{
    detectProcessorFeatures();
    // Whole bands, rounded down: 64 MiB is 64 << 20 bytes, which makes 64 bands of 1 MiB.
    const int32_t bands = static_cast<int32_t>((state.range(0) << 20) / kBandBytes);
    const bool second = state.range(1) != 0;
    std::string folder = std::filesystem::temp_directory_path().string() + "/paging-bench-XXXXXX";
    if (!mkdtemp(&folder[0])) {
        state.SkipWithError("no scratch folder");
        return;
    }
    // Declared outside the block below, so that the run time outlives the manager that was given
    // its pointer.
    std::unique_ptr<WindowsRunTime> runTime(createRunTime());
    {
        TemporaryPagingAndJobManager manager(runTime.get());
        manager.setMemoryLimit(second ? 4096 : 1024); // four bands, or exactly one
        FileSpecifier where(StringBuffer(int32_t(folder.size() + 1), folder.c_str(), StringBuffer::kNarrow), 0);
        int32_t volume = -1;
        manager.addPagingVolume(&where, 0, &volume);
        PageTableId table = manager.createPageTable(bands, kTilesPerBand, kTileBytes);
        std::string baselinePath = folder + "/baseline";
        int baseline = open(baselinePath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        // The name goes at once, while the open descriptor keeps the file usable until close.
        unlink(baselinePath.c_str());
        std::vector<char> band(static_cast<size_t>(kBandBytes)), plain(static_cast<size_t>(kBandBytes));
        for (size_t i = 0; i < band.size(); ++i)
            band[i] = char(i * 31 + 7);
        std::vector<PageId> ids(kTilesPerBand);
        double ours = 0, theirs = 0;
        int64_t check = 0;
        bool oursFirst = true;
        for (auto _ : state) {
            for (int turn = 0; turn < 2; ++turn) {
                auto start = std::chrono::steady_clock::now();
                // With oursFirst true, turn 0 is ours and turn 1 the baseline; with it false the
                // two change places.
                if ((turn == 0) == oursFirst) {
                    {
                        // The inner block ends the writer before the reader registers, so the
                        // writer's teardown counts in our time.
                        BandJob writer(&manager, bands);
                        for (int32_t row = 0; row < bands; ++row) {
                            const JobBuffer* view = writer.acquireBuffer();
                            if (view->units != kTilesPerBand)
                                state.SkipWithError("no whole band");
                            // The baseline makes the same copy, so its cost falls on both sides.
                            std::memcpy(view->buffer, band.data(), band.size());
                            for (int32_t column = 0; column < kTilesPerBand; ++column)
                                ids[size_t(column)] = PageId{row, column};
                            manager.writePages(table, ids.data(), kTilesPerBand, view->buffer);
                            writer.releaseBuffer();
                        }
                    }
                    BandJob reader(&manager, bands);
                    for (int32_t row = 0; row < bands; ++row) {
                        const JobBuffer* view = reader.acquireBuffer();
                        if (view->units != kTilesPerBand)
                            state.SkipWithError("no whole band");
                        for (int32_t column = 0; column < kTilesPerBand; ++column)
                            ids[size_t(column)] = PageId{row, column};
                        manager.readPages(table, kTilesPerBand, ids.data(), view->buffer);
                        // One byte of each band goes into a sum that ends in DoNotOptimize, so the
                        // data read has a use.
                        check += static_cast<char*>(view->buffer)[row % kBandBytes];
                        reader.releaseBuffer();
                    }
                    ours += seconds(start);
                } else {
                    for (int32_t row = 0; row < bands; ++row) {
                        std::memcpy(plain.data(), band.data(), band.size());
                        if (pwrite(baseline, plain.data(), plain.size(), off_t(row) * kBandBytes) != kBandBytes)
                            state.SkipWithError("pwrite");
                    }
                    for (int32_t row = 0; row < bands; ++row) {
                        if (pread(baseline, plain.data(), plain.size(), off_t(row) * kBandBytes) != kBandBytes)
                            state.SkipWithError("pread");
                        check += plain[size_t(row % kBandBytes)];
                    }
                    theirs += seconds(start);
                }
            }
            oursFirst = !oursFirst;
        }
        benchmark::DoNotOptimize(check);
        close(baseline);
        // The factor 2 is for writing and reading: 64 bands move 128 MiB in one iteration.
        double bytes = 2.0 * double(bands) * double(kBandBytes) * double(state.iterations());
        state.counters["ours_GiBps"] = bytes / ours / double(1 << 30);
        state.counters["pwrite_pread_GiBps"] = bytes / theirs / double(1 << 30);
        // Both sides move the same bytes, so the times divided the other way round give the ratio
        // of the speeds.
        state.counters["ratio"] = theirs / ours;
    }
    // Has to follow the block above, whose end destroys the manager that pages into this folder.
    std::filesystem::remove_all(folder);
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    const char* chosen = std::getenv("PAGING_BENCH_MIB");
    int64_t mib = chosen ? std::atoll(chosen) : 64;
    // atoll gives 0 for text that is not a number, so that falls back to 64 as well.
    if (mib < 1)
        mib = 64;
    benchmark->Args({mib, 0})->Args({mib, 1});
}

} // namespace

BENCHMARK(bandThroughput)->Apply(sizes)->ArgNames({"MiB", "second"})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
