// A package of 200 sheets with 5 resources each (about 100 MB of mixed bytes):
// the package writer against the zip writer alone writing the same entries,
// and opening the package with its manifest parse against libzip listing the
// archive plus expat parsing the manifest bytes.
#include "host/PackageReader.h"

#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/utility/KVXPackageFileDescriptor.h"
#include "kvx/package/writer/PackageWriter.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Pointer.h"

#include "bench/package/BenchFolder.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <zip.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Two pairs of benchmarks, one writing and one reading. The writing pair stores the bytes of
// payloads(), once as resources of sections passed to the package writer and once as bare zip
// entries. The reading pair opens one package that writtenPackage() makes on first use. A Model
// goes through a fixed order of calls: fill it, give its sections an owner and add them to a
// writer, write, then disown the sections before the Model deletes them.
const int kSections = 200;
const int kResourcesPerSection = 5;
// 102,400 bytes each, so the 1,000 resources come to 102,400,000 bytes.
const size_t kResourceBytes = 100u << 10;

// Matched by index with kMimes: the resource at place 1 is a thumbnail of type image/png.
const KVXCore::KVXWChar* const kRoles[kResourcesPerSection] = {u"2d streaming graphics", u"thumbnail", u"font",
                                                               u"texture", u"metadata"};
const KVXCore::KVXWChar* const kMimes[kResourcesPerSection] = {u"application/octet-stream", u"image/png",
                                                               u"application/octet-stream", u"image/jpeg",
                                                               u"text/xml"};

// Half of the resources compress well, half not at all.
const std::vector<std::string>& payloads()
{
    static std::vector<std::string> data = [] {
        std::vector<std::string> out;
        std::mt19937 random(42);
        for (int i = 0; i < kSections * kResourcesPerSection; ++i) {
            std::string bytes(kResourceBytes, '\0');
            // Odd indices get random bytes. As each section takes five payloads, the pattern
            // shifts from one section to the next: section 0 has random bytes at places 1 and 3,
            // section 1 at places 0, 2 and 4, so every role gets both kinds.
            if (i % 2) {
                for (char& c : bytes)
                    c = char(random());
            } else {
                static const char words[] = "line move arc fill text colour width ";
                // Runs through the 37 characters of words, jumping ahead by 0 to 2 at random, so
                // that the text is repetitive without being an exact cycle. At k = 37 a jump of 2
                // gives index 39 % 37 = 2. The - 1 leaves out the terminating null.
                for (size_t k = 0; k < bytes.size(); ++k)
                    bytes[k] = words[(k + random() % 3) % (sizeof words - 1)];
            }
            out.push_back(std::move(bytes));
        }
        return out;
    }();
    return data;
}

const std::string& folder()
{
    return kvxBenchFolder();
}

// The sections of one write; the streams are handed to the writer.
struct Model {
    // Owned through plain pointers and deleted in the destructor, so the sections must have been
    // disowned by then.
    std::vector<KVXEPlotSection*> sections;
    ~Model()
    {
        for (KVXEPlotSection* s : sections)
            delete s;
    }
};

void fill(Model& model)
{
    const auto& data = payloads();
    for (int s = 0; s < kSections; ++s) {
        KVXEPlotSection* section =
            new KVXEPlotSection(KVXString(("Sheet " + std::to_string(s)).c_str()), KVXString(), 0, KVXSource(),
                                0xFFFFFF, nullptr);
        for (int r = 0; r < kResourcesPerSection; ++r) {
            // Section s takes the five payloads from s * 5 on: section 2 uses 10 to 14.
            const std::string& bytes = data[size_t(s * kResourcesPerSection + r)];
            KVXResource* resource = new KVXResource(KVXString(), kRoles[r], kMimes[r],
                                                    KVXString(("r" + std::to_string(r) + ".bin").c_str()));
            // The bytes belong to the static payloads, so they stay valid for as long as a stream
            // may read them.
            resource->attachInputStream(new KVXCore::KVXBufferInputStream(bytes.data(), bytes.size()), 0);
            section->addResource(resource, true, true, true, nullptr);
        }
        model.sections.push_back(section);
    }
}

// A section the writer observes but does not own, as a document's are.
struct Owner : KVXCore::KVXOwner {
};

void writePackage(const std::string& path, Model& model, Owner& owner)
{
    // The writer lives only for this call, so it is gone before the callers disown and delete the
    // sections.
    KVXPackageWriter writer(KVXCore::KVXFile(path.c_str()), KVXString());
    for (KVXEPlotSection* s : model.sections) {
        // The owner is set before the writer sees the section. A section that already has one
        // keeps it.
        if (!s->owner())
            s->own(&owner);
        writer.addSection(s, nullptr);
    }
    writer.write(KVXString(), KVXString(), KVXString(), KVXString(), KVXString(), -1);
}

