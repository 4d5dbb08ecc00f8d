// Serializing a descriptor-like document of about 50 MB against parsing the
// same bytes with expat: writing should take no longer than reading.
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using KVXCore::KVXString;
using KVXToolkit::KVXXMLSerializer;

namespace {

// 52,428,800 bytes; the fixture adds resources until its estimate reaches this size.
const size_t kTargetBytes = 50u << 20;

struct Property {
    KVXString name, value, category;
};

// The model of one Resource element: the strings and size become its attributes, and the
// properties, transform, color and points go into its child elements.
struct Resource {
    KVXString title, role, mime, href, objectId;
    int size;
    std::vector<Property> properties;
    double transform[16];
    std::vector<double> points;
    int color[3];
};

// Counts what it is given and keeps nothing, so only the writer is measured.
struct Sink : KVXCore::KVXOutputStream {
    size_t bytes = 0;
    void flush() override {}
    size_t write(const void*, size_t count) override
    {
        bytes += count;
        return count;
    }
};

// Writes one Section holding all resources. Each startElement needs its endElement, and an
// element's attributes are added before its first child starts, while its start tag can still take
// them.
void writeDocument(KVXXMLSerializer& s, const std::vector<Resource>& resources)
{
    const KVXString prefix(u"rIrez:");
    s.startElement(u"Section", prefix);
    // The ampersand has to be escaped in the output, as do the quotes and angle brackets in the
    // model's titles and values.
    s.addAttribute(u"name", KVXString(u"Sheet 1 & more"));
    for (const Resource& r : resources) {
        s.startElement(u"Resource", prefix);
        s.addAttribute(u"title", r.title);
        s.addAttribute(u"role", r.role);
        s.addAttribute(u"mime", r.mime);
        s.addAttribute(u"href", r.href);
        s.addAttribute(u"objectId", r.objectId);
        s.addAttribute(u"size", r.size);
        s.startElement(u"Properties", prefix);
        s.addAttribute(u"id", r.objectId);
        for (const Property& p : r.properties) {
            s.startElement(u"Property", prefix);
            s.addAttribute(u"name", p.name);
            s.addAttribute(u"value", p.value);
            s.addAttribute(u"category", p.category);
            s.endElement();
        }
        // Closes Properties, so Transform and Path become its siblings inside the Resource.
        s.endElement();
        s.startElement(u"Transform", prefix);
        s.addAttribute(u"matrix", r.transform, 16);
        s.addAttribute(u"color", r.color, 3);
        s.endElement();
        s.startElement(u"Path", prefix);
        s.addAttribute(u"points", r.points.data(), r.points.size());
        s.endElement();
        s.endElement();
    }
    s.endElement();
}

// The values depend on i and on the state of the generator, so the same seed and the same order of
// calls give the same resources. Changing the order of the draws changes the document.
Resource makeResource(std::mt19937_64& random, size_t i)
{
    // The titles alternate between plain text, markup characters and letters outside ASCII, so the
    // writer meets both escaping and multi-byte output. Resource 5 gets the second title, as 5 % 4
    // is 1.
    static const char16_t* const titles[] = {u"Floor plan \u00E9tage 1", u"Wiring <draft> & notes", u"Plain title",
                                             u"\u5E73\u9762\u56FE"};
    std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
    Resource r;
    r.title = titles[i % 4];
    r.role = u"2d streaming graphics";
    r.mime = u"application/x-y2d";
    r.href = KVXString(("Sheet 1\\graphics" + std::to_string(i) + ".y2d").c_str());
    r.objectId = KVXString(("Qm9vayBvZiBpZHMgIyMj" + std::to_string(i % 100)).c_str());
    r.size = int(random() % 1000000);
    for (int k = 0; k < 6; ++k)
        r.properties.push_back({KVXString(("Property " + std::to_string(k)).c_str()),
                                KVXString(u"value \"quoted\" & 'apostrophes' \u00B0"), KVXString(u"Drawing")});
    for (double& v : r.transform)
        v = coordinate(random);
    r.points.resize(40);
    for (double& v : r.points)
        v = coordinate(random);
    for (int& c : r.color)
        c = int(random() % 256);
    return r;
}

// The stream belongs to the caller, so the serializer lets go of it before it is destroyed. Both
// the measuring pass and the timed passes come through here and therefore write the same document
// for the same resources.
void serializeInto(KVXCore::KVXOutputStream& out, const std::vector<Resource>& resources)
{
    KVXXMLSerializer s(nullptr);
    s.attach(&out);
    writeDocument(s, resources);
    s.releaseStream();
}

// The model and, once, its bytes.
struct Fixture {
    std::vector<Resource> resources;
    std::string document;

    // Sizes the document by a sample: 1000 resources are serialized into a Sink, and their average
    // length gives the number needed. At 3000 bytes each, 52,428,800 / 3000 is 17,476, and the
    // added 1 makes up for the rounding down. The same generator then continues for the rest.
    Fixture()
    {
        std::mt19937_64 random(1);
        for (size_t i = 0; i < 1000; ++i)
            resources.push_back(makeResource(random, i));
        Sink probe;
        serializeInto(probe, resources);
        size_t count = kTargetBytes / (probe.bytes / resources.size()) + 1;
        for (size_t i = resources.size(); i < count; ++i)
            resources.push_back(makeResource(random, i));
        // The size passed is an eighth above the target, 58,982,400 bytes, since the average only
        // estimates the final length.
        KVXCore::KVXBufferOutputStream out(kTargetBytes + (kTargetBytes >> 3), 0);
        serializeInto(out, resources);
        document.assign(reinterpret_cast<const char*>(out.buffer()), out.bytes());
    }
};

// Built on the first call and shared by both benchmarks. They call it ahead of their timing loops,
// so building the model is not measured.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void XMLCALL onStart(void* data, const XML_Char*, const XML_Char** attributes)
{
    size_t& n = *static_cast<size_t*>(data);
    // expat passes names and values in turn, ended by a null, so each step of two is one
    // attribute.
    for (; *attributes; attributes += 2)
        ++n;
}

void XMLCALL onEnd(void*, const XML_Char*) {}

void BM_SerializeDescriptor(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        Sink sink;
        serializeInto(sink, f.resources);
        // Each pass starts with an empty Sink, so its count must equal the length of the document
        // the fixture stored.
        if (sink.bytes != f.document.size())
            state.SkipWithError("serialized size changed");
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.document.size()));
    state.counters["document_MB"] = double(f.document.size()) / (1 << 20);
}

void BM_ParseDescriptorWithExpat(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        size_t attributes = 0;
        // Creating and freeing the parser is part of the measured time, as is constructing the
        // serializer in the other benchmark.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &attributes);
        XML_SetElementHandler(parser, onStart, onEnd);
        // In the pieces the system's parse driver reads.
        const size_t piece = 16384;
        bool ok = true;
        for (size_t at = 0; ok && at < f.document.size(); at += piece) {
            size_t n = std::min(piece, f.document.size() - at);
            ok = XML_Parse(parser, f.document.data() + at, int(n), XML_FALSE) == XML_STATUS_OK;
        }
        // The empty final call tells expat that the input is complete, so an unclosed element
        // counts as a failure. It is left out once a piece has failed.
        ok = ok && XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!ok)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(attributes);
    }
    // Both benchmarks count the bytes of the same document, so their throughputs can be compared
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.document.size()));
}

} // namespace

// Each benchmark runs for at least two seconds, so that passes over a document this large are
// repeated enough to average.
BENCHMARK(BM_SerializeDescriptor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseDescriptorWithExpat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
