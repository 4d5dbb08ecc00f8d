// Building and writing a presentation tree against the bare serializer calls
// that give the same bytes, and adding by id into one container, each at 1x
// (10,000 nodes) and 64x, so both the ratio and the growth show.
#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/ContentPresentationView.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/strings/UUID.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Builds a tree of nodes, writes it as XML into a string, and writes the same document again with
// direct serializer calls. The tree's shape follows from the index of each id alone: building
// finds a node's parent by division and the bare writer finds its children by multiplication, so
// both have to use this one fan-out. The outputs are compared once before timing starts. Separate
// benchmarks time writing without building, the bare calls, and adding by id.
constexpr int kFanOut = 8;

struct Sink : KVXCore::KVXOutputStream {
    std::string bytes;
    void flush() override {}
    // Takes all the bytes and reports the full count, so the serializer never sees a short write.
    size_t write(const void* data, size_t count) override
    {
        bytes.append(static_cast<const char*>(data), count);
        return count;
    }
};

std::vector<KVXString> nodeIds(size_t n)
{
    std::vector<KVXString> ids;
    ids.reserve(n);
    for (size_t i = 0; i < n; ++i)
        ids.emplace_back(("node-" + std::to_string(i)).c_str());
    return ids;
}

// Node i hangs below node (i - 1) / kFanOut; node 0 is the view's only top node.
std::unique_ptr<KVXContentPresentation> buildTree(const std::vector<KVXString>& ids)
{
    std::unique_ptr<KVXContentPresentation> presentation(new KVXContentPresentation(u"Plan", u"p"));
    auto* view = new KVXContentPresentationView(u"View", u"v");
    presentation->addView(view);
    std::vector<KVXContentPresentationNode*> nodes;
    nodes.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        auto* node = new KVXContentPresentationNode(u"label", ids[i]);
        node->setDefaultIconURI(u"icon.png");
        // A parent comes earlier in the list than its children, so its entry is already there: i =
        // 9 gives (9 - 1) / 8 = 1, and node 1 takes 9 to 16.
        if (i == 0)
            view->addNode(node);
        else
            nodes[(i - 1) / kFanOut]->addNode(node);
        nodes.push_back(node);
    }
    return presentation;
}

std::string writeTree(KVXContentPresentation& presentation)
{
    KVXCore::KVXUUID ids;
    Sink sink;
    KVXXMLSerializer serializer(&ids);
    serializer.attach(&sink);
    presentation.serializeXML(serializer, kKVXXMLPresentation);
    // The serializer lets go of the sink before its string is moved out.
    serializer.releaseStream();
    // A member is not moved on return by itself; without std::move the whole document would be
    // copied inside the timed loops.
    return std::move(sink.bytes);
}

void bareNode(KVXXMLSerializer& s, const std::vector<KVXString>& ids, size_t i)
{
    s.startElement(u"Node");
    s.addAttribute(u"id", ids[i]);
    s.addAttribute(u"label", KVXString(u"label"));
    s.addAttribute(u"defaultIconURI", KVXString(u"icon.png"));
    const size_t first = i * kFanOut + 1;
    // A leaf gets no Nodes element. With 10,000 ids node 1249 is the last parent, holding 9993 to
    // 9999, since the children of node 1250 would start at 10001.
    if (first < ids.size()) {
        s.startElement(u"Nodes");
        for (size_t c = first; c < first + kFanOut && c < ids.size(); ++c)
            bareNode(s, ids, c);
        s.endElement();
    }
    s.endElement();
}

// Needs at least one id, as node 0 is written without a check. Elements and attributes have to
// keep the order in which the presentation writes them, or the comparison fails.
std::string writeBare(const std::vector<KVXString>& ids)
{
    KVXCore::KVXUUID uuids;
    Sink sink;
    KVXXMLSerializer s(&uuids);
    s.attach(&sink);
    s.startElement(u"Presentation");
    s.addAttribute(u"id", KVXString(u"p"));
    s.addAttribute(u"label", KVXString(u"Plan"));
    s.startElement(u"Views");
    s.startElement(u"View");
    s.addAttribute(u"id", KVXString(u"v"));
    s.addAttribute(u"label", KVXString(u"View"));
    s.startElement(u"Nodes");
    bareNode(s, ids, 0);
    s.endElement();
    s.endElement();
    s.endElement();
    s.endElement();
    s.releaseStream();
    return std::move(sink.bytes);
}

void BM_BuildAndWriteTree(benchmark::State& state)
{
    const std::vector<KVXString> ids = nodeIds(size_t(state.range(0)));
    // Stops the whole run if the two writers differ, since their times could then not be compared.
    if (writeTree(*buildTree(ids)) != writeBare(ids))
        std::abort();
    for (auto _ : state) {
        // The tree is destroyed at the end of each iteration, so its teardown is timed too.
        std::unique_ptr<KVXContentPresentation> tree = buildTree(ids);
        benchmark::DoNotOptimize(writeTree(*tree));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteTree(benchmark::State& state)
{
    const std::vector<KVXString> ids = nodeIds(size_t(state.range(0)));
    // Built once outside the loop, so that the gap to BM_BuildAndWriteTree shows the cost of
    // building and destroying.
    std::unique_ptr<KVXContentPresentation> tree = buildTree(ids);
    for (auto _ : state)
        benchmark::DoNotOptimize(writeTree(*tree));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteBare(benchmark::State& state)
{
    const std::vector<KVXString> ids = nodeIds(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(writeBare(ids));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every node into one container, the last quarter taking the places of
// earlier ones by id.
void BM_AddById(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const std::vector<KVXString> ids = nodeIds(n);
    for (auto _ : state) {
        KVXContentPresentationView view;
        // With n = 10000, i up to 7499 brings new ids; from 7500 on the index n - 1 - i runs from
        // 2499 down to 0, so 2,500 ids come a second time.
        for (size_t i = 0; i < n; ++i)
            view.addNode(new KVXContentPresentationNode(KVXString(), ids[i < n * 3 / 4 ? i : n - 1 - i]));
        benchmark::DoNotOptimize(view.KVXContentPresentationNodeContainer::elementCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Items are nodes, so a cost that grows linearly shows as about the same items per second at both
// sizes.
BENCHMARK(BM_BuildAndWriteTree)->Arg(10000)->Arg(640000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTree)->Arg(10000)->Arg(640000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBare)->Arg(10000)->Arg(640000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddById)->Arg(10000)->Arg(640000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
