// The thumbnail of one JPEG or PNG sheet at 1, 4, 16 and 64 times 1000 x 750
// pixels (16 is the 4000 x 3000 sheet), against vipsthumbnail -s 256 on the
// same file, all in one run. Each iteration runs, one after the other:
// `kvxhost thumbnails` of a one-sheet package (a whole process: start-up,
// open, thumbnail on the pool, save), vipsthumbnail (a whole process), and
// the imaging library in this process. Medians over the iterations:
//   kvxhost_ratio    kvxhost's time over vipsthumbnail's (at most 1: done)
//   library_ratio    the library in process over vipsthumbnail as a process
//   *_cpu_ratio      the same for CPU time (user and system, children counted)
//   library_ns_px    the library's time per source pixel: flat or falling
//                    from 1 to 64 times the size.
// The pictures are plasma, enlarged and grained so every size holds detail
// down to the pixel (SHEET_BENCH_ITERATIONS sets the iterations, 5 by default).
#include "imaging/ImageThumbnail.h"
#include "tests/thumbnails/RasterPackage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

struct Sheet {
    std::string image;
    std::string package;
    int64_t pixels = 0;
};

struct Folder {
    std::string path;
    Folder()
    {
        char name[] = "/tmp/sheetthumbbenchXXXXXX";
        path = ::mkdtemp(name);
        if (std::system(("/usr/bin/convert -size 1000x750 plasma:fractal -seed 11 -blur 0x1 '" + path +
                         "/base.png'").c_str()) != 0)
            std::abort();
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

Folder& folder()
{
    static Folder made;
    return made;
}

const Sheet& sheet(bool jpeg, int scale)
{
    static std::map<std::pair<bool, int>, Sheet> made;
    auto found = made.find({jpeg, scale});
    if (found != made.end())
        return found->second;
    int side = 1;
    while (side * side < scale)
        ++side;
    const int width = 1000 * side, height = 750 * side;
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + (jpeg ? ".jpg" : ".png");
    Sheet one;
    one.image = folder().path + "/" + name;
    one.pixels = int64_t(width) * height;
    const std::string make = "/usr/bin/convert '" + folder().path + "/base.png' -resize " + std::to_string(width) +
                             "x" + std::to_string(height) + "! -seed 5 -attenuate 0.3 +noise Gaussian -depth 8 " +
                             (jpeg ? "-quality 90 " : "") + "'" + one.image + "'";
    if (std::system(make.c_str()) != 0)
        std::abort();
    std::ifstream in(one.image, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    one.package = one.image + ".kvx";
    ThumbnailTest::writeRasterPackage(one.package, {{u"Sheet", bytes.str(), jpeg ? "image/jpeg" : "image/png"}});
    return made[{jpeg, scale}] = one;
}

struct Cost {
    double seconds = 0;
    double cpu = 0;
};

double cpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

template <class Work>
Cost measure(int who, Work&& work)
{
    const double cpu = cpuSeconds(who);
    const auto start = std::chrono::steady_clock::now();
    work();
    Cost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = cpuSeconds(who) - cpu;
    return cost;
}

Cost process(const std::string& command, benchmark::State& state)
{
    return measure(RUSAGE_CHILDREN, [&] {
        if (std::system((command + " > /dev/null").c_str()) != 0)
            state.SkipWithError(command.c_str());
    });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// range(0): 1 JPEG, 0 PNG; range(1): the size in units of 1000 x 750 pixels.
void BM_SheetThumbnail(benchmark::State& state)
{
    const Sheet& one = sheet(state.range(0) != 0, int(state.range(1)));
    const std::string out = folder().path + "/out";
    const std::string kvxhost = std::string("'") + KVX_HOST_PROGRAM + "' thumbnails '" + one.package + "' -o '" +
                                out + ".kvx'";
    const std::string vips = "vipsthumbnail -s 256 -o '" + out + "_vips.png' '" + one.image + "'";
    const std::u16string source(one.image.begin(), one.image.end());
    const std::string library = out + "_library.png";
    const std::u16string target(library.begin(), library.end());
    std::map<std::string, std::vector<double>> runs;
    for (auto _ : state) {
        const Cost host = process(kvxhost, state);
        const Cost theirs = process(vips, state);
        const Cost ours = measure(RUSAGE_SELF, [&] {
            int width = 0, height = 0, depth = 0;
            if (Pixlore::Imaging::writeThumbnail(source.c_str(), target.c_str(), width, height, depth) < 0)
                state.SkipWithError("thumbnail failed");
        });
        runs["kvxhost_s"].push_back(host.seconds);
        runs["vips_s"].push_back(theirs.seconds);
        runs["library_s"].push_back(ours.seconds);
        runs["kvxhost_ratio"].push_back(host.seconds / theirs.seconds);
        runs["library_ratio"].push_back(ours.seconds / theirs.seconds);
        runs["kvxhost_cpu_ratio"].push_back(host.cpu / theirs.cpu);
        runs["library_cpu_ratio"].push_back(ours.cpu / theirs.cpu);
        runs["library_ns_px"].push_back(ours.seconds * 1e9 / double(one.pixels));
        runs["kvxhost_cpu_s"].push_back(host.cpu);
        runs["vips_cpu_s"].push_back(theirs.cpu);
        runs["library_cpu_s"].push_back(ours.cpu);
    }
    for (const auto& run : runs)
        state.counters[run.first] = median(run.second);
}

int iterations()
{
    const char* chosen = std::getenv("SHEET_BENCH_ITERATIONS");
    const int n = chosen ? std::atoi(chosen) : 0;
    return n > 0 ? n : 5;
}

} // namespace

BENCHMARK(BM_SheetThumbnail)
    ->ArgNames({"jpeg", "size"})
    ->ArgsProduct({{1, 0}, {1, 4, 16, 64}})
    ->Iterations(iterations())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
