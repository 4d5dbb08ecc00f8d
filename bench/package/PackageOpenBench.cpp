// Opening a package (manifest and descriptors, teardown included) against
// the least any reader must do: libzip listing the archive and expat parsing
// the manifest and every descriptor (PeerOpen.c), in the same run on the
// same file. Each iteration times both; the counters give the medians and
// their ratio, and the time per item, to compare across sizes for linearity.
#include "host/Document.h"

#include "bench/package/BenchFolder.h"
#include "bench/package/PeerOpen.h"
#include "bench/package/ScalePackages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Work>
double secondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void compare(benchmark::State& state, const std::string& path)
{
    std::vector<double> ours, peer;
    for (auto _ : state) {
        const double mine = secondsOf([&] {
            KVXHost::HostDocument document;
            if (!document.load(KVXCore::KVXString(path.c_str())))
                std::abort();
        });
        const double theirs = secondsOf([&] {
            if (kvx_peer_open(path.c_str(), nullptr) < 0)
                std::abort();
        });
        state.SetIterationTime(mine);
        ours.push_back(mine);
        peer.push_back(theirs);
    }
    const double items = double(state.range(0));
    state.counters["ours_ms"] = median(ours) * 1e3;
    state.counters["peer_ms"] = median(peer) * 1e3;
    state.counters["ratio"] = median(ours) / median(peer);
    state.counters["ours_us_per_item"] = median(ours) * 1e6 / items;
}

void BM_OpenResources(benchmark::State& state)
{
    compare(state, KVXBench::ResourcesPackage(int(state.range(0))));
}

void BM_OpenSheets(benchmark::State& state)
{
    compare(state, KVXBench::SheetsPackage(int(state.range(0))));
}

} // namespace

BENCHMARK(BM_OpenResources)->Arg(10)->Arg(1000)->Arg(64000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSheets)->Arg(10)->Arg(1000)->Arg(64000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
