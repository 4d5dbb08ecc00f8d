// Loading a content document with many references, and merging two such
// contents (with no id in common, and with every id in common, where each
// reference is found already held), against expat parsing the same bytes.
// At about 1,500 and 100,000 elements, so both the ratio and the linear
// growth show. The load is also timed against expat in turns, in one run,
// with the ratio of the two reported.
#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/reader/PackageReader.h"

#include "kvxcore/streams/BufferStream.h"

#include "bench/ExpatBaseline.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// About `elements` elements: classes with a nested set naming a shared set,
// features, entities in a tree, objects in nests of four, groups of four and
// one group holding every object; ids behind the prefix.
std::string document(size_t elements, const std::string& p)
{
    const size_t n = elements * 4 / 17;
    auto id = [&](const char* kind, size_t i) { return p + kind + std::to_string(i); };
    std::string d = "<kvx:Content xmlns:kvx=\"KVX-Content:1.0\" version=\"1.0\"><kvx:SharedProperties>";
    for (size_t i = 0; i < 16; ++i)
        d += "<kvx:Properties id=\"" + id("s", i) + "\" label=\"shared\"><kvx:Property name=\"k\" value=\"" +
             std::to_string(i) + "\"/></kvx:Properties>";
    d += "</kvx:SharedProperties><kvx:Classes>";
    for (size_t i = 0; i < n; ++i)
        d += "<kvx:Class id=\"" + id("c", i) + "\" classRefs=\"" + (i + 1 < n ? id("c", i + 1) + " " : "") +
             (i ? id("c", i - 1) : "") + "\" refs=\"" + id("s", i % 16) + " " + id("s", (i + 1) % 16) +
             "\"><kvx:Property name=\"colour\" value=\"red\" category=\"look\"/><kvx:Properties id=\"" +
             id("n", i) + "\" label=\"look\" refs=\"" + id("s", i % 16) +
             "\"><kvx:Property name=\"width\" value=\"0.25\" units=\"mm\"/></kvx:Properties></kvx:Class>";
    d += "</kvx:Classes><kvx:Features>";
    for (size_t i = 0; i < n; ++i)
        d += "<kvx:Feature id=\"" + id("f", i) + "\" classRefs=\"" + id("c", i) + " " + id("c", (i + 7) % n) +
             "\" refs=\"" + id("n", (i + 3) % n) + "\"/>";
    d += "</kvx:Features><kvx:Entities>";
    for (size_t i = 0; i < n; ++i) {
        d += "<kvx:Entity id=\"" + id("e", i) + "\" entityRefs=\"";
        for (size_t c = 4 * i + 1; c <= 4 * i + 4 && c < n; ++c)
            d += id("e", c) + " ";
        d += "\" classRefs=\"" + id("c", i) + "\" featureRefs=\"" + id("f", i) + "\"/>";
    }
    d += "</kvx:Entities><kvx:Objects>";
    for (size_t i = 0; i < n; i += 4) {
        std::string close;
        for (size_t k = i; k < i + 4 && k < n; ++k) {
            d += "<kvx:Object id=\"" + id("o", k) + "\" entityRef=\"" + id("e", k) + "\" featureRefs=\"" +
                 id("f", k) + "\" refs=\"" + id("s", k % 16) + "\"><kvx:Property name=\"node\" value=\"" +
                 std::to_string(k) + "\"/>";
            close += "</kvx:Object>";
        }
        d += close;
    }
    d += "</kvx:Objects><kvx:Groups><kvx:Group id=\"" + p + "all\" contentElementRefs=\"";
    for (size_t i = 0; i < n; ++i)
        d += id("o", i) + " ";
    d += "\"/>";
    for (size_t i = 0; i < n / 4; ++i)
        d += "<kvx:Group id=\"" + id("g", i) + "\" contentElementRefs=\"" + id("o", 4 * i) + " " + id("f", i) + " " +
             id("c", i) + " " + id("g", (i + 1) % (n / 4)) + "\"/>";
    return d + "</kvx:Groups></kvx:Content>";
}

class Bytes : public KVXPackageReader {
public:
    std::string bytes;
    KVXCore::KVXInputStream* extract(const KVXString&, bool) override
    {
        return new KVXCore::KVXBufferInputStream(bytes.data(), bytes.size());
    }
};

void XMLCALL nothing(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL nothingEnd(void*, const XML_Char*) {}

void parseWithExpat(const std::string& bytes)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, nothing, nothingEnd);
    if (XML_Parse(parser, bytes.data(), int(bytes.size()), 1) != XML_STATUS_OK)
        std::abort();
    XML_ParserFree(parser);
}

void BM_ExpatParse(benchmark::State& state)
{
    const std::string bytes = document(size_t(state.range(0)), "a");
    for (auto _ : state)
        parseWithExpat(bytes);
    state.counters["bytes"] = double(bytes.size());
}

void BM_LoadContent(benchmark::State& state)
{
    Bytes reader;
    reader.bytes = document(size_t(state.range(0)), "a");
    for (auto _ : state) {
        KVXContentManager manager(&reader);
        KVXContent* content = manager.insertContent(new KVXContent(&reader, u"a"));
        content->load(nullptr, KVXContentReader::kProvideAll);
        benchmark::DoNotOptimize(content->objects().size());
        state.PauseTiming();
        manager.removeContent(u"a", KVXString(), true);
        state.ResumeTiming();
    }
}

// The load against expat, in turns; the content's teardown is the manager's deletion.
void BM_LoadAgainstExpat(benchmark::State& state)
{
    const size_t elements = size_t(state.range(0));
    Bytes reader;
    reader.bytes = document(elements, "a");
    KVXBench::AgainstExpat(state, reader.bytes, elements, "element", [&] {
        std::unique_ptr<KVXContentManager> manager(new KVXContentManager(&reader));
        KVXContent* content = manager->insertContent(new KVXContent(&reader, u"a"));
        content->load(nullptr, KVXContentReader::kProvideAll);
        benchmark::DoNotOptimize(content->objects().size());
        return manager;
    });
}

// The parse of both documents is the baseline of a merge: the merge itself
// is timed after both contents are loaded.
void BM_MergeContents(benchmark::State& state)
{
    const bool same = state.range(1) != 0;
    Bytes mine, theirs;
    mine.bytes = document(size_t(state.range(0)), "a");
    theirs.bytes = same ? mine.bytes : document(size_t(state.range(0)), "b");
    for (auto _ : state) {
        state.PauseTiming();
        {
            KVXContentManager manager(&mine);
            KVXContent* a = manager.insertContent(new KVXContent(&mine, u"a"));
            KVXContent* b = manager.insertContent(new KVXContent(&theirs, u"b"));
            a->load(nullptr, KVXContentReader::kProvideAll);
            b->load(nullptr, KVXContentReader::kProvideAll);
            state.ResumeTiming();
            a->mergeContent(b, false);
            benchmark::DoNotOptimize(a->objects().size());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ExpatParse)->Arg(1562)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadContent)->Arg(1562)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAgainstExpat)->Arg(1562)->Arg(100000)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeContents)
    ->Args({1562, 0})
    ->Args({6250, 0})
    ->Args({25000, 0})
    ->Args({100000, 0})
    ->Args({1562, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
