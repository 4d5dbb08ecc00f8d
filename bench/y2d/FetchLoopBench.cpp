// The fetch loop over a large ASCII stream, read from a file through the
// default stream actions and from memory giving one byte per call, against
// reading the same file with fread in the same run. Two sizes, 64 times
// apart, show that reading is linear in the stream's length.
#include "BenchFiles.h"

#include "tests/y2d/MemoryFile.h"

#include "y2d/stream/Stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Opcodes the reader does not know, so each is framed, captured whole by
// the parenthesis rule and handed to the unknown action.
std::string asciiStream(size_t lines)
{
    std::string text = "(Y2D V06.01)\r\n";
    for (size_t i = 0; i < lines; ++i) {
        text += "(Remark 'line " + std::to_string(i) + " with a ) inside' (Nested 12 -34 (Deeper x)) ";
        text += std::to_string(i * 7) + "," + std::to_string(i * 13) + ")\r\n";
    }
    return text + "(EndOfKVX)\r\n";
}

const size_t kBaseLines = 1000;

struct StreamFile {
    std::string bytes;
    std::string path;
};

const StreamFile& streamFile(size_t lines)
{
    static std::map<size_t, StreamFile> files;
    StreamFile& file = files[lines];
    if (file.path.empty()) {
        file.bytes = asciiStream(lines);
        char pattern[] = "/tmp/y2dbench.XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0 || write(fd, file.bytes.data(), file.bytes.size()) != ssize_t(file.bytes.size()))
            std::abort();
        close(fd);
        file.path = pattern;
        std::atexit([] {
            for (auto& entry : files)
                unlink(entry.second.path.c_str());
        });
    }
    return file;
}

void fetchAll(WT_Stream& stream)
{
    if (stream.open() != WT_Result::Success)
        std::abort();
    size_t objects = 0;
    for (;;) {
        WT_Result result = stream.fetch_next_object();
        if (result == WT_Result::Waiting_For_Data)
            continue;
        if (result != WT_Result::Success)
            break;
        ++objects;
    }
    benchmark::DoNotOptimize(objects);
    stream.close();
}

void BM_Fread(benchmark::State& state)
{
    const StreamFile& file = streamFile(size_t(state.range(0)) * kBaseLines);
    for (auto _ : state)
        benchmark::DoNotOptimize(y2dBenchFreadAll(file.path));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
}

void BM_FetchLoopFile(benchmark::State& state)
{
    const StreamFile& file = streamFile(size_t(state.range(0)) * kBaseLines);
    for (auto _ : state) {
        WT_Stream stream;
        stream.set_filename(file.path.c_str());
        stream.set_file_mode(WT_Stream::Read);
        fetchAll(stream);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
}

void BM_FetchLoopOneBytePerCall(benchmark::State& state)
{
    const StreamFile& file = streamFile(size_t(state.range(0)) * kBaseLines);
    for (auto _ : state) {
        Y2DMemoryStream memory(file.bytes, 1);
        memory.stream.set_file_mode(WT_Stream::Read);
        fetchAll(memory.stream);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
}

} // namespace

BENCHMARK(BM_Fread)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchLoopFile)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchLoopOneBytePerCall)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
