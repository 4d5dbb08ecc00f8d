// Loading and saving grow linearly: packages of 1,000 and 64,000 sheets, and
// one sheet of 1,000 and 64,000 resources, opened into the host's document
// (load and teardown) and saved again. Compare the time per sheet and per
// resource at the two sizes. The manifest lists the sections against their
// plot order and each descriptor lists its resources against the manifest's
// order, as packages from other writers may.
#include "host/Document.h"

#include "kvx/package/utility/KVXPackageFileDescriptor.h"

#include "kvxcore/File.h"
#include "kvxcore/Pointer.h"

#include "bench/package/BenchFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

using KVXCore::KVXString;

namespace {

const char kInterface[] = "<kvx:Interfaces><kvx:Interface name=\"rIrez\" href=\"x\" "
                          "objectId=\"6A1C2B3D-0000-4000-8000-00000000BE01\"/></kvx:Interfaces><kvx:Properties/>";

const std::string& folder()
{
    return kvxBenchFolder();
}

void entry(KVXToolkit::KVXPackageFileDescriptor& package, const std::string& name, const std::string& bytes)
{
    KVXCore::KVXPointer<KVXCore::KVXZippingOutputStream> out(package.zip(KVXString(name.c_str()), KVXString(), true));
    out->write(bytes.data(), bytes.size());
    out->close();
}

std::string descriptorOf(const std::string& title, int plotOrder, const std::string& resources)
{
    return "<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\" version=\"1.2\" name=\"" + title + "\" plotOrder=\"" +
           std::to_string(plotOrder) + "\">" + (resources.empty() ? "" : "<rIrez:Resources>" + resources +
                                                "</rIrez:Resources>") + "</rIrez:Page>";
}

// Sheets with only their descriptors, listed last plot order first.
const std::string& sheetsPackage(int sheets)
{
    static std::map<int, std::string> made;
    std::string& path = made[sheets];
    if (!path.empty())
        return path;
    path = folder() + "/sheets" + std::to_string(sheets) + ".kvx";
    KVXToolkit::KVXPackageFileDescriptor package(KVXCore::KVXFile(path.c_str()), 1, 6, 0);
    package.open();
    std::string manifest = "<kvx:Manifest xmlns:kvx=\"KVX-Manifest:6.0\" version=\"6.0\" objectId=\"m\">";
    manifest += kInterface;
    manifest += "<kvx:Sections>";
    for (int i = 0; i < sheets; ++i) {
        const std::string name = "com.quorvex.kvx.rIrez_" + std::to_string(i);
        manifest += "<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"" + name + "\" title=\"Sheet " +
                    std::to_string(i) + "\"><kvx:Source/><kvx:Toc><kvx:Resource role=\"descriptor\" "
                    "mime=\"text/xml\" href=\"" + name + "\\descriptor.xml\"/></kvx:Toc></kvx:Section>";
    }
    manifest += "</kvx:Sections></kvx:Manifest>";
    entry(package, "manifest.xml", manifest);
    for (int i = 0; i < sheets; ++i)
        entry(package, "com.quorvex.kvx.rIrez_" + std::to_string(i) + "\\descriptor.xml",
              descriptorOf("Sheet " + std::to_string(i), sheets - i, ""));
    package.close();
    return path;
}

// One sheet; its descriptor lists the resources in the reverse order.
const std::string& resourcesPackage(int resources)
{
    static std::map<int, std::string> made;
    std::string& path = made[resources];
    if (!path.empty())
        return path;
    path = folder() + "/resources" + std::to_string(resources) + ".kvx";
    KVXToolkit::KVXPackageFileDescriptor package(KVXCore::KVXFile(path.c_str()), 1, 6, 0);
    package.open();
    const std::string name = "com.quorvex.kvx.rIrez_0";
    auto href = [&](int i) { return name + "\\r" + std::to_string(i) + ".y2d"; };
    std::string manifest = "<kvx:Manifest xmlns:kvx=\"KVX-Manifest:6.0\" version=\"6.0\" objectId=\"m\">";
    manifest += kInterface;
    manifest += "<kvx:Sections><kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"" + name +
                "\" title=\"Sheet\"><kvx:Source/><kvx:Toc><kvx:Resource role=\"descriptor\" mime=\"text/xml\" href=\"" +
                name + "\\descriptor.xml\"/>";
    std::string listed;
    for (int i = 0; i < resources; ++i) {
        manifest += "<kvx:Resource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"" + href(i) + "\"/>";
        const int back = resources - 1 - i;
        listed += "<rIrez:Resource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"" + href(back) +
                  "\" title=\"r" + std::to_string(back) + "\" objectId=\"o" + std::to_string(back) + "\"/>";
    }
    manifest += "</kvx:Toc></kvx:Section></kvx:Sections></kvx:Manifest>";
    entry(package, "manifest.xml", manifest);
    entry(package, name + "\\descriptor.xml", descriptorOf("Sheet", 1, listed));
    for (int i = 0; i < resources; ++i)
        entry(package, href(i), "Y2D");
    package.close();
    return path;
}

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
            KVXHost::HostDocument document;
            load(document, path);
            state.ResumeTiming();
            document.save(KVXCore::KVXFile(KVXString(out.c_str())), KVXString(), KVXString(), KVXString(),
                          KVXString(), KVXString(), KVXString(), 1, 1);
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
    loadAndTearDown(state, sheetsPackage(int(state.range(0))));
}

void BM_LoadResources(benchmark::State& state)
{
    loadAndTearDown(state, resourcesPackage(int(state.range(0))));
}

void BM_SaveSheets(benchmark::State& state)
{
    save(state, sheetsPackage(int(state.range(0))));
}

void BM_SaveResources(benchmark::State& state)
{
    save(state, resourcesPackage(int(state.range(0))));
}

} // namespace

BENCHMARK(BM_LoadSheets)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadResources)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSheets)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveResources)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
