// One long token (an attribute, a comment) at 1x and 64x the size, read
// through the parse driver against expat given the whole document in one
// call: the ratio stays the same at both sizes when a token costs linear time.
#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/streams/BufferStream.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace {

const size_t kUnit = size_t(1) << 20;

// Keeps nothing: only the parse is measured.
struct Quiet : KVXToolkit::KVXXMLCallback {
    size_t elements = 0;
    void onStartElement(const char*, KVXToolkit::KVXXMLAttributes) override { ++elements; }
    void onEndElement(const char*) override {}
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}
};

std::string document(bool comment, size_t bytes)
{
    const std::string body(bytes, 'x');
    return comment ? "<r><!--" + body + "--></r>" : "<r a=\"" + body + "\"/>";
}

void BM_DriverLongToken(benchmark::State& state)
{
    const std::string text = document(state.range(0) != 0, size_t(state.range(1)) * kUnit);
    for (auto _ : state) {
        KVXCore::KVXBufferInputStream in(text.data(), text.size());
        Quiet callback;
        KVXToolkit::KVXXMLParseDocument(in, callback);
        benchmark::DoNotOptimize(callback.elements);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void XMLCALL countStart(void* data, const XML_Char*, const XML_Char**)
{
    ++*static_cast<size_t*>(data);
}

void XMLCALL ignoreEnd(void*, const XML_Char*) {}

void BM_ExpatWholeDocument(benchmark::State& state)
{
    const std::string text = document(state.range(0) != 0, size_t(state.range(1)) * kUnit);
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        size_t elements = 0;
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(parser, countStart, ignoreEnd);
        XML_Parse(parser, text.data(), int(text.size()), XML_TRUE);
        benchmark::DoNotOptimize(elements);
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Arguments: comment (1) or attribute (0), then the token size in MiB.
void sizes(benchmark::internal::Benchmark* b)
{
    for (int comment : {0, 1})
        for (int mib : {1, 64})
            b->Args({comment, mib});
}

} // namespace

BENCHMARK(BM_DriverLongToken)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatWholeDocument)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
