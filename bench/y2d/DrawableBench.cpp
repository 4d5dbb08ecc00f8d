// Polylines written through the stream and read back, against writing and
// reading the same number of points with fwrite and fread in the same run.
// Continuing polylines are merged into one while they are held back, and a
// list that long is written in the ASCII form; polylines that do not
// continue each other are written one 16-bit segment each. Two sizes, 64
// times apart, show that writing, merging and reading are linear.
#include "BenchFiles.h"

#include "y2d/drawables/Polyline.h"
#include "y2d/stream/Stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void write_polylines(const std::string& path, int64_t count, bool continuing)
{
    WT_Stream stream;
    stream.set_filename(path.c_str());
    stream.set_file_mode(WT_Stream::Write);
    if (stream.open() != WT_Result::Success)
        std::abort();
    for (int32_t i = 0; i < count; ++i) {
        WT_Point segment[2] = {{i, 0}, continuing ? WT_Point(i + 1, 0) : WT_Point(i, 1)};
        if (WT_Polyline(2, segment, false).serialize(stream) != WT_Result::Success)
            std::abort();
    }
    if (stream.close() != WT_Result::Success)
        std::abort();
}

int64_t read_polylines(const std::string& path)
{
    WT_Stream stream;
    stream.set_filename(path.c_str());
    stream.set_file_mode(WT_Stream::Read);
    if (stream.open() != WT_Result::Success || stream.fetch_next_object() != WT_Result::Success)
        std::abort();
    int64_t points = 0;
    WT_Opcode opcode;
    for (;;) {
        if (opcode.get_opcode(stream) != WT_Result::Success)
            std::abort();
        if (opcode.token_is("(EndOfKVX"))
            break;
        WT_Polyline line;
        if (line.materialize(opcode, stream) != WT_Result::Success)
            std::abort();
        points += line.count();
    }
    stream.close();
    return points;
}

void BM_FwriteFreadPoints(benchmark::State& state)
{
    std::string path = y2dBenchTemporaryPath();
    std::vector<WT_Point> points(size_t(state.range(0)) + 1);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = WT_Point(int32_t(i), 0);
    std::vector<WT_Point> back(points.size());
    for (auto _ : state) {
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(points.data(), sizeof(WT_Point), points.size(), out);
        std::fclose(out);
        FILE* in = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(back.data(), sizeof(WT_Point), back.size(), in));
        std::fclose(in);
    }
    unlink(path.c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_ContinuingPolylines(benchmark::State& state)
{
    std::string path = y2dBenchTemporaryPath();
    for (auto _ : state) {
        write_polylines(path, state.range(0), true);
        if (read_polylines(path) != state.range(0) + 1)
            std::abort();
    }
    unlink(path.c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_SeparatePolylines(benchmark::State& state)
{
    std::string path = y2dBenchTemporaryPath();
    for (auto _ : state) {
        write_polylines(path, state.range(0), false);
        if (read_polylines(path) != 2 * state.range(0))
            std::abort();
    }
    unlink(path.c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_FwriteFreadPoints)->Arg(15625)->Arg(1000000)->Unit(benchmark::kMillisecond);
// A merged list of 15,625 points keeps the binary form; from 78,125 on it is
// ASCII, and 78,125 and 5,000,000 show that form linear.
BENCHMARK(BM_ContinuingPolylines)
    ->Arg(15625)
    ->Arg(78125)
    ->Arg(1000000)
    ->Arg(5000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparatePolylines)->Arg(15625)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
