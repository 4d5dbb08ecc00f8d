// Overposts written one after another into a stream whose lists of URLs
// written and named views grow with it: each overpost holds a polyline of
// a URL not written before. Two counts, 64 times apart, show that writing
// a group costs what it writes, not what the stream holds; a polyline with
// its URL alone is the baseline in the same run.
#include "tests/y2d/MemoryFile.h"

#include "y2d/drawables/Overpost.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/info/NamedView.h"
#include "y2d/stream/Stream.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

void write_groups(benchmark::State& state, bool grouped)
{
    int64_t count = state.range(0);
    for (auto _ : state) {
        Y2DMemoryStream memory;
        memory.stream.options().allow_binary_data = false;
        if (memory.openForWrite() != WT_Result::Success)
            std::abort();
        WT_Stream& stream = memory.stream;
        WT_Attribute_State& desired = stream.desired_rendition();
        for (int64_t i = 0; i < count; ++i) {
            // The named views the stream holds grow with it as well.
            desired.drawing_metadata().named_view_list().add(
                WT_Named_View(WT_Box(WT_Point(0, 0), WT_Point(1, 1)), ("view " + std::to_string(i)).c_str()));
            WT_URL_Item item(int32_t(i), WT_Stream_String("http://a/b"), WT_Stream_String(""));
            desired.url_list().add(item);
            desired.url().url().clear();
            desired.url().url().add(item);
            WT_Point points[2] = {{int32_t(i), 0}, {int32_t(i), 9}};
            WT_Result result;
            if (grouped) {
                WT_Overpost overpost;
                overpost.add(new WT_Polyline(2, points, true));
                result = overpost.serialize(stream);
            } else {
                result = WT_Polyline(2, points, true).serialize(stream);
            }
            if (result != WT_Result::Success)
                std::abort();
        }
        if (stream.close() != WT_Result::Success)
            std::abort();
        benchmark::DoNotOptimize(memory.file.data.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void BM_PolylinesWithURLs(benchmark::State& state)
{
    write_groups(state, false);
}

void BM_OverpostsWithURLs(benchmark::State& state)
{
    write_groups(state, true);
}

} // namespace

BENCHMARK(BM_PolylinesWithURLs)->Arg(500)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverpostsWithURLs)->Arg(500)->Arg(32000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
