// Writing content elements against the bare serializer calls that give the
// same bytes, and reading them (attributes built into elements) against
// expat parsing the same bytes, each at 1x and 64x, so both the ratio and
// the linear growth show.
#include "kvx/package/content/Class.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Object.h"
#include "kvx/package/xml/XMLElementBuilder.h"
#include "kvx/package/reader/XMLParseDriver.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/strings/UUID.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Times three jobs on class, entity and object elements: writing them as XML, reading them back,
// and linking children to a parent. Content builds the same model for a given n each time, and
// written() turns it into a string through an in-memory Sink. The write run first compares the
// output of both writers at n = 64 and times nothing if they differ; the read run feeds
// written()'s output either to expat or to the element builder. In each job a second argument
// other than zero picks the baseline.
struct Sink : KVXCore::KVXOutputStream {
    std::string bytes;
    void flush() override {}
    size_t write(const void* data, size_t count) override
    {
        bytes.append(static_cast<const char*>(data), count);
        return count;
    }
};

KVXString id(const char* kind, size_t i)
{
    return KVXString((kind + std::to_string(i)).c_str());
}

// Classes in a chain of bases, entities in a tree, objects in nests of four.
struct Content {
    // Members are destroyed in reverse order, so the objects go before the entities they were made
    // with, and the entities before their classes.
    std::vector<std::unique_ptr<KVXClass>> classes;
    std::vector<std::unique_ptr<KVXEntity>> entities;
    std::vector<std::unique_ptr<KVXObject>> objects;

    explicit Content(size_t n)
    {
        // Links go only to elements made earlier: class i has class i - 1 as its base, and entity
        // i hangs under entity (i - 1) / 4. So e0 takes e1 to e4 and e1 takes e5 to e8. Index 0 is
        // left out of both, which also keeps i - 1 from wrapping below zero.
        for (size_t i = 0; i < n; ++i) {
            classes.emplace_back(new KVXClass(id("c", i)));
            if (i)
                classes[i]->addBaseClass(classes[i - 1].get());
            classes[i]->addProperty(u"colour", u"red", u"look", u"string", u"");
            classes[i]->addProperty(u"width", u"0.25", u"look", u"number", u"mm");
            entities.emplace_back(new KVXEntity(id("e", i)));
            entities[i]->addClass(classes[i].get());
            if (i)
                entities[(i - 1) / 4]->addChildEntity(entities[i].get());
        }
        // Object i goes under object i - 1 unless 4 divides i, so o0 holds o1, which holds o2,
        // which holds o3, and o4 starts the next nest.
        for (size_t i = 0; i < n; ++i) {
            objects.emplace_back(new KVXObject(id("o", i), entities[i].get(), nullptr));
            objects[i]->addProperty(u"node", KVXString(std::to_string(i).c_str()), u"", u"", u"");
            if (i % 4)
                objects[i - 1]->addChildObject(objects[i].get());
        }
    }

    void write(KVXXMLSerializer& s)
    {
        s.startElement(u"Content", u"kvx:");
        for (auto& c : classes)
            c->serializer().serializeXML(s, kKVXXMLContent);
        for (auto& e : entities)
            e->serializer().serializeXML(s, kKVXXMLContent);
        // Only the outermost objects are written from here. Nested ones come out inside their
        // parents, and writing them here as well would put them in twice.
        for (auto& o : objects)
            if (!o->parent())
                o->serializer().serializeXML(s, kKVXXMLContent);
        s.endElement();
    }
};

// Passes all five attributes in a fixed order, empty ones included, such as the category of an
// object's node property. The order matters because the output is compared byte for byte.
void property(KVXXMLSerializer& s, const KVXProperty* p)
{
    s.startElement(u"Property", u"kvx:");
    s.addAttribute(u"name", p->name());
    s.addAttribute(u"value", p->value());
    s.addAttribute(u"category", p->category());
    s.addAttribute(u"type", p->type());
    s.addAttribute(u"units", p->units());
    s.endElement();
}

// Puts a space after each id, the last one too, so the children of e0 give "e1 e2 e3 e4 " and a
// childless entity gives an empty string.
KVXString idList(const std::vector<KVXEntity*>& list)
{
    std::u16string text;
    for (KVXEntity* e : list) {
        text.append(static_cast<const KVXCore::KVXWChar*>(e->id()));
        text.push_back(u' ');
    }
    return KVXString(text.c_str());
}

// Recurses before closing the element, so a nest of four becomes four elements inside one another,
// each with its properties ahead of its child.
void objectBaseline(KVXXMLSerializer& s, KVXObject* o)
{
    s.startElement(u"Object", u"kvx:");
    s.addAttribute(u"id", o->id());
    s.addAttribute(u"entityRef", o->entity()->id());
    for (KVXProperty* p : o->propertiesInOrder())
        property(s, p);
    for (KVXObject* child : o->children().elements())
        objectBaseline(s, child);
    s.endElement();
}

// The same bytes through bare serializer calls.
void writeBaseline(KVXXMLSerializer& s, Content& content)
{
    s.startElement(u"Content", u"kvx:");
    for (auto& c : content.classes) {
        s.startElement(u"Class", u"kvx:");
        s.addAttribute(u"id", c->id());
        // The first class has no base and gets no classRefs call. Entry 0 is enough for the others
        // because Content gives a class at most one base.
        if (!c->baseClasses().empty()) {
            KVXString refs(c->baseClasses()[0]->id());
            refs.append(u" ");
            s.addAttribute(u"classRefs", refs);
        }
        for (KVXProperty* p : c->propertiesInOrder())
            property(s, p);
        s.endElement();
    }
    for (auto& e : content.entities) {
        s.startElement(u"Entity", u"kvx:");
        s.addAttribute(u"id", e->id());
        s.addAttribute(u"entityRefs", idList(e->childEntities().elements()));
        // Entry 0 exists because Content adds one class to each entity; a model with classless
        // entities would need a check here.
        KVXString classes(e->classes()[0]->id());
        classes.append(u" ");
        s.addAttribute(u"classRefs", classes);
        s.endElement();
    }
    for (auto& o : content.objects)
        if (!o->parent())
            objectBaseline(s, o.get());
    s.endElement();
}

