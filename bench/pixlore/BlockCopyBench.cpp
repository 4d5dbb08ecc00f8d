// fastCopy against the C library's memcpy on the same buffers, 16 bytes to
// 16 MiB, with both ends on 64-byte boundaries and with both off them (3
// bytes past one in the destination, 9 in the source). Each iteration times
// a burst of memcpy calls and a burst of fastCopy calls, in turns, so that
// both see the same machine; the counter "ratio" is fastCopy's speed over memcpy's.
#include "pixlore/runtime/BlockCopy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

struct Buffers {
    unsigned char* source;
    unsigned char* destination;
    explicit Buffers(size_t bytes)
    {
        source = static_cast<unsigned char*>(std::aligned_alloc(64, bytes + 128));
        destination = static_cast<unsigned char*>(std::aligned_alloc(64, bytes + 128));
        std::memset(source, 0x5A, bytes + 128);
        std::memset(destination, 0, bytes + 128);
    }
    ~Buffers()
    {
        std::free(source);
        std::free(destination);
    }
};

template <class Copy>
double burst(Copy copy, unsigned char* dst, const unsigned char* src, size_t bytes, size_t calls)
{
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < calls; ++i) {
        copy(dst, src, bytes);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void copyAgainstMemcpy(benchmark::State& state)
{
    Pixlore::detectProcessorFeatures();
    size_t bytes = static_cast<size_t>(state.range(0));
    bool aligned = state.range(1) != 0;
    Buffers buffers(bytes);
    unsigned char* dst = buffers.destination + (aligned ? 0 : 3);
    const unsigned char* src = buffers.source + (aligned ? 0 : 9);
    // About 256 KiB of copying per burst, at least one call.
    size_t calls = bytes >= (256u << 10) ? 1 : (256u << 10) / bytes;
    auto libc = [](unsigned char* d, const unsigned char* s, size_t n) { std::memcpy(d, s, n); };
    auto ours = [](unsigned char* d, const unsigned char* s, size_t n) {
        Pixlore::fastCopy(d, s, static_cast<unsigned>(n));
    };
    double libcTime = 0, ourTime = 0;
    bool libcFirst = true;
    for (auto _ : state) {
        // Whichever runs first finds the caches as the other left them: take turns.
        if (libcFirst) {
            libcTime += burst(libc, dst, src, bytes, calls);
            ourTime += burst(ours, dst, src, bytes, calls);
        } else {
            ourTime += burst(ours, dst, src, bytes, calls);
            libcTime += burst(libc, dst, src, bytes, calls);
        }
        libcFirst = !libcFirst;
    }
    double moved = double(state.iterations()) * double(calls) * double(bytes);
    state.counters["memcpy_GBps"] = moved / libcTime / 1e9;
    state.counters["fastCopy_GBps"] = moved / ourTime / 1e9;
    state.counters["ratio"] = libcTime / ourTime;
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"bytes", "aligned"});
    for (int aligned : {1, 0}) {
        b->Args({76, aligned});
        for (int64_t n = 16; n <= (int64_t(16) << 20); n *= 4)
            b->Args({n, aligned});
    }
}

} // namespace

BENCHMARK(copyAgainstMemcpy)->Apply(sizes);

BENCHMARK_MAIN();
