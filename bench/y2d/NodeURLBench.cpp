// The node list and the URLs a stream has defined grow with the stream, and
// every node or URL read or written looks them up. Reading and writing n
// named nodes and switches back to them, and reading n URL definitions and
// references to them, at two sizes 64 times apart: the time per item stays
// the same. Two baselines in the same run: passing over the same node
// opcodes without keeping them, and the plain hash maps that hold as many
// names and numbers, filled and then searched once per node, which pay the
// same cache misses once the entries outgrow the caches.
#include "tests/y2d/AttributeIO.h"

#include "y2d/rendition/AttributeState.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace {

const int64_t kBase = 1000;

// n named nodes, then a switch back to each by number alone.
std::string node_stream(int64_t count)
{
    Y2DWriter out(601, true);
    for (int64_t i = 0; i < count; ++i) {
        std::string name = "node " + std::to_string(i);
        WT_Node node(out.stream, int32_t(i), name.c_str());
        node.serialize(out.stream);
    }
    for (int64_t i = 0; i < count; ++i) {
        WT_Node node(out.stream, int32_t(i), "");
        node.serialize(out.stream);
    }
    return out.written();
}

std::string url_stream(int64_t count)
{
    std::string text;
    for (int64_t i = 0; i < count; ++i)
        text += "(URL (" + std::to_string(i) + " http://example.com/" + std::to_string(i) + " n))";
    for (int64_t i = 0; i < count; ++i)
        text += "(URL " + std::to_string(i) + ")";
    return text;
}

template <typename Kind>
void read_all(benchmark::State& state, const std::string& bytes, int64_t items, bool skip)
{
    for (auto _ : state) {
        Y2DReader in(601, bytes);
        for (int64_t i = 0; i < items; ++i) {
            Kind object;
            if (skip) {
                WT_Opcode opcode;
                opcode.get_opcode(in.stream);
                object.skip_operand(opcode, in.stream);
            } else {
                in.read(object);
                object.process(in.stream);
            }
        }
        benchmark::DoNotOptimize(in.stream.logical_position());
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_NodesSkipped(benchmark::State& state)
{
    std::string bytes = node_stream(state.range(0));
    read_all<WT_Node>(state, bytes, 2 * state.range(0), true);
}

void BM_NodesRead(benchmark::State& state)
{
    std::string bytes = node_stream(state.range(0));
    read_all<WT_Node>(state, bytes, 2 * state.range(0), false);
}

void BM_NodesWritten(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(node_stream(state.range(0)).size());
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}

void BM_MapsBaseline(benchmark::State& state)
{
    int64_t count = state.range(0);
    for (auto _ : state) {
        std::unordered_map<int32_t, std::string> by_number;
        std::unordered_map<std::string, int32_t> by_name;
        for (int64_t i = 0; i < count; ++i) {
            std::string name = "node " + std::to_string(i);
            by_number[int32_t(i)] = name;
            by_name[name] = int32_t(i);
        }
        int64_t found = 0;
        for (int64_t i = 0; i < count; ++i) {
            const std::string& name = by_number[int32_t(i)];
            found += by_name[name];
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 2 * count);
}

void BM_URLsRead(benchmark::State& state)
{
    std::string bytes = url_stream(state.range(0));
    read_all<WT_URL>(state, bytes, 2 * state.range(0), false);
}

} // namespace

BENCHMARK(BM_MapsBaseline)->Arg(kBase)->Arg(64 * kBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodesSkipped)->Arg(kBase)->Arg(64 * kBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodesRead)->Arg(kBase)->Arg(64 * kBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodesWritten)->Arg(kBase)->Arg(64 * kBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_URLsRead)->Arg(kBase)->Arg(64 * kBase)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