// Builds a fresh model and returns its XML. The stream is released before the bytes are read, and
// the sink is declared ahead of the serializer so that it outlives it.
std::string written(size_t n, bool baseline)
{
    KVXCore::KVXUUID ids;
    Content content(n);
    Sink sink;
    KVXXMLSerializer serializer(&ids);
    serializer.attach(&sink);
    baseline ? writeBaseline(serializer, content) : content.write(serializer);
    serializer.releaseStream();
    return sink.bytes;
}

void BM_WriteElements(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const bool baseline = state.range(1) != 0;
    // Compared at a fixed 64 whatever n is, and outside the timed loop. That is cheap, yet it
    // covers 16 object nests and an entity tree three levels below its root.
    if (written(64, true) != written(64, false)) {
        state.SkipWithError("the baseline writes other bytes");
        return;
    }
    KVXCore::KVXUUID ids;
    Content content(n);
    // The model is shared by all rounds, while the sink and serializer are new in each, so no
    // output carries over and their setup counts on both sides alike.
    for (auto _ : state) {
        Sink sink;
        // Sets aside 400 bytes per index, that is for a class, an entity and an object together,
        // to keep regrowth of the string out of the timing; longer output still fits by growing.
        sink.bytes.reserve(n * 400);
        KVXXMLSerializer serializer(&ids);
        serializer.attach(&sink);
        baseline ? writeBaseline(serializer, content) : content.write(serializer);
        serializer.releaseStream();
        benchmark::DoNotOptimize(sink.bytes.data());
    }
    // Each index stands for three elements, so n = 1000 counts 3000 items a round. Properties are
    // not counted.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n) * 3);
}

// Builds every element and property from its attributes, as a reader does,
// and lets it go.
class Building : public KVXXMLCallback {
public:
    void onStartElement(const char* name, KVXXMLAttributes attributes) override
    {
        // Nothing here resolves references, so the list is emptied for each element rather than
        // left to grow over the whole document.
        unresolved.clear();
        // The names below are compared without their prefix. An element that matches none of them,
        // such as the root Content, builds nothing.
        const char* local = KVXXMLStripPrefix(name, kKVXPrefixKVX);
        if (std::strcmp(local, "Class") == 0)
            delete builder.buildClass(attributes, unresolved);
        else if (std::strcmp(local, "Entity") == 0)
            delete builder.buildEntity(attributes, unresolved);
        else if (std::strcmp(local, "Object") == 0)
            delete builder.buildObject(attributes, unresolved);
        else if (std::strcmp(local, "Property") == 0)
            delete builder.buildProperty(attributes);
    }
    void onEndElement(const char*) override {}
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

    KVXXMLElementBuilder builder;
    KVXXMLBuildable::tUnresolvedList unresolved;
};

void BM_ReadElements(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const bool baseline = state.range(1) != 0;
    const std::string document = written(n, false);
    for (auto _ : state) {
        if (baseline) {
            // No handlers are set, so this is the cost of the parse alone. The final 1 marks the
            // buffer as the whole input, and the int cast needs the document to stay below 2 GiB.
            XML_Parser parser = XML_ParserCreate(nullptr);
            if (XML_Parse(parser, document.data(), int(document.size()), 1) != XML_STATUS_OK)
                std::abort();
            XML_ParserFree(parser);
        } else {
            KVXCore::KVXBufferInputStream in(document.data(), document.size());
            Building building;
            KVXXMLParseDocument(in, building);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}

// Linking children one by one, each twice, and unlinking them again, against
// a baseline that only puts the same pointers into a set and a list and
// reads each child: with many children both are bound by memory, not by
// the count.
void BM_LinkChildEntities(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const bool baseline = state.range(1) != 0;
    std::vector<std::unique_ptr<KVXEntity>> children;
    for (size_t i = 0; i < n; ++i)
        children.emplace_back(new KVXEntity(id("e", i)));
    for (auto _ : state) {
        if (baseline) {
            // The set turns away the second insert of each pointer, so the list ends with n
            // entries, not 2n.
            std::unordered_set<const KVXEntity*> set;
            std::vector<KVXEntity*> list;
            for (auto& child : children) {
                for (int twice = 0; twice < 2; ++twice)
                    if (set.insert(child.get()).second)
                        list.push_back(child.get());
                benchmark::DoNotOptimize(child->childEntities().size());
            }
            benchmark::DoNotOptimize(list.data());
            continue;
        }
        // Local to the round, so its destructor, and with it the unlinking, falls inside the timed
        // part.
        KVXEntity parent(u"parent");
        for (auto& child : children) {
            parent.addChildEntity(child.get());
            parent.addChildEntity(child.get());
        }
        benchmark::DoNotOptimize(parent.childEntities().size());
        // The parent leaves its children as it goes, ready for the next round.
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

} // namespace

// The product gives four runs: each size once with 0 for the elements and once with 1 for the
// baseline.
BENCHMARK(BM_WriteElements)->ArgsProduct({{1000, 64000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadElements)->ArgsProduct({{1000, 64000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkChildEntities)->ArgsProduct({{1000, 8000, 64000, 256000}, {0, 1}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
