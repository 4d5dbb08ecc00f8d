// Moving the last sheet to the front the way the command line does (every
// sheet gets its new plot order) and back again, each followed by a walk of
// the document order, which then takes up the new places. The baseline sets
// the same plot orders where the document does not hear of them. From
// 1,000 to 64,000 sheets the ratio of the two per sheet must not grow.
#include "host/document/QvSection.h"
#include "kvx/package/sections/Section.h"
#include "kvxapp/Document.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct Sheets {
    KVXApplicationFramework::KVXAppDocument document;
    std::vector<QvSection*> sections;

    explicit Sheets(int count)
    {
        for (int i = 0; i < count; ++i) {
            std::string digits = std::to_string(i);
            std::u16string name = u"sheet_" + std::u16string(digits.begin(), digits.end());
            auto* section = new QvSection(KVXCore::KVXString(u"com.quorvex.kvx.rIrez"));
            auto* toolkit = new KVXToolkit::KVXSection(KVXCore::KVXString(u"com.quorvex.kvx.rIrez"),
                                                       KVXCore::KVXString(name.c_str()),
                                                       KVXCore::KVXString(u"Sheet"), nullptr);
            toolkit->setPlotOrder(i + 1);
            section->setToolkitSection(toolkit);
            document.addSection(section, true, nullptr, true);
            sections.push_back(section);
        }
    }

    template <typename SetPlotOrder>
    void moveLastToFrontAndBack(SetPlotOrder setPlotOrder)
    {
        const size_t count = sections.size();
        for (size_t i = 0; i < count; ++i)
            setPlotOrder(sections[(i + count - 1) % count], double(i + 1));
        benchmark::DoNotOptimize(document.sections().front());
        for (size_t i = count; i-- > 0;)
            setPlotOrder(sections[i], double(i + 1));
        benchmark::DoNotOptimize(document.sections().front());
    }
};

void BM_MoveThroughTheHostSection(benchmark::State& state)
{
    Sheets sheets(int(state.range(0)));
    for (auto _ : state)
        sheets.moveLastToFrontAndBack([](QvSection* section, double plotOrder) { section->setPlotOrder(plotOrder); });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MoveUnheardBaseline(benchmark::State& state)
{
    Sheets sheets(int(state.range(0)));
    for (auto _ : state)
        sheets.moveLastToFrontAndBack(
            [](QvSection* section, double plotOrder) { section->toolkitSection()->setPlotOrder(plotOrder); });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_MoveThroughTheHostSection)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveUnheardBaseline)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
