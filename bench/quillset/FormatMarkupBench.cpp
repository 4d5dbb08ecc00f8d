// Format-property markup read into sets and written back, at 1x and 64x the
// size, against expat parsing the same bytes and the serializer writing the
// same elements from ready-made texts; and a stream copied to a temporary
// file against plain buffered writes of the same bytes. Per byte, every
// ratio should hold between the two sizes.
#include "QuillsetEditor/FormatMarkup.h"

#include "QuillsetEditor/StreamCopy.h"

#include "kvx/package/writer/XMLSerializer.h"
#include "kvxcore/streams/BufferStream.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kSmall = 1000;
// Derived from the small size so that the ratio between the two stays 64 when the small one is
// changed.
const int kLarge = 64 * kSmall;

// Counts what it is given and keeps nothing, so only the writers are measured.
struct Sink : KVXCore::KVXOutputStream {
    size_t bytes = 0;
    void flush() override {}
    size_t write(const void*, size_t count) override
    {
        bytes += count;
        // Reports everything as written, so a caller has no reason to retry or to treat the write
        // as short.
        return count;
    }
};

// Every value type in turn, with modifiers.
std::string markup(int properties)
{
    // Picked by k % 5, so a full set of 15 properties holds each of these three times.
    static const char* const values[] = {
        "StrValue=\"Times New Roman\" ModifierType=\"1\" ModifierStrVal=\"Arial\"",
        "IntValue=\"12\" ModifierType=\"2\" ModifierDblVal=\"1.5\"",
        "BoolValue=\"true\" ModifierType=\"0\" ModifierBoolVal=\"false\"",
        "UIntValue=\"-256\" ModifierType=\"1\" ModifierUIntVal=\"255\"",
        "DblValue=\"2.25\" ModifierType=\"3\" ModifierDblVal=\"0.5\"",
    };
    std::string document = "<Markup>";
    // Properties come in sets of up to 15, the last one shorter: 1000 make 66 full sets and one of
    // 10.
    for (int i = 0; i < properties; i += 15) {
        document += "<FormatProperties Guid=\"{A10D0A88-7D86-45B3-B4D8-B92AB957C933}\">";
        for (int k = 0; k < 15 && i + k < properties; ++k) {
            // The type number restarts with each set and runs from 50001 to 50015.
            document += "<FormatProperty Guid=\"{617C964C-2237-48D7-BE44-6E6BFE882316}\" Type=\"" +
                        std::to_string(50001 + k) + "\" Name=\"FONTSIZE\" Enabled=\"true\" " + values[k % 5] + "/>";
        }
        document += "</FormatProperties>";
    }
    return document + "</Markup>";
}

void readSets(benchmark::State& state)
{
    std::string document = markup(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Reading uses the stream up, so each iteration gets a new one over the same text.
        KVXCore::KVXBufferInputStream in(document.data(), document.size());
        std::vector<ObjectFormatProperties*> sets = readFormatMarkup(in);
        benchmark::DoNotOptimize(sets.data());
        // The caller owns the sets. Freeing them is inside the loop and so part of the measured
        // time.
        deleteFormatSets(sets);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.size()));
}

void expatOnly(benchmark::State& state)
{
    std::string document = markup(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        size_t elements = 0;
        XML_SetUserData(parser, &elements);
        // A lambda without captures converts to the C function pointer expat wants, so the count
        // travels through the user data. No other handler is set, which keeps this close to the
        // bare cost of parsing.
        XML_SetStartElementHandler(parser, [](void* data, const XML_Char*, const XML_Char**) {
            ++*static_cast<size_t*>(data);
        });
        // The final 1 marks this as the last piece, so the whole document is parsed in one call.
        // The length is an int, which bounds the size of the markup.
        XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1);
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.size()));
}

