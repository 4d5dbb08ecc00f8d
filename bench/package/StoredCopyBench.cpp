// Saving an opened package whose resources are unchanged copies their stored
// bytes. Measured against libzip copying every entry of the same archive
// into a new one (zip_source_zip, which passes compressed data through), in
// the same run, for one large deflated resource and for 1,000 small ones. The
// save makes its file durable before it replaces the target (fsync), so a
// second baseline adds an fsync to libzip's copy.
//
// The large resource is KVX_STORED_COPY_MB megabytes (default 64; the
// figures of record use 500).
#include "host/Document.h"

#include "kvxcore/files/File.h"

#include "bench/package/BenchFolder.h"
#include "bench/package/ScalePackages.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

using KVXCore::KVXString;

namespace {

const std::string& folder()
{
    return kvxBenchFolder();
}

// One sheet of the given resources, written by the package writer.
const std::string& package(int resources, uint64_t bytesEach)
{
    static std::map<std::pair<int, uint64_t>, std::string> made;
    std::string& path = made[{resources, bytesEach}];
    if (path.empty()) {
        path = folder() + "/p" + std::to_string(resources) + "x" + std::to_string(bytesEach) + ".kvx";
        KVXBench::WriteNoisePackage(path, resources, bytesEach);
    }
    return path;
}

uint64_t largeBytes()
{
    const char* text = std::getenv("KVX_STORED_COPY_MB");
    const long mb = text ? std::atol(text) : 64;
    return uint64_t(mb > 0 ? mb : 64) << 20;
}

void save(benchmark::State& state, const std::string& path)
{
    const std::string out = folder() + "/saved.kvx";
    for (auto _ : state) {
        state.PauseTiming();
        {
            KVXHost::HostDocument document;
            if (!document.load(KVXString(path.c_str())))
                std::abort();
            state.ResumeTiming();
            document.save(KVXCore::KVXFile(KVXString(out.c_str())), KVXString(), KVXString(), KVXString(),
                          KVXString(), KVXString(), KVXString(), 1, -1);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void libzipCopy(benchmark::State& state, const std::string& path, bool sync)
{
    const std::string out = folder() + "/copied.zip";
    for (auto _ : state) {
        int error = 0;
        zip_t* source = zip_open(path.c_str(), ZIP_RDONLY, &error);
        zip_t* target = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!source || !target)
            std::abort();
        const zip_int64_t count = zip_get_num_entries(source, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_source_t* entry = zip_source_zip(target, source, zip_uint64_t(i), 0, 0, -1);
            if (!entry || zip_file_add(target, zip_get_name(source, zip_uint64_t(i), ZIP_FL_ENC_RAW), entry,
                                       ZIP_FL_ENC_RAW) < 0)
                std::abort();
        }
        if (zip_close(target) != 0)
            std::abort();
        zip_discard(source);
        if (sync) {
            int fd = ::open(out.c_str(), O_RDONLY);
            ::fsync(fd);
            ::close(fd);
        }
    }
}

void BM_SaveLarge(benchmark::State& state)
{
    save(state, package(1, largeBytes()));
}
void BM_LibzipCopyLarge(benchmark::State& state)
{
    libzipCopy(state, package(1, largeBytes()), false);
}
void BM_LibzipCopyLargeSynced(benchmark::State& state)
{
    libzipCopy(state, package(1, largeBytes()), true);
}
void BM_SaveSmall(benchmark::State& state)
{
    save(state, package(1000, 2000));
}
void BM_LibzipCopySmall(benchmark::State& state)
{
    libzipCopy(state, package(1000, 2000), false);
}
void BM_LibzipCopySmallSynced(benchmark::State& state)
{
    libzipCopy(state, package(1000, 2000), true);
}

} // namespace

BENCHMARK(BM_SaveLarge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibzipCopyLarge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibzipCopyLargeSynced)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibzipCopySmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibzipCopySmallSynced)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
