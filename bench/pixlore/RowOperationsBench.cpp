// The innermost loops of the row operations against memcpy of the same
// bytes, and the one-bit run scan against a scan that looks at every byte.
// A band of 16 tiles of 256 x 256 pixels is read or written one output row
// at a time, as the composers and decomposers do. Each iteration times a
// burst of the baseline and a burst of the operation, in turns, so that both
// see the same machine; the counter "ratio" is the operation's speed over
// the baseline's.
#include "pixlore/rows/RowOperations.h"
#include "pixlore/runtime/BitRun.h"
#include "pixlore/runtime/BlockCopy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace Pixlore;

namespace {

const int kTileEdge = 256;
const int kTiles = 16;
const int kRowPixels = kTileEdge * kTiles;

// Bytes of a tile row of the data type.
int tileRowBytes(int dataType)
{
    return dataType == 0 ? kTileEdge / 8 : kTileEdge * (1 << (dataType - 1));
}

struct Band {
    explicit Band(int dataType) : rowBytes(tileRowBytes(dataType))
    {
        std::mt19937 random(1);
        for (auto& tile : tiles) {
            tile.resize(size_t(rowBytes) * kTileEdge);
            for (uint8_t& byte : tile)
                byte = uint8_t(random());
        }
        row.resize(size_t(rowBytes) * kTiles + 8);
    }
    int rowBytes;
    std::vector<uint8_t> tiles[kTiles];
    std::vector<uint8_t> row;
};

// The baselines: each output row made of the tile rows by memcpy, and each
// row cut back into the tiles.
void readRows(Band& band)
{
    for (int r = 0; r < kTileEdge; ++r)
        for (int t = 0; t < kTiles; ++t)
            std::memcpy(band.row.data() + size_t(t) * size_t(band.rowBytes),
                        band.tiles[t].data() + size_t(r) * size_t(band.rowBytes), size_t(band.rowBytes));
}

void writeRows(Band& band)
{
    for (int r = 0; r < kTileEdge; ++r)
        for (int t = 0; t < kTiles; ++t)
            std::memcpy(band.tiles[t].data() + size_t(r) * size_t(band.rowBytes),
                        band.row.data() + size_t(t) * size_t(band.rowBytes), size_t(band.rowBytes));
}

double timed(const std::function<void()>& burst)
{
    auto start = std::chrono::steady_clock::now();
    burst();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, const std::function<void()>& baseline, const std::function<void()>& ours,
            double bytesPerBurst)
{
    double baseTime = 0, ourTime = 0;
    bool baseFirst = true;
    for (auto _ : state) {
        if (baseFirst) {
            baseTime += timed(baseline);
            ourTime += timed(ours);
        } else {
            ourTime += timed(ours);
            baseTime += timed(baseline);
        }
        baseFirst = !baseFirst;
    }
    double moved = double(state.iterations()) * bytesPerBurst;
    state.counters["baseline_GBps"] = moved / baseTime / 1e9;
    state.counters["ours_GBps"] = moved / ourTime / 1e9;
    state.counters["ratio"] = baseTime / ourTime;
}

// Every row of the band through a stitcher of the kind, against memcpy of
// the same pieces.
void stitchBand(benchmark::State& state)
{
    detectProcessorFeatures();
    int dataType = int(state.range(0)), kind = int(state.range(1));
    Band band(dataType);
    std::unique_ptr<RowStitcher> stitcher(createRowStitcher(dataType, kind, false, nullptr));
    // One-bit rows start 3 bits into a byte, so that every piece is shifted.
    int start = dataType == 0 ? 3 : 0;
    auto baseline = [&] { readRows(band); };
    auto ours = [&] {
        for (int r = 0; r < kTileEdge; ++r) {
            stitcher->setOutputRow(band.row.data(), start, kRowPixels);
            for (int t = 0; t < kTiles; ++t) {
                stitcher->setTileRow(band.rowBytes, r);
                stitcher->stitch(band.tiles[t].data(), 0, kTileEdge);
            }
        }
    };
    report(state, baseline, ours, double(kTileEdge) * kTiles * band.rowBytes);
}

// Every row of the band cut into the tiles by a splitter of the kind.
void splitBand(benchmark::State& state)
{
    detectProcessorFeatures();
    int dataType = int(state.range(0)), kind = int(state.range(1));
    Band band(dataType);
    std::unique_ptr<RowSplitter> splitter(createRowSplitter(dataType, kind, false, nullptr));
    bool column = kind >= 2;
    auto baseline = [&] { writeRows(band); };
    auto ours = [&] {
        for (int r = 0; r < kTileEdge; ++r) {
            splitter->setSourceRow(band.row.data(), kRowPixels);
            for (int t = 0; t < kTiles; ++t) {
                splitter->setTileColumn(kTileEdge, r);
                splitter->split(band.tiles[t].data(), column ? 0 : r * kTileEdge, t * kTileEdge, kTileEdge);
            }
        }
    };
    report(state, baseline, ours, double(kTileEdge) * kTiles * band.rowBytes);
}

// Runs of a tile row between two buffers, plain and keyed.
void copyRuns(benchmark::State& state)
{
    detectProcessorFeatures();
    int dataType = int(state.range(0));
    bool keyed = state.range(1) != 0;
    Band band(dataType);
    PixelValue key(dataType, 0x01020304u, 0x05060708u);
    std::unique_ptr<PixelCopier> copier(createPixelCopier(dataType, keyed, &key));
    auto baseline = [&] { readRows(band); };
    auto ours = [&] {
        for (int r = 0; r < kTileEdge; ++r)
            for (int t = 0; t < kTiles; ++t)
                copier->copy(band.row.data(), t * kTileEdge, band.tiles[t].data(), r * kTileEdge, kTileEdge);
    };
    report(state, baseline, ours, double(kTileEdge) * kTiles * band.rowBytes);
}

// The length of the run from bit i, looking at whole bytes of equal bits
// and then at single bits: the scan without word skipping.
int byteScan(const uint8_t* row, int64_t start, int maxCount, int& value)
{
    int64_t i = start;
    int64_t end = start + maxCount;
    value = (row[i >> 3] >> (7 - (i & 7))) & 1;
    uint8_t fill = value ? 0xFF : 0x00;
    while (i < end && (i & 7)) {
        if (((row[i >> 3] >> (7 - (i & 7))) & 1) != value)
            return int(i - start);
        ++i;
    }
    while (i + 8 <= end && row[i >> 3] == fill)
        i += 8;
    while (i < end && ((row[i >> 3] >> (7 - (i & 7))) & 1) == value)
        ++i;
    return int(i - start);
}

// A scanned drawing's row: long runs of white with a few short runs of black.
std::vector<uint8_t> drawingRow(int bits, int averageRun)
{
    std::vector<uint8_t> row(size_t(bits + 7) / 8, 0xFF);
    std::mt19937 random(3);
    for (int i = 0; i < bits;) {
        i += 1 + int(random() % unsigned(2 * averageRun));
        int black = 1 + int(random() % 6);
        for (int k = 0; k < black && i < bits; ++k, ++i)
            row[size_t(i >> 3)] &= uint8_t(~(0x80 >> (i & 7)));
    }
    return row;
}

void scanRuns(benchmark::State& state)
{
    const int bits = 1 << 16;
    std::vector<uint8_t> row = drawingRow(bits, int(state.range(0)));
    int64_t checksum = 0;
    auto baseline = [&] {
        int value;
        for (int64_t i = 0; i < bits;) {
            int run = byteScan(row.data(), i, int(bits - i), value);
            checksum += run ^ value;
            i += run;
        }
    };
    auto ours = [&] {
        BitCursor cursor(row.data(), 0);
        int value;
        for (int64_t i = 0; i < bits;) {
            int run = scanBitRun(cursor, int(bits - i), value);
            checksum -= run ^ value;
            i += run;
        }
    };
    report(state, baseline, ours, double(row.size()));
    benchmark::DoNotOptimize(checksum);
    if (checksum != 0)
        state.SkipWithError("the scans disagree");
}

void widthsAndKinds(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"type", "kind"});
    for (int type : {0, 1, 2, 3, 4})
        for (int kind : {0, 1, 2})
            b->Args({type, kind});
}

} // namespace

BENCHMARK(stitchBand)->Apply(widthsAndKinds);
BENCHMARK(splitBand)->Apply(widthsAndKinds);
BENCHMARK(copyRuns)->ArgNames({"type", "keyed"})->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});
BENCHMARK(scanRuns)->ArgName("averageRun")->Arg(16)->Arg(200)->Arg(2000);

BENCHMARK_MAIN();
