// What the editor asks of the viewer once per section: each section by
// name (as when it writes chosen sections, or marks them changed), and the
// walk of the section collection with every title (as when it checks a new
// title against the others). Both must stay linear in the section count:
// compare the time per section at 1,000 and 64,000 sections.
#include "host/document/QvSection.h"
#include "host/viewer/Viewer.h"
#include "kvx/package/sections/Section.h"
#include "kvxapp/Document.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Measures two ways of reaching every section through a viewer interface: looking each one up by
// name, and walking the collection by index. Shown holds a document, the viewer displaying it and
// the names of its sections. shown() builds one for each of the two sizes on first use and keeps
// it, so both benchmarks read the same objects, and neither times the building.
struct Shown {
    KVXApplicationFramework::KVXAppDocument document;
    Platform::ComPtr<KVXHost::HostViewer::Object> viewer;
    // Converted to BSTRs in advance, so that the lookups are timed without the cost of making
    // strings.
    std::vector<Platform::ComBSTR> names;

    explicit Shown(int count) : viewer(KVXHost::HostViewer::Create())
    {
        for (int i = 0; i < count; ++i) {
            std::string digits = std::to_string(i);
            std::u16string name = u"sheet_" + std::u16string(digits.begin(), digits.end());
            auto* section = new QvSection(KVXCore::KVXString(u"com.quorvex.kvx.rIrez"));
            section->setToolkitSection(new KVXToolkit::KVXSection(KVXCore::KVXString(u"com.quorvex.kvx.rIrez"),
                                                                  KVXCore::KVXString(name.c_str()),
                                                                  KVXCore::KVXString(u"Sheet"), nullptr));
            document.addSection(section, true, nullptr, true);
            names.emplace_back(name);
        }
        viewer->showDocument(&document);
    }
};

// Counts up to 1,000 share one slot and larger counts the other, and a filled slot ignores the
// count: after shown(1000), shown(500) would still return 1,000 sections. Another benchmark size
// therefore needs a slot of its own.
Shown& shown(int count)
{
    static std::unique_ptr<Shown> small, large;
    std::unique_ptr<Shown>& slot = count <= 1000 ? small : large;
    if (!slot)
        slot.reset(new Shown(count));
    return *slot;
}

void BM_SectionsByName(benchmark::State& state)
{
    Shown& s = shown(int(state.range(0)));
    Platform::ComPtr<IQvQuillsetViewerPrivate2> viewer;
    viewer.queryFrom(static_cast<IQvQuillsetViewer*>(s.viewer.get()));
    for (auto _ : state) {
        double total = 0;
        for (const Platform::ComBSTR& name : s.names) {
            VARIANT section;
            // The variant carries a plain C++ pointer in byref, with no reference to release, so
            // it is not cleared. Each name belongs to a section of the shown document.
            viewer->get_QvSection_CObject(name, &section);
            double order = 0;
            // Reading a value from each section makes the loop touch the object found, and the sum
            // gives DoNotOptimize one result that depends on all the lookups.
            static_cast<QvSection*>(section.byref)->getPlotOrder(&order);
            total += order;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_SectionCollectionTitles(benchmark::State& state)
{
    Shown& s = shown(int(state.range(0)));
    Platform::ComPtr<IQvQuillsetViewerPrivate2> viewer;
    viewer.queryFrom(static_cast<IQvQuillsetViewer*>(s.viewer.get()));
    for (auto _ : state) {
        // The collection is fetched anew in each iteration, so its cost is part of the walk.
        Platform::ComPtr<IQvSections> sections;
        viewer->get_SectionsAsynchronous(sections.put());
        LONG count = 0;
        sections->get_Count(&count);
        size_t units = 0;
        // The collection counts from 1, so the last index is count itself.
        for (LONG i = 1; i <= count; ++i) {
            Platform::ComPtr<IDispatch> item;
            sections->get_Item(i, item.put());
            Platform::ComPtr<IQvSection> section;
            // Items come back as IDispatch, and the title needs IQvSection, so each step of the
            // walk includes an interface query.
            section.queryFrom(item.get());
            BSTR title = nullptr;
            section->get_Title(&title);
            // The length comes from the BSTR's own prefix, without a scan of the text. The caller
            // owns the title and frees it; both calls accept a null string.
            units += SysStringLen(title);
            SysFreeString(title);
        }
        benchmark::DoNotOptimize(units);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_SectionsByName)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionCollectionTitles)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
