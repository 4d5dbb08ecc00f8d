// The codec framework's own costs. Building, copying and walking property
// sets at 1,000 and 64,000 members shows them linear (the time per member,
// counter "per_member_ns", stays flat though places are counted ten at a
// time). Rows of a frame held to a region are timed against plain memcpy of
// the same bytes in the same iteration (counter "ratio", region speed over
// memcpy's): 8-bit rows and 1-bit rows cropped on and off a byte boundary.
#include "pixlore/codecs/base/RegionRowIterator.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecValueProperty.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

using namespace Pixlore;

namespace {

void buildAndWalk(benchmark::State& state)
{
    const int32_t members = static_cast<int32_t>(state.range(0));
    FormatCodecIntProperty level(0, 9, 6);
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        FormatCodecInclusivePropertySetInterface set;
        for (int32_t index = 0; index < members; ++index)
            set.addProperty(&level);
        FormatCodecPropertySetIterator walk(set);
        int32_t total = 0;
        for (walk.start(); !walk.isDone(); walk.next())
            total += walk.getCurrent()->getId();
        benchmark::DoNotOptimize(total);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["per_member_ns"] = 1e9 * seconds / (double(state.iterations()) * members);
}
BENCHMARK(buildAndWalk)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);

// Rows that come from memory, as a decoder that has its rows at hand.
class MemoryFrameRows : public RegionRowIterator {
public:
    MemoryFrameRows(int32_t height, int32_t width, int32_t bits, const std::vector<uint8_t>& pixels)
        : RegionRowIterator(height, width, bits), _pixels(pixels)
    {
    }

protected:
    void _readRow(int32_t index, uint8_t* row) override
    {
        std::memcpy(row, _pixels.data() + size_t(index) * _frameRowBytes(), size_t(_frameRowBytes()));
    }

private:
    const std::vector<uint8_t>& _pixels;
};

void regionRows(benchmark::State& state)
{
    const int32_t bits = static_cast<int32_t>(state.range(0));
    const int32_t firstColumn = static_cast<int32_t>(state.range(1));
    const int32_t width = 8192, height = 256;
    const size_t rowBytes = (size_t(bits) * width + 7) / 8;
    std::vector<uint8_t> pixels(rowBytes * height, 0x5A);
    std::vector<uint8_t> copied(rowBytes);
    MemoryFrameRows rows(height, width, bits, pixels);
    rows.setFirst(0, firstColumn);
    DataBuffer row(rows.getBytesPerRow());
    double regionSeconds = 0, memcpySeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        rows.start();
        for (int32_t index = 0; index < height; ++index) {
            rows.getRow(row);
            rows.next();
        }
        rows.finish();
        benchmark::DoNotOptimize(row.data());
        auto middle = std::chrono::steady_clock::now();
        // What a delivery costs at the least: the decoder's copy and the caller's.
        for (int32_t index = 0; index < height; ++index) {
            std::memcpy(copied.data(), pixels.data() + index * rowBytes, rowBytes);
            benchmark::DoNotOptimize(copied.data());
            std::memcpy(row.data(), copied.data(), size_t(row.size()));
            benchmark::ClobberMemory();
        }
        auto end = std::chrono::steady_clock::now();
        regionSeconds += std::chrono::duration<double>(middle - start).count();
        memcpySeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["ratio"] = memcpySeconds / regionSeconds;
}
BENCHMARK(regionRows)->Args({8, 0})->Args({8, 100})->Args({1, 0})->Args({1, 8})->Args({1, 3})->Unit(
    benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
