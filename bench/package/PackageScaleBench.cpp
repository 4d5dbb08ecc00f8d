// Loading and saving grow linearly: packages of 1,000 and 64,000 sheets, and
// one sheet of 1,000 and 64,000 resources, opened into the host's document
// (load and teardown) and saved again. Compare the time per sheet and per
// resource at the two sizes (the packages are those of ScalePackages.h).
#include "host/Document.h"

#include "kvxcore/files/File.h"

#include "bench/package/BenchFolder.h"
#include "bench/package/ScalePackages.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

using KVXCore::KVXString;

namespace {

// Times opening packages into a host document and saving them again. Each benchmark function
// obtains the path of a package of the requested size before timing starts and passes it to
// loadAndTearDown or save. The first counts the load and the document's destruction, the second
// only the save call. Saved output goes to the benchmark folder, which is removed when the process
// exits normally.
const std::string& folder()
{
    return kvxBenchFolder();
}

// A package that does not load ends the whole run, so that the time of a failed load is never
// reported as a result.
void load(KVXHost::HostDocument& document, const std::string& path)
{
    if (!document.load(KVXString(path.c_str())))
        std::abort();
}

void loadAndTearDown(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        KVXHost::HostDocument document;
        load(document, path);
    }
    // The inverted rate is seconds per item: an iteration of 0.64 s over 64,000 items gives
    // 0.00001, or 10 microseconds.
    state.counters["per_item"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void save(benchmark::State& state, const std::string& path)
{
    const std::string out = folder() + "/saved.kvx";
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The inner braces end the document's life while timing is paused. Without them it
            // would be destroyed after the ResumeTiming below, and its teardown would count as
            // saving.
            KVXHost::HostDocument document;
            load(document, path);
            state.ResumeTiming();
            document.save(KVXCore::KVXFile(KVXString(out.c_str())), KVXString(), KVXString(), KVXString(),
                          KVXString(), KVXString(), KVXString(), 1, 1);
            // This has to come before the closing brace, where the document's destructor runs.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["per_item"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_LoadSheets(benchmark::State& state)
{
    loadAndTearDown(state, KVXBench::SheetsPackage(int(state.range(0))));
}

void BM_LoadResources(benchmark::State& state)
{
    loadAndTearDown(state, KVXBench::ResourcesPackage(int(state.range(0))));
}

void BM_SaveSheets(benchmark::State& state)
{
    save(state, KVXBench::SheetsPackage(int(state.range(0))));
}

void BM_SaveResources(benchmark::State& state)
{
    save(state, KVXBench::ResourcesPackage(int(state.range(0))));
}

} // namespace

BENCHMARK(BM_LoadSheets)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadResources)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSheets)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveResources)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
