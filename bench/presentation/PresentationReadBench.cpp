// Reading a presentation document into a presentation resource against the
// bare parse of the same bytes (the parse driver with a callback that does
// nothing), and writing it again, at 1x (4,000 nodes, a quarter of them
// model-view nodes with a scene) and 64x, so both the ratio and the growth
// show; the read also at 4x and 16x, where its cost per byte settles once
// what it builds no longer fits the caches; and the read against expat
// parsing the same bytes, timed in turns in one run, with their ratio.
#include "kvx/presentation/ContentPresentationResource.h"

#include "kvx/package/xml/XML.h"
#include "kvx/package/reader/XMLParseDriver.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Pointer.h"

#include "bench/ExpatBaseline.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace KVXToolkit;

namespace {

constexpr int kFanOut = 8;

const char kScene[] =
    "<ModelScene><Camera positionX=\"1\" positionY=\"2\" positionZ=\"3\" targetX=\"0\" targetY=\"0\" "
    "targetZ=\"0\" upVectorX=\"0\" upVectorY=\"1\" upVectorZ=\"0\" fieldWidth=\"10\" fieldHeight=\"5\" "
    "projectionType=\"Perspective\" smoothTransition=\"true\"/><InstanceAttributes id=\"i\"><Color mask=\"3\">"
    "<Channels><Channel type=\"diffuse\" red=\"0.5\" green=\"0.25\" blue=\"1\"/></Channels>"
    "<UserAttributes x:tag=\"t\"/></Color><Visibility mask=\"1\" value=\"1\"/>"
    "<ModellingMatrix elements=\"1 0 0 0 0 1 0 0 0 0 1 0 2 3 4 1\"/></InstanceAttributes>"
    "<CuttingPlane count=\"1\"><Planes><Plane a=\"1\" b=\"0\" c=\"0\" d=\"-2\"/></Planes></CuttingPlane>"
    "</ModelScene>";

// Node i hangs below node (i - 1) / kFanOut; every fourth one is a model-view node.
void node(std::string& out, size_t i, size_t n)
{
    const bool modelView = i % 4 == 3;
    out += modelView ? "<ModelViewNode xmlns:x=\"urn:x\" id=\"n" : "<Node id=\"n";
    out += std::to_string(i);
    out += "\" label=\"label\" defaultIconURI=\"icon.png\">";
    const size_t first = i * kFanOut + 1;
    if (first < n) {
        out += "<Nodes>";
        for (size_t child = first; child < first + kFanOut && child < n; ++child)
            node(out, child, n);
        out += "</Nodes>";
    }
    if (modelView)
        out += kScene;
    out += modelView ? "</ModelViewNode>" : "</Node>";
}

std::string document(size_t n)
{
    std::string out = "<ContentPresentation version=\"1.0\"><Presentations><Presentation id=\"p\" label=\"Plan\">"
                      "<Views><View id=\"v\" label=\"View\"><Nodes>";
    node(out, 0, n);
    out += "</Nodes></View></Views></Presentation></Presentations></ContentPresentation>";
    return out;
}

class Nothing : public KVXXMLCallback {
public:
    void onStartElement(const char*, KVXXMLAttributes) override { ++_depth; }
    void onEndElement(const char*) override { --_depth; }
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}
};

void read(const std::string& bytes, KVXContentPresentationResource& into)
{
    KVXCore::KVXBufferInputStream in(bytes.data(), bytes.size());
    into.startDocument();
    KVXXMLParseDocument(in, into);
    into.endDocument();
}

void BM_ReadDocument(benchmark::State& state)
{
    const std::string bytes = document(size_t(state.range(0)));
    for (auto _ : state) {
        KVXContentPresentationResource resource(nullptr);
        read(bytes, resource);
        benchmark::DoNotOptimize(resource.getNode(KVXCore::KVXString(u"n0")));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ParseBare(benchmark::State& state)
{
    const std::string bytes = document(size_t(state.range(0)));
    for (auto _ : state) {
        Nothing nothing;
        KVXCore::KVXBufferInputStream in(bytes.data(), bytes.size());
        KVXXMLParseDocument(in, nothing);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The read against expat, in turns; the resource's teardown is its deletion.
void BM_ReadAgainstExpat(benchmark::State& state)
{
    const size_t nodes = size_t(state.range(0));
    const std::string bytes = document(nodes);
    KVXBench::AgainstExpat(state, bytes, nodes, "node", [&] {
        std::unique_ptr<KVXContentPresentationResource> resource(new KVXContentPresentationResource(nullptr));
        read(bytes, *resource);
        benchmark::DoNotOptimize(resource->getNode(KVXCore::KVXString(u"n0")));
        return resource;
    });
}

void BM_WriteDocument(benchmark::State& state)
{
    const std::string bytes = document(size_t(state.range(0)));
    KVXContentPresentationResource resource(nullptr);
    read(bytes, resource);
    for (auto _ : state) {
        KVXCore::KVXPointer<KVXCore::KVXInputStream> written(resource.getInputStream(false));
        if (written->available() == 0)
            std::abort();
    }
}

} // namespace

BENCHMARK(BM_ReadDocument)->Arg(4000)->Arg(16000)->Arg(64000)->Arg(256000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBare)->Arg(4000)->Arg(16000)->Arg(64000)->Arg(256000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAgainstExpat)->Arg(4000)->Arg(256000)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDocument)->Arg(4000)->Arg(256000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
