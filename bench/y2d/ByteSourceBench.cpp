// The fetch loop over streams of polylines read from files through the
// default stream actions, against fread of the same files in the same run:
// binary, ASCII and zlib-compressed streams of about 70 KB, 4.5 MB (64
// times that) and 50 MB, so that the cost per byte shows flat. The
// compressed stream is also set against zlib inflating the same section
// alone. The 50 MB reads report the peak resident memory the read added.
#include "BenchFiles.h"

#include "y2d/compression/CompressionDictionary.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/stream/Stream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

enum Form { Binary = 0, ASCII = 1, Zlib = 2 };

// Polylines of 1,000 points each, every fourth reaching far enough to
// need 32-bit coordinates, written by the toolkit.
const int32_t kPoints = 1000;

void write_stream(const std::string& path, Form form, int64_t polylines)
{
    WT_Stream stream;
    stream.set_filename(path.c_str());
    stream.options().allow_binary_data = form != ASCII;
    stream.options().allow_drawable_merging = false;
    stream.set_file_mode(WT_Stream::Write);
    if (stream.open() != WT_Result::Success)
        std::abort();
    stream.options().compression_enabled = form == Zlib;
    std::vector<WT_Point> points(kPoints);
    for (int64_t line = 0; line < polylines; ++line) {
        int32_t reach = line % 4 == 3 ? 100000 : 1000;
        for (int32_t i = 0; i < kPoints; ++i)
            points[size_t(i)] = WT_Point(int32_t((line * 7 + i * 13) % reach), int32_t((line * 3 + i * i) % reach));
        if (WT_Polyline(kPoints, points.data(), false).serialize(stream) != WT_Result::Success)
            std::abort();
    }
    if (stream.close() != WT_Result::Success)
        std::abort();
}

struct StreamFile {
    std::string path;
    int64_t size = 0;
};

// Polylines per size step: 70 KB, 64 times that, and 50 MB of binary.
int64_t polylines_for(int64_t step, Form form)
{
    int64_t per_line = form == ASCII ? 13000 : 5000;
    int64_t bytes = step == 0 ? 70000 : step == 1 ? 64 * 70000 : 50000000;
    int64_t count = bytes / per_line;
    return count > 0 ? count : 1;
}

const StreamFile& stream_file(int64_t step, Form form)
{
    static std::map<std::pair<int64_t, Form>, StreamFile> files;
    StreamFile& file = files[{step, form}];
    if (file.path.empty()) {
        file.path = y2dBenchTemporaryPath();
        write_stream(file.path, form, polylines_for(step, form));
        std::ifstream in(file.path, std::ios::binary | std::ios::ate);
        file.size = int64_t(in.tellg());
        std::atexit([] {
            for (auto& entry : files)
                unlink(entry.second.path.c_str());
        });
    }
    return file;
}

// A figure of /proc/self/status in KiB: "VmRSS:" now, "VmHWM:" the peak.
long resident_kb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length);
    return 0;
}

// The peak of the resident memory starts again at what is resident now.
void reset_resident_peak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

int64_t fetch_all(const std::string& path)
{
    WT_Stream stream;
    stream.set_filename(path.c_str());
    stream.set_file_mode(WT_Stream::Read);
    if (stream.open() != WT_Result::Success)
        std::abort();
    int64_t points = 0;
    WT_Result result;
    while ((result = stream.fetch_next_object()) == WT_Result::Success)
        if (auto* line = dynamic_cast<WT_Polyline*>(stream.object()))
            points += line->count();
    if (result != WT_Result::End_Of_Stream)
        std::abort();
    stream.close();
    return points;
}

// The peak of resident memory that reading the file adds, measured in a
// child process that has given its free memory back first.
double peak_added_kb(const std::string& path)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        std::abort();
    pid_t child = fork();
    if (child == 0) {
        malloc_trim(0);
        long before = resident_kb("VmRSS:");
        reset_resident_peak();
        fetch_all(path);
        long added = resident_kb("VmHWM:") - before;
        if (write(pipe_ends[1], &added, sizeof added) != ssize_t(sizeof added))
            _exit(1);
        _exit(0);
    }
    long added = -1;
    if (read(pipe_ends[0], &added, sizeof added) != ssize_t(sizeof added))
        added = -1;
    waitpid(child, nullptr, 0);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return double(added);
}

void BM_Fread(benchmark::State& state)
{
    const StreamFile& file = stream_file(state.range(0), Form(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(y2dBenchFreadAll(file.path));
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size);
}

void BM_FetchLoop(benchmark::State& state)
{
    Form form = Form(state.range(1));
    const StreamFile& file = stream_file(state.range(0), form);
    int64_t expected = polylines_for(state.range(0), form) * kPoints;
    for (auto _ : state)
        if (fetch_all(file.path) != expected)
            std::abort();
    state.counters["peak_rss_added_kb"] = peak_added_kb(file.path);
    state.counters["file_kb"] = double(file.size / 1024);
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size);
}

// zlib alone inflating the compressed stream's section into a block that
// is used again, as a reader that keeps nothing would.
void BM_InflateSection(benchmark::State& state)
{
    const StreamFile& file = stream_file(state.range(0), Zlib);
    std::ifstream in(file.path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The section starts after the header and the moniker "{" + 6 bytes.
    size_t start = bytes.find(std::string("{\0\0\0\0\x11\0", 7));
    if (start == std::string::npos)
        std::abort();
    start += 7;
    std::vector<uint8_t> out(65536);
    for (auto _ : state) {
        z_stream zlib;
        std::memset(&zlib, 0, sizeof zlib);
        if (inflateInit(&zlib) != Z_OK)
            std::abort();
        zlib.next_in = reinterpret_cast<Bytef*>(&bytes[start]);
        zlib.avail_in = uInt(bytes.size() - start);
        int code = Z_OK;
        int64_t total = 0;
        while (code == Z_OK || code == Z_NEED_DICT) {
            zlib.next_out = out.data();
            zlib.avail_out = uInt(out.size());
            code = inflate(&zlib, Z_NO_FLUSH);
            if (code == Z_NEED_DICT &&
                inflateSetDictionary(&zlib, WT_Compression_Dictionary::bytes(), WT_Compression_Dictionary::Zlib_Size) !=
                    Z_OK)
                std::abort();
            total += int64_t(out.size() - zlib.avail_out);
        }
        if (code != Z_STREAM_END)
            std::abort();
        inflateEnd(&zlib);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size);
}

void sizes_and_forms(benchmark::internal::Benchmark* benchmark)
{
    for (int form : {Binary, ASCII, Zlib})
        for (int step : {0, 1, 2})
            benchmark->Args({step, form});
}

} // namespace

BENCHMARK(BM_Fread)->Apply(sizes_and_forms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchLoop)->Apply(sizes_and_forms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateSection)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
