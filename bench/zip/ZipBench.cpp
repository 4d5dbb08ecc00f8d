// The zip writer against bare zlib on the same bytes: 64 MiB (half text-like,
// half random) as one entry, and 10,000 entries of 1 KiB taken across it.
#include "kvxcore/files/File.h"
#include "kvxcore/streams/StreamFileDescriptor.h"
#include "kvxcore/zip/ZippingOutputStream.h"
#include "kvxcore/zip/Zip.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KVXCore;

namespace {

const size_t kTotal = size_t(64) << 20;
// Divides kTotal evenly into 1,024 chunks, so the loops that step by it need no shorter last
// write.
const size_t kChunk = size_t(64) << 10;
const size_t kEntries = 10000;
const size_t kEntrySize = 1024;

// Built on the first call and shared by the writer and bare zlib, so both get identical input.
const std::vector<uint8_t>& data()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        out.reserve(kTotal);
        static const char* words[] = {"<section ", "name=\"", "Sheet ", "\" ", "descriptor.xml", "/>", "paper ",
                                      "width=\"297\" ", "resource ", "role=\"graphic\" ", "\n", "model "};
        // A fixed seed gives the same bytes in every run. It must not be zero, since shifts and
        // exclusive-ors would then yield zero for ever.
        uint32_t x = 2463534242u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        while (out.size() < kTotal / 2) {
            const char* w = words[next() % 12];
            out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        }
        // The last word may reach past the middle; cutting it there starts the random half at
        // exactly 32 MiB.
        out.resize(kTotal / 2);
        while (out.size() < kTotal)
            out.push_back(uint8_t(next() >> 11));
        return out;
    }();
    return bytes;
}

// Start of the i-th small entry: spread evenly over both halves.
size_t entryStart(size_t i)
{
    // The step is 67,107,840 / 10,000 = 6,710 after integer division. The last entry starts at
    // 9,999 * 6,710 = 67,093,290 and ends 1,024 bytes later, still inside the 67,108,864 bytes.
    // Entries 0 to 5,000 fall in the text-like half, the others in the random one.
    return i * ((kTotal - kEntrySize) / kEntries);
}

// Takes every byte and forgets it; seeks only move the position.
class DiscardDescriptor : public KVXFileDescriptor {
public:
    DiscardDescriptor() : KVXFileDescriptor(KVXFile("discard")) {}
    void open() override { _position = 0; }
    void close() override {}
    uint64_t size() override { return _end; }
    int64_t seek(int origin, int64_t offset) override
    {
        int64_t before = _position;
        // Answers the position before the move, not the new one. After 100 bytes written from the
        // start, a seek to 10 from the beginning returns 100 and leaves the end at 100.
        _position = (origin == kKVXSeekSet ? 0 : origin == kKVXSeekCurrent ? before : int64_t(_end)) + offset;
        return before;
    }
    size_t write(const void* buffer, size_t count) override
    {
        benchmark::DoNotOptimize(buffer);
        _position += int64_t(count);
        // The end only moves forward, so writing over earlier bytes after a seek back leaves
        // size() as it was.
        if (uint64_t(_position) > _end)
            _end = uint64_t(_position);
        return count;
    }
    void flush() override {}

private:
    int64_t _position = 0;
    uint64_t _end = 0;
};

std::string tempPath()
{
    const char* base = std::getenv("TMPDIR");
    // The process number keeps benchmarks running at the same time from writing to one file. An
    // unset or empty TMPDIR falls back to /tmp.
    return std::string(base && *base ? base : "/tmp") + "/kvx_zip_bench_" + std::to_string(getpid()) + ".zip";
}

// The entry names, made once so that their formatting is not timed.
const std::vector<KVXString>& names()
{
    static const std::vector<KVXString> list = [] {
        std::vector<KVXString> out;
        for (size_t i = 0; i < kEntries; ++i)
            out.emplace_back(("Sheet " + std::to_string(i) + "\\descriptor.xml").c_str());
        return out;
    }();
    return list;
}

void writeArchive(tZipArchive* archive, bool many, int level, const KVXString& password)
{
    const uint8_t* bytes = data().data();
    if (!many) {
        KVXZippingOutputStream stream(archive, level);
        stream.open(KVXString(u"Sheet 1\\large.bin"), password, true);
        for (size_t at = 0; at < kTotal; at += kChunk)
            stream.write(bytes + at, kChunk);
        stream.close();
        return;
    }
    for (size_t i = 0; i < kEntries; ++i) {
        // Each small entry gets a stream object of its own and is closed before the next is
        // opened, so the setup per entry is part of what the many case measures.
        KVXZippingOutputStream stream(archive, level);
        stream.open(names()[i], password, true);
        stream.write(bytes + entryStart(i), kEntrySize);
        stream.close();
    }
}

