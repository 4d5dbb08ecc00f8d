// Splitting a multi-page TIFF into sheets and writing the package, at 4 and
// 256 pages (64x): the time per page should stay flat. The baseline in the
// same run is a plain copy of the file.
#include "QuillsetEditor/raster/Raster2KVX.h"
#include "kvxcore/files/File.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/writer/PackageWriter.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Times turning a multi-page TIFF into a package, and copying the same kind of file as a baseline.
// makeTiff writes the input before the timed loop; each iteration then converts or copies it to
// one output path, and both files are removed at the end. The process id in each scratch name
// keeps two runs at the same time from sharing files.
std::string scratch(const char* suffix)
{
    return std::string("/tmp/kvx_raster_bench_") + std::to_string(getpid()) + suffix;
}

// Pages of 128 x 128 grey pixels with a pattern, uncompressed.
std::string makeTiff(int pages)
{
    std::string path = scratch(("_" + std::to_string(pages) + ".tif").c_str());
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    std::vector<uint8_t> row(128);
    for (int p = 0; p < pages; ++p) {
        // The fields belong to the current page only, and TIFFWriteDirectory ends that page, so
        // they are set again for each one.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 128u);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 128u);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // 128 rows at 16 to a strip make 8 strips per page.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16u);
        for (uint32_t y = 0; y < 128; ++y) {
            // The value wraps at 256: x = 100, y = 3 on page 1 gives 301, stored as 45. With up to
            // 256 pages, the page number makes each page differ from the others.
            for (uint32_t x = 0; x < 128; ++x)
                row[x] = uint8_t(x * y + p);
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return path;
}

void BM_ImportPages(benchmark::State& state)
{
    const int pages = int(state.range(0));
    std::string tiff = makeTiff(pages);
    std::string out = scratch(".kvx");
    for (auto _ : state) {
        CRaster2KVXImp converter;
        KVXToolkit::KVXSource source;
        KVXToolkit::KVXPackageWriter writer(KVXCore::KVXFile(out.c_str()), KVXCore::KVXString());
        if (converter.AddSheets(KVXCore::KVXString(tiff.c_str()), writer, source, 2) != 0)
            state.SkipWithError("import failed");
        writer.write(KVXCore::KVXString(), KVXCore::KVXString(), KVXCore::KVXString(), KVXCore::KVXString(),
                     KVXCore::KVXString(), 0);
    }
    // Inverting the rate gives time divided by iterations and by this value, and the factor 1e-6
    // turns seconds into microseconds: 256 pages in 0.512 s give 0.512 / 0.000256 = 2000 per page.
    state.counters["per_page_us"] =
        benchmark::Counter(double(pages) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::remove(tiff.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportPages)->Arg(4)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_CopyFileBaseline(benchmark::State& state)
{
    const int pages = int(state.range(0));
    std::string tiff = makeTiff(pages);
    std::string out = scratch(".copy");
    for (auto _ : state) {
        // Both streams are opened and closed inside the loop, so the final flush of the copy is
        // timed too.
        std::ifstream in(tiff, std::ios::binary);
        std::ofstream copy(out, std::ios::binary);
        copy << in.rdbuf();
    }
    std::remove(tiff.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_CopyFileBaseline)->Arg(4)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