void BM_PackageWriter(benchmark::State& state)
{
    const std::string path = folder() + "/package.kvx";
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the model and so destroyed after it: the owner outlives the sections
        // that refer to it.
        Owner owner;
        Model model;
        fill(model);
        state.ResumeTiming();
        writePackage(path, model, owner);
        state.PauseTiming();
        for (KVXEPlotSection* s : model.sections)
            s->disown(&owner, true);
        state.ResumeTiming();
    }
    // Counts the bytes before compression, 102,400,000 per iteration. The zip benchmark uses the
    // same figure, so the two rates compare directly. The int64_t comes first to keep the whole
    // product in 64 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSections * kResourcesPerSection * int64_t(kResourceBytes));
}

void BM_ZipWriterAlone(benchmark::State& state)
{
    const auto& data = payloads();
    const std::string path = folder() + "/zip.kvx";
    for (auto _ : state) {
        KVXPackageFileDescriptor descriptor(KVXCore::KVXFile(path.c_str()), -1, 6, 20);
        descriptor.open();
        for (int s = 0; s < kSections; ++s) {
            for (int r = 0; r < kResourcesPerSection; ++r) {
                const std::string& bytes = data[size_t(s * kResourcesPerSection + r)];
                // The name holds a real backslash: s = 3 and r = 1 give Sheet_3\r1.bin.
                KVXString name(("Sheet_" + std::to_string(s) + "\\r" + std::to_string(r) + ".bin").c_str());
                // Each entry takes 7 writes, six of 16,384 bytes and a last one of 4,096, and is
                // closed before the next one is opened.
                KVXCore::KVXPointer<KVXCore::KVXZippingOutputStream> entry(descriptor.zip(name, KVXString(), true));
                // The same 16384-byte pieces the writer copies in.
                for (size_t at = 0; at < bytes.size(); at += 16384)
                    entry->write(bytes.data() + at, std::min<size_t>(16384, bytes.size() - at));
                entry->close();
            }
        }
        // Closed only after the last entry, and within the timed part, so that finishing the
        // archive counts as writing.
        descriptor.close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSections * kResourcesPerSection * int64_t(kResourceBytes));
}

// The package is written once, on the first call, and later calls return the same path. Both
// readers call this before their timed loop, so the writing is not counted.
const std::string& writtenPackage()
{
    static std::string path = [] {
        std::string p = folder() + "/read.kvx";
        Owner owner;
        Model model;
        fill(model);
        writePackage(p, model, owner);
        for (KVXEPlotSection* s : model.sections)
            s->disown(&owner, true);
        return p;
    }();
    return path;
}

void BM_OpenAndReadManifest(benchmark::State& state)
{
    const std::string& path = writtenPackage();
    for (auto _ : state) {
        auto reader = KVXHost::HostPackageReader::Open(path.c_str());
        std::unique_ptr<KVXManifest> manifest(new KVXManifest(KVXString(), reader.get()));
        reader->readManifest(*manifest);
        benchmark::DoNotOptimize(manifest->sections().size());
        // Opening and reading is measured, not taking the model down.
        state.PauseTiming();
        // The manifest was given the reader's raw pointer, so it is destroyed first.
        manifest.reset();
        reader.reset();
        state.ResumeTiming();
    }
}

// Expat passes back the pointer set with XML_SetUserData, here the element counter. XMLCALL gives
// the function the calling convention expat expects.
void XMLCALL countStart(void* data, const XML_Char*, const XML_Char**)
{
    ++*static_cast<size_t*>(data);
}

void XMLCALL ignoreEnd(void*, const XML_Char*) {}

void BM_LibzipListAndExpat(benchmark::State& state)
{
    const std::string& path = writtenPackage();
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        zip_int64_t count = zip_get_num_entries(archive, 0);
        size_t names = 0;
        // ZIP_FL_ENC_RAW returns each name as stored, so no time goes into converting its
        // encoding.
        for (zip_int64_t i = 0; i < count; ++i)
            names += zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW) != nullptr;
        zip_file_t* file = zip_fopen(archive, "manifest.xml", 0);
        XML_Parser parser = XML_ParserCreate(nullptr);
        size_t elements = 0;
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(parser, countStart, ignoreEnd);
        char buffer[16384];
        zip_int64_t n;
        // zip_fread returns 0 at the end of the entry and -1 on an error, and both end the loop.
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            XML_Parse(parser, buffer, int(n), XML_FALSE);
        // The empty last piece tells expat that the document is complete; only then can it finish
        // parsing and notice elements left open.
        XML_Parse(parser, nullptr, 0, XML_TRUE);
        benchmark::DoNotOptimize(names + elements);
        // Cleaning up is not timed, to match the manifest benchmark. The entry is closed before
        // its archive, and zip_discard closes the archive without writing anything back.
        state.PauseTiming();
        XML_ParserFree(parser);
        zip_fclose(file);
        zip_discard(archive);
        state.ResumeTiming();
    }
}

} // namespace

// Three iterations already write about 307 MB of input, so the count is fixed and not left to the
// library to choose.
BENCHMARK(BM_PackageWriter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZipWriterAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenAndReadManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibzipListAndExpat)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