void writeSets(benchmark::State& state)
{
    std::string document = markup(static_cast<int>(state.range(0)));
    KVXCore::KVXBufferInputStream in(document.data(), document.size());
    // Read once, outside the timed loop; the same sets are then written in each iteration and
    // freed after the last.
    std::vector<ObjectFormatProperties*> sets = readFormatMarkup(in);
    size_t bytes = 0;
    for (auto _ : state) {
        Sink sink;
        KVXToolkit::KVXXMLSerializer serializer(nullptr);
        // The sink is attached before the first element and released after the last, and the byte
        // count is taken only after the release. The sink is declared before the serializer and so
        // outlives it.
        serializer.attach(&sink);
        // Wraps this iteration's serializer, so it has to be made anew with each one. The sets
        // write through it between the start and end of the Markup element.
        VARIANT target = serializerArgument(serializer);
        serializer.startElement("Markup");
        for (ObjectFormatProperties* set : sets)
            set->serialize(target, 0);
        serializer.endElement();
        serializer.releaseStream();
        bytes = sink.bytes;
    }
    deleteFormatSets(sets);
    // Throughput is based on the bytes that reached the sink, not on the length of the markup that
    // was read.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void serializerOnly(benchmark::State& state)
{
    const int properties = static_cast<int>(state.range(0));
    // Built before the loop, so turning values into text is not measured here; that is the work
    // writeSets has on top.
    const KVXCore::KVXString guid(u"{617C964C-2237-48D7-BE44-6E6BFE882316}"), name(u"FONTSIZE"), yes(u"true"),
        text(u"Times New Roman"), real(u"1.5");
    size_t bytes = 0;
    for (auto _ : state) {
        Sink sink;
        KVXToolkit::KVXXMLSerializer serializer(nullptr);
        serializer.attach(&sink);
        serializer.startElement("Markup");
        // Same nesting and same sets of 15 as in markup(), but each property carries the same
        // attributes. The bytes per property differ from writeSets, so the two compare by
        // throughput and not by time.
        for (int i = 0; i < properties; i += 15) {
            serializer.startElement("FormatProperties");
            serializer.addAttribute("Guid", guid);
            for (int k = 0; k < 15 && i + k < properties; ++k) {
                serializer.startElement("FormatProperty");
                serializer.addAttribute("Guid", guid);
                serializer.addAttribute("Type", 50001 + k);
                serializer.addAttribute("Name", name);
                serializer.addAttribute("Enabled", yes);
                serializer.addAttribute("StrValue", text);
                serializer.addAttribute("ModifierType", 2);
                serializer.addAttribute("ModifierDblVal", real);
                serializer.endElement();
            }
            serializer.endElement();
        }
        serializer.endElement();
        serializer.releaseStream();
        bytes = sink.bytes;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void copyToTempFile(benchmark::State& state)
{
    // The argument is a size in bytes here, not a number of properties.
    std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        KVXCore::KVXBufferInputStream in(bytes.data(), bytes.size());
        KVXCore::KVXTempFile* file = copyStreamToTempFile(&in, "QFV", true);
        benchmark::DoNotOptimize(file);
        // The returned file belongs to the caller, and its deletion is timed along with the copy.
        delete file;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void plainWrites(benchmark::State& state)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        // mkstemp replaces the X's in place, so the template has to be writable and fresh for each
        // iteration. The resulting name is needed again for unlink.
        std::string path = "/tmp/QFVbenchXXXXXX";
        int fd = mkstemp(&path[0]);
        FILE* out = fdopen(fd, "wb");
        // The 256 KiB case takes 16 writes and the 16 MiB case 1024; the minimum covers a size
        // that is not a multiple of 16384.
        for (size_t at = 0; at < bytes.size(); at += 16384)
            std::fwrite(bytes.data() + at, 1, std::min<size_t>(16384, bytes.size() - at), out);
        // Flushes what stdio still buffers and closes the descriptor from mkstemp as well, so fd
        // needs no close of its own.
        std::fclose(out);
        unlink(path.c_str());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

} // namespace

BENCHMARK(readSets)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(expatOnly)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(writeSets)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(serializerOnly)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
// 256 KiB and 16 MiB, again a factor of 64.
BENCHMARK(copyToTempFile)->Arg(256 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(plainWrites)->Arg(256 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
