// What the attribute state costs a drawable: one million syncs of the
// desired rendition with every attribute unchanged, against a bare loop of
// the same length in the same run; and, for scale, a sync whose colour is
// marked changed but equals the current one, so it is compared and not
// written.
#include "y2d/drawables/Contour.h"
#include "y2d/stream/Stream.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

const int64_t kDrawables = 1000000;

void BM_BareLoop(benchmark::State& state)
{
    for (auto _ : state) {
        for (int64_t i = 0; i < kDrawables; ++i) {
            int64_t drawable = i;
            benchmark::DoNotOptimize(drawable);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDrawables);
}

void BM_SyncUnchanged(benchmark::State& state)
{
    WT_Stream stream;
    WT_Attribute_State& desired = stream.desired_rendition();
    for (auto _ : state) {
        for (int64_t i = 0; i < kDrawables; ++i) {
            WT_Result result = desired.sync(stream, WT_Contour::Required_Attributes);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDrawables);
}

void BM_SyncChangedButEqual(benchmark::State& state)
{
    WT_Stream stream;
    WT_Attribute_State& desired = stream.desired_rendition();
    for (auto _ : state) {
        for (int64_t i = 0; i < kDrawables; ++i) {
            desired.color();
            WT_Result result = desired.sync(stream, WT_Contour::Required_Attributes);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDrawables);
}

} // namespace

BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncChangedButEqual)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
