// Reading a content document through the content reader, every element kept
// as a content keeps it, against expat parsing the same bytes; and unloading
// a content whose entities and objects hang together, against deleting as
// many elements that hold no links. Each at 1x and 64x, so both the ratio
// and the linear growth show.
#include "kvx/package/content/Class.h"
#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/content/Object.h"
#include "kvx/package/content/PropertySet.h"
#include "kvx/package/reader/ContentReader.h"
#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/streams/BufferStream.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// n classes with a property set each, n features, n entities in a tree,
// n objects in nests of four, n / 4 groups.
std::string document(size_t n)
{
    std::string d = "<kvx:Content xmlns:kvx=\"KVX-Content:1.0\" version=\"1.0\"><kvx:Classes>";
    for (size_t i = 0; i < n; ++i) {
        const std::string s = std::to_string(i);
        d += "<kvx:Class id=\"c" + s + "\"" + (i ? " classRefs=\"c" + std::to_string(i - 1) + " \"" : "") +
             "><kvx:Property name=\"colour\" value=\"red\" category=\"look\"/><kvx:Properties id=\"cs" + s +
             "\" label=\"look\"><kvx:Property name=\"width\" value=\"0.25\" units=\"mm\"/></kvx:Properties>"
             "</kvx:Class>";
    }
    d += "</kvx:Classes><kvx:Features>";
    for (size_t i = 0; i < n; ++i)
        d += "<kvx:Feature id=\"f" + std::to_string(i) + "\" classRefs=\"c" + std::to_string(i) + " \"/>";
    d += "</kvx:Features><kvx:Entities>";
    for (size_t i = 0; i < n; ++i) {
        d += "<kvx:Entity id=\"e" + std::to_string(i) + "\" entityRefs=\"";
        for (size_t c = 4 * i + 1; c <= 4 * i + 4 && c < n; ++c)
            d += "e" + std::to_string(c) + " ";
        d += "\" featureRefs=\"f" + std::to_string(i) + " \"/>";
    }
    d += "</kvx:Entities><kvx:Objects>";
    for (size_t i = 0; i < n; i += 4) {
        std::string close;
        for (size_t k = i; k < i + 4 && k < n; ++k) {
            d += "<kvx:Object id=\"o" + std::to_string(k) + "\" entityRef=\"e" + std::to_string(k) +
                 "\"><kvx:Property name=\"node\" value=\"" + std::to_string(k) + "\"/>";
            close += "</kvx:Object>";
        }
        d += close;
    }
    d += "</kvx:Objects><kvx:Groups>";
    for (size_t i = 0; i < n / 4; ++i)
        d += "<kvx:Group id=\"g" + std::to_string(i) + "\" contentElementRefs=\"o" + std::to_string(4 * i) + " f" +
             std::to_string(i) + " \"/>";
    return d + "</kvx:Groups></kvx:Content>";
}

// Keeps what it is given, as a content does: elements in a list, nested
// sets in their owner, child objects under their parent.
class Keeping : public KVXContentReader {
    typedef KVXXMLBuildable::tUnresolvedList Unresolved;

public:
    Keeping() : KVXContentReader(nullptr, kProvideAll) {}
    std::vector<std::unique_ptr<KVXPropertySet>> kept;

    KVXClass* provideClass(KVXClass* e, Unresolved&) override { return keep(e); }
    KVXFeature* provideFeature(KVXFeature* e, Unresolved&) override { return keep(e); }
    KVXEntity* provideEntity(KVXEntity* e, Unresolved&) override { return keep(e); }
    KVXObject* provideObject(KVXObject* e, Unresolved&) override { return keep(e); }
    KVXGroup* provideGroup(KVXGroup* e, Unresolved&) override { return keep(e); }
    KVXPropertySet* provideSharedProperty(KVXPropertySet* e, Unresolved&) override { return keep(e); }
    KVXObject* provideChildObject(KVXObject* child, KVXObject* parent, Unresolved&) override
    {
        if (parent)
            parent->addChildObject(child);
        return keep(child);
    }
    KVXPropertySet* providePropertySet(KVXPropertySet* set, KVXPropertyContainer* owner, Unresolved&) override
    {
        owner->addPropertyContainer(set);
        return set;
    }

private:
    template <typename Element>
    Element* keep(Element* e)
    {
        kept.emplace_back(e);
        return e;
    }
};

void BM_ReadContentDocument(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const bool baseline = state.range(1) != 0;
    const std::string bytes = document(n);
    for (auto _ : state) {
        if (baseline) {
            XML_Parser parser = XML_ParserCreate(nullptr);
            if (XML_Parse(parser, bytes.data(), int(bytes.size()), 1) != XML_STATUS_OK)
                std::abort();
            XML_ParserFree(parser);
        } else {
            KVXCore::KVXBufferInputStream in(bytes.data(), bytes.size());
            Keeping reader;
            KVXXMLParseDocument(in, reader);
            if (reader.kept.size() != 4 * n + n / 4)
                std::abort();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// One entity that is parent and child of all the others, and objects that
// all hang from one: the worst shapes for undoing links one at a time.
void fill(KVXContent& content, size_t n, bool linked)
{
    KVXEntity* hub = content.addEntity(nullptr, u"hub");
    KVXObject* root = content.addObject(hub, nullptr, u"root");
    for (size_t i = 0; i < n; ++i) {
        KVXEntity* entity = content.addEntity(linked ? hub : nullptr, KVXString(("e" + std::to_string(i)).c_str()));
        if (linked)
            entity->addChildEntity(hub);
        content.addObject(entity, linked ? root : nullptr, KVXString(("o" + std::to_string(i)).c_str()));
    }
}

void BM_UnloadContent(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const bool baseline = state.range(1) != 0;
    KVXContentManager manager;
    KVXContent* content = manager.addContent(u"C");
    for (auto _ : state) {
        state.PauseTiming();
        fill(*content, n, !baseline);
        state.ResumeTiming();
        content->unload();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n) * 2);
}

} // namespace

BENCHMARK(BM_ReadContentDocument)->ArgsProduct({{1000, 64000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadContent)->ArgsProduct({{1000, 16000, 64000}, {0, 1}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
