// The section coders against bare zlib at the same level on the same bytes,
// and the fetch loop over a compressed stream of a million drawables
// against the same stream uncompressed; 1/64 of the size as well shows
// that reading is linear.
#include "tests/y2d/MemoryFile.h"

#include "y2d/compression/LZCoder.h"
#include "y2d/compression/ZlibCoder.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/stream/Stream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A stream of drawables, compressed or not, written by the toolkit.
std::string drawables(int64_t count, bool compressed)
{
    Y2DMemoryStream memory;
    // Merging could join polylines into fewer drawables; with it off, count alone decides how many
    // are written.
    memory.stream.options().allow_drawable_merging = false;
    if (memory.openForWrite() != WT_Result::Success)
        std::abort();
    memory.stream.options().compression_enabled = compressed;
    for (int64_t i = 0; i < count; ++i) {
        // The remainders wrap at different lengths, so the data is regular without being one
        // repeated record: i = 0 gives (0, 0) to (40, 0), and i = 5000 gives (0, 115) to (40, 9).
        WT_Point points[2] = {{int32_t(i % 5000), int32_t(i % 977)}, {int32_t(i % 5000 + 40), int32_t(i % 31)}};
        WT_Polyline line(2, points, true);
        if (line.serialize(memory.stream) != WT_Result::Success)
            std::abort();
    }
    if (memory.stream.close() != WT_Result::Success)
        std::abort();
    return memory.file.data;
}

const std::string& stream_of(int64_t count, bool compressed)
{
    // The library may call a benchmark function several times to settle its iteration count, so
    // each stream is written once and kept. An empty string marks one not yet written. References
    // handed out stay valid, because later insertions do not move a map's elements.
    static std::map<std::pair<int64_t, bool>, std::string> streams;
    std::string& data = streams[{count, compressed}];
    if (data.empty())
        data = drawables(count, compressed);
    return data;
}

// The bytes the coders get: a stream's operands without header and trailer.
const std::string& plain_bytes()
{
    static const std::string bytes = stream_of(100000, false).substr(12);
    return bytes;
}

void BM_BareZlib(benchmark::State& state)
{
    const std::string& input = plain_bytes();
    // compressBound gives the worst case for this input, so compress2 cannot run out of room.
    std::vector<uint8_t> out(compressBound(uLong(input.size())));
    for (auto _ : state) {
        // Must be set again for each pass: compress2 takes the room available from it and leaves
        // the compressed size in it.
        uLongf length = uLongf(out.size());
        if (compress2(out.data(), &length, reinterpret_cast<const Bytef*>(input.data()), uLong(input.size()),
                      WT_Zlib_Compressor::Level) != Z_OK)
            std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_BareZlib)->Unit(benchmark::kMillisecond);

template <typename Coder>
void BM_Coder(benchmark::State& state)
{
    const std::string& input = plain_bytes();
    for (auto _ : state) {
        Y2DMemoryStream memory;
        if (memory.openForWrite() != WT_Result::Success)
            std::abort();
        Coder coder(memory.stream);
        // The || chain keeps the order start, compress, stop, and goes no further after a failure.
        // The memory stream is new in each iteration, so output does not pile up, but opening it
        // is part of the time.
        if (coder.start() != WT_Result::Success ||
            coder.compress(input.size(), input.data()) != WT_Result::Success || coder.stop() != WT_Result::Success)
            std::abort();
        benchmark::DoNotOptimize(memory.file.data.data());
        state.counters["ratio"] = double(memory.file.data.size()) / double(input.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK_TEMPLATE(BM_Coder, WT_Zlib_Compressor)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Coder, WT_LZ_Compressor)->Unit(benchmark::kMillisecond);

void BM_BareInflate(benchmark::State& state)
{
    const std::string& input = plain_bytes();
    std::vector<uint8_t> packed(compressBound(uLong(input.size())));
    uLongf length = uLongf(packed.size());
    // Packed once, outside the timed loop. length now holds the compressed size, which is what
    // uncompress is given, not the larger size of the vector.
    compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(input.data()), uLong(input.size()), 7);
    std::vector<uint8_t> out(input.size());
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, packed.data(), length) != Z_OK)
            std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the inflated bytes, so the rate can be set beside those of the compressing
    // benchmarks.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond);

void BM_FetchLoop(benchmark::State& state)
{
    const std::string& data = stream_of(state.range(0), state.range(1) != 0);
    int64_t objects = 0;
    for (auto _ : state) {
        Y2DMemoryStream memory(data);
        if (memory.openForRead() != WT_Result::Success)
            std::abort();
        WT_Result result;
        // Cleared in each pass, so the counter reports the objects of one read and not the sum
        // over the iterations.
        objects = 0;
        while ((result = memory.stream.fetch_next_object()) == WT_Result::Success)
            ++objects;
        // Only the regular end of the stream is accepted; a read that broke off early would
        // otherwise pass for a fast one.
        if (result != WT_Result::End_Of_Stream)
            std::abort();
    }
    state.counters["objects"] = double(objects);
    state.counters["bytes"] = double(data.size());
}
// The second argument selects the compressed stream; 15,625 times 64 is 1,000,000.
BENCHMARK(BM_FetchLoop)
    ->Args({15625, 0})
    ->Args({15625, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
