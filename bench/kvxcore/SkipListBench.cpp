// Inserts and finds 100,000 wide-text keys in the wide-text skip list and in
// std::map over the same keys and comparison, in one run.
#include "kvxcore/containers/SkipList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace KVXCore;

namespace {

// Times filling a skip list and a std::map and then finding every key again. Both take their keys
// from keyTexts(), which owns the strings; the map stores only pointers to them, so the texts must
// outlive it. Each iteration starts with an empty container, and destroying it is timed as well.
const size_t kKeys = 100000;

// Href-like keys in shuffled order, each text alive for the whole run.
const std::vector<std::u16string>& keyTexts()
{
    static std::vector<std::u16string> texts = [] {
        std::vector<std::u16string> out;
        out.reserve(kKeys);
        // The fixed seed gives the same keys in the same order on every run.
        std::mt19937 random(2024);
        for (size_t i = 0; i < kKeys; ++i) {
            std::u16string text = u"resource_";
            uint32_t id = random();
            // One letter from a to p for each four bits, lowest bits first: an id of 0x21 gives
            // bcaaaaaa.
            for (int d = 0; d < 8; ++d)
                text += char16_t(u'a' + (id >> (4 * d) & 15));
            text += u".y2d";
            out.push_back(text);
        }
        return out;
    }();
    return texts;
}

// Without this, std::map would order the pointers by address and not by the text they point to.
struct WideLess {
    bool operator()(const KVXWChar* left, const KVXWChar* right) const { return KVXWideCompare(left, right) < 0; }
};

void BM_SkipListInsertFind(benchmark::State& state)
{
    const std::vector<std::u16string>& texts = keyTexts();
    for (auto _ : state) {
        KVXWCharKeySkipList<size_t> list;
        for (size_t i = 0; i < texts.size(); ++i)
            list.insert(texts[i].c_str(), i, false);
        // Counting the hits gives the finds a result that DoNotOptimize can keep alive.
        size_t found = 0;
        for (const std::u16string& text : texts)
            found += list.find(text.c_str()) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    // One item is one key, which stands for an insert and a find together.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}

void BM_StdMapInsertFind(benchmark::State& state)
{
    const std::vector<std::u16string>& texts = keyTexts();
    for (auto _ : state) {
        std::map<const KVXWChar*, size_t, WideLess> map;
        for (size_t i = 0; i < texts.size(); ++i)
            map.emplace(texts[i].c_str(), i);
        size_t found = 0;
        for (const std::u16string& text : texts)
            found += map.find(text.c_str()) != map.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}

} // namespace

BENCHMARK(BM_SkipListInsertFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapInsertFind)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