// The same bytes through zlib alone: raw deflate into a 16 KiB buffer, and the CRC.
void bareZlib(bool many, int level)
{
    // Static, so the buffer is allocated once and not in every timed call. Its contents are
    // overwritten in each round, as only the work of producing them counts.
    static std::vector<uint8_t> out(kZipWriteBufferSize);
    const uint8_t* bytes = data().data();
    z_stream s = {};
    // The negative window size asks zlib for raw deflate, without its own header and checksum, the
    // form a zip entry holds.
    deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    uLong crc = 0;
    auto feed = [&](const uint8_t* in, size_t n, int flush) {
        // Raw deflate carries no checksum, so the CRC over the uncompressed input is work of its
        // own, and is timed here with the rest.
        crc = crc32_z(crc, in, n);
        s.next_in = const_cast<Bytef*>(in);
        s.avail_in = uInt(n);
        int r;
        do {
            s.next_out = out.data();
            s.avail_out = uInt(out.size());
            r = deflate(&s, flush);
            benchmark::DoNotOptimize(out.data());
        } while (flush == Z_FINISH ? r == Z_OK : s.avail_in > 0);
    };
    if (!many) {
        for (size_t at = 0; at < kTotal; at += kChunk)
            feed(bytes + at, kChunk, Z_NO_FLUSH);
        feed(nullptr, 0, Z_FINISH);
    } else {
        for (size_t i = 0; i < kEntries; ++i) {
            // Starts an independent deflate stream but keeps zlib's memory and level, so bare zlib
            // pays for its allocation once per call and not 10,000 times.
            deflateReset(&s);
            crc = 0;
            feed(bytes + entryStart(i), kEntrySize, Z_NO_FLUSH);
            feed(nullptr, 0, Z_FINISH);
            benchmark::DoNotOptimize(crc);
        }
    }
    benchmark::DoNotOptimize(crc);
    deflateEnd(&s);
}

double seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// args: many (0/1), level, password (0/1), to a file (0/1).
// Each iteration also runs bare zlib on the same bytes, in alternating order,
// so that "ratio" compares the two under the same machine conditions.
void BM_Writer(benchmark::State& state)
{
    bool many = state.range(0) != 0;
    int level = int(state.range(1));
    KVXString password(state.range(2) ? u"bench password" : u"");
    bool toFile = state.range(3) != 0;
    std::string path = tempPath();
    // Both are built here, before timing starts; otherwise the first run would be charged for
    // making them.
    data();
    names();
    double writerTotal = 0, bareTotal = 0;
    // Flipped after every iteration, so neither side always runs first and gains or loses by what
    // the other leaves in the caches.
    bool bareFirst = false;
    for (auto _ : state) {
        auto runWriter = [&] {
            KVXFileDescriptor* target =
                toFile ? static_cast<KVXFileDescriptor*>(
                             new KVXStreamFileDescriptor(KVXFile(path.c_str()), KVXString(u"wb")))
                       : new DiscardDescriptor;
            tZipArchive* archive = zipOpenDescriptorWithHeader(target, 6, 20);
            writeArchive(archive, many, level, password);
            // Closing lies inside the timed run, so whatever the archive writes at its end counts
            // towards the writer.
            if (zipCloseArchive(archive, nullptr) != kZipOK)
                state.SkipWithError("archive failed");
        };
        double writer, bare;
        auto t0 = std::chrono::steady_clock::now();
        if (bareFirst)
            bareZlib(many, level);
        else
            runWriter();
        auto t1 = std::chrono::steady_clock::now();
        if (bareFirst)
            runWriter();
        else
            bareZlib(many, level);
        auto t2 = std::chrono::steady_clock::now();
        // The middle time stamp ends whichever side ran first: with bareFirst set, t0 to t1 is
        // bare zlib and t1 to t2 the writer.
        writer = bareFirst ? seconds(t1, t2) : seconds(t0, t1);
        bare = bareFirst ? seconds(t0, t1) : seconds(t1, t2);
        bareFirst = !bareFirst;
        writerTotal += writer;
        bareTotal += bare;
        // Only the writer's share is reported as the iteration's time; this takes effect through
        // UseManualTime in the registration below.
        state.SetIterationTime(writer);
    }
    if (toFile)
        unlink(path.c_str());
    // The many case handles 10,000 * 1,024 = 10,240,000 bytes, the single entry the full 64 MiB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(many ? kEntries * kEntrySize : kTotal));
    state.counters["bare_ms"] = bareTotal * 1000 / double(state.iterations());
    // Ratio of the summed times: 1.2 means the writer took a fifth longer than bare zlib.
    state.counters["ratio"] = bareTotal > 0 ? writerTotal / bareTotal : 0;
}

void BM_BareZlib(benchmark::State& state)
{
    data();
    for (auto _ : state)
        bareZlib(state.range(0) != 0, int(state.range(1)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(state.range(0) ? kEntries * kEntrySize : kTotal));
}

// Bare zlib reads two arguments, the writer four. For each of the eight pairs of many and level
// the writer runs three ways: discarded without a password, discarded with one, and to a file
// without one, which makes 24 runs. To zlib, level -1 is its default and 0 stores without
// compressing.
void levels(benchmark::internal::Benchmark* b, bool writer)
{
    for (int many : {0, 1})
        for (int level : {-1, 1, 9, 0}) {
            if (!writer) {
                b->Args({many, level});
                continue;
            }
            for (int password : {0, 1})
                b->Args({many, level, password, 0});
            b->Args({many, level, 0, 1});
        }
}

} // namespace

BENCHMARK(BM_BareZlib)->ArgNames({"many", "level"})->Apply([](benchmark::internal::Benchmark* b) { levels(b, false); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Writer)->ArgNames({"many", "level", "password", "file"})
    ->Apply([](benchmark::internal::Benchmark* b) { levels(b, true); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
