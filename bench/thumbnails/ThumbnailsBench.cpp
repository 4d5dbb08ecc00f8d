// Thumbnails of 200 raster sheets: the whole command (open, thumbnails on
// the pool, save) and the imaging library alone, against vipsthumbnail and
// ImageMagick's -thumbnail on the same 200 images, all in one run.
#include "imaging/ImageThumbnail.h"
#include "tests/thumbnails/RasterPackage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kSheets = 200;

// Holds the folder with the images and the package made from them. Both carry the same JPEG bytes,
// so the contenders work on equal input.
struct Fixture {
    std::string folder;
    std::string package;
    std::vector<std::string> images;

    Fixture()
    {
        char name[] = "/tmp/thumbbenchXXXXXX";
        folder = ::mkdtemp(name);
        const std::string first = folder + "/image0.jpg";
        // Only this picture is generated; the other 199 files are copies of its bytes.
        std::system(("convert -size 1600x1200 plasma:fractal -seed 11 -blur 0x1 -quality 90 '" + first + "'").c_str());
        std::ifstream in(first, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::vector<ThumbnailTest::RasterSheet> sheets;
        for (int i = 0; i < kSheets; ++i) {
            const std::string path = folder + "/image" + std::to_string(i) + ".jpg";
            // Image 0 is the generated file itself and already exists.
            if (i > 0)
                std::ofstream(path, std::ios::binary) << bytes.str();
            images.push_back(path);
            // The letters repeat after 26 sheets, so sheet 26 is called "Sheet A" again and names
            // are not unique.
            sheets.push_back({u"Sheet " + std::u16string(1, char16_t(u'A' + i % 26)), bytes.str(), "image/jpeg"});
        }
        package = folder + "/sheets.kvx";
        ThumbnailTest::writeRasterPackage(package, sheets);
    }
    ~Fixture() { std::system(("rm -rf '" + folder + "'").c_str()); }
};

Fixture& fixture()
{
    // Built on first use, shared by the benchmarks and removed at program exit. Each benchmark
    // fetches it before its loop, which keeps the set-up out of the timing.
    static Fixture made;
    return made;
}

void run(benchmark::State& state, const std::string& command)
{
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError(command.c_str());
}

void BM_KvxhostThumbnails(benchmark::State& state)
{
    Fixture& f = fixture();
    run(state, std::string("'") + KVX_HOST_PROGRAM + "' thumbnails '" + f.package + "' -o '" + f.folder +
                   "/out.kvx' > /dev/null");
}

void BM_ImagingLibrary(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string out = f.folder + "/library.png";
    // Widens char by char, which is right only for ASCII paths.
    const std::u16string target(out.begin(), out.end());
    for (auto _ : state)
        for (const std::string& image : f.images) {
            const std::u16string source(image.begin(), image.end());
            int width = 0, height = 0, depth = 0;
            if (Pixlore::Imaging::writeThumbnail(source.c_str(), target.c_str(), width, height, depth) < 0)
                state.SkipWithError("thumbnail failed");
        }
}

void BM_VipsThumbnail(benchmark::State& state)
{
    Fixture& f = fixture();
    // vipsthumbnail puts each input's base name in place of %s, so one process handles all images
    // without their outputs colliding.
    std::string command = "vipsthumbnail -s 256 -o '" + f.folder + "/vips_%s.png'";
    for (const std::string& image : f.images)
        command += " '" + image + "'";
    run(state, command);
}

void BM_MagickThumbnail(benchmark::State& state)
{
    Fixture& f = fixture();
    // The pattern stands outside the quotes so that the shell expands it. Writing PNG keeps
    // mogrify from overwriting the JPEG inputs. The aspect ratio is kept: 1600x1200 becomes
    // 256x192.
    run(state, "mogrify -path '" + f.folder + "' -format png -thumbnail 256x256 '" + f.folder + "'/image*.jpg");
}

} // namespace

BENCHMARK(BM_KvxhostThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImagingLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MagickThumbnail)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
