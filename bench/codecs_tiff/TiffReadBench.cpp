// Decoding speed of the TIFF reader against libtiff's own loops over the
// same file in the same run: LZW strips against TIFFReadEncodedStrip, LZW
// tiles against TIFFReadEncodedTile, YCbCr JPEG strips against
// TIFFReadRGBAImage. The ratio of the two times is the figure to watch.
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/tiff/GeoTIFFUtils.h"
#include "pixlore/codecs/tiff/TiffFormatCodec.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Pixlore;

namespace {

// Each layout gets one fixture file, written by libtiff on first use and then shared by its two
// benchmarks: ours() reads it through the codec row by row, library() with the libtiff call that
// suits the layout. Both open the file anew in every iteration, so opening and closing are timed
// on either side. The side is a multiple of 256 and of 16, so tiles and strips divide the image
// without partial ones.
const uint32_t kSide = 1024;

// The values index the path table in fixture() and become part of the file name, so a new layout
// needs a larger table too.
enum Layout { kLzwStrips, kLzwTiles, kJpegStrips };

std::string scratchPath(Layout layout)
{
    // An empty TMPDIR counts as unset. Process 4321 gets /tmp/tiffbench-4321-1.tif for the tiles.
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tiffbench-" + std::to_string(getpid()) + "-" +
           std::to_string(int(layout)) + ".tif";
}

// A photograph-like image: smooth ramps with a little noise.
uint8_t sample(uint32_t x, uint32_t y, uint32_t channel)
{
    // Multiplication binds tighter than the exclusive or, and the shift keeps the top three bits,
    // so the noise is 0 to 7. The ramps wrap rather than clamp: x = 400, y = 300, channel 2 gives
    // 100 + 100 + 80 = 280 plus noise, stored as 24 plus noise.
    uint32_t noise = (x * 2654435761u ^ y * 40503u ^ channel * 977u) >> 29;
    return uint8_t((x / 4 + y / 3 + channel * 40 + noise) & 0xFF);
}

const std::string& fixture(Layout layout)
{
    static std::string paths[3];
    std::string& path = paths[layout];
    // An empty entry means the file hasn't been made yet.
    if (!path.empty())
        return path;
    path = scratchPath(layout);
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    uint16_t samples = layout == kJpegStrips ? 3 : 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (layout == kJpegStrips) {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        // Lets libtiff take RGB rows and convert them to YCbCr itself. The tag belongs to the JPEG
        // codec, so it is known only once the compression has been set.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        // With libtiff's default 2 x 2 chroma subsampling a JPEG block row covers 16 lines, so
        // strips must be a multiple of 16 rows high.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    } else {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        if (layout == kLzwTiles) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 256);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, 256);
        } else {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
        }
    }
    std::vector<uint8_t> rows(size_t(kSide) * kSide * samples);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            for (uint32_t c = 0; c < samples; ++c)
                rows[(size_t(y) * kSide + x) * samples + c] = sample(x, y, c);
    // A tile is written as one block of 256 x 256 bytes, so its rows are first gathered out of the
    // full image: the tile at tx = 256, ty = 0 takes row y from offset y * 1024 + 256. The offset
    // leaves out the sample count because tiled files have one sample a pixel.
    if (layout == kLzwTiles) {
        std::vector<uint8_t> tile(256 * 256);
        for (uint32_t ty = 0; ty < kSide; ty += 256)
            for (uint32_t tx = 0; tx < kSide; tx += 256) {
                for (uint32_t y = 0; y < 256; ++y)
                    std::copy_n(&rows[size_t(ty + y) * kSide + tx], 256, &tile[size_t(y) * 256]);
                TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
            }
    } else {
        // Rows go in from top to bottom, as compressed strips can't be written at random.
        for (uint32_t y = 0; y < kSide; ++y)
            TIFFWriteScanline(tiff, &rows[size_t(y) * kSide * samples], y, 0);
    }
    // The directory is written here, so the file is readable only from this point.
    TIFFClose(tiff);
    // Registered once for each file made, and each run of it goes over the whole table; removing a
    // file a second time simply fails. Since the table was initialized before this call, it is
    // still alive when the handler runs.
    std::atexit([] {
        for (const std::string& made : paths)
            if (!made.empty())
                std::remove(made.c_str());
    });
    return path;
}

void ours(benchmark::State& state, Layout layout)
{
    TiffFormatCodec codec(1);
    // Each byte of the path becomes one UTF-16 unit, which is right for ASCII paths only. The two
    // iterators belong together because fixture() returns a reference to the same stored string
    // each time.
    std::u16string wide(fixture(layout).begin(), fixture(layout).end());
    FileSpecifier file(wide.c_str());
    int64_t bytes = 0;
    for (auto _ : state) {
        std::unique_ptr<ReadImageFileInterface> read(codec.openReadFile(file));
        std::unique_ptr<ReadImageFileFrameInterface> frame(read->openFrame(0));
        std::unique_ptr<RowIteratorInterface> rows(frame->getRowIterator());
        DataBuffer row(uint32_t(rows->getBytesPerRow()));
        rows->start();
        // The order is start(), then getRow() and next() for each row, then finish().
        for (int32_t y = 0; y < rows->getRowCount(); ++y) {
            rows->getRow(row);
            rows->next();
        }
        rows->finish();
        benchmark::DoNotOptimize(row.data());
        // Counted from the reader's own row width, which needn't match the count in library();
        // where they differ, compare times rather than bytes per second.
        bytes += int64_t(rows->getBytesPerRow()) * rows->getRowCount();
    }
    state.SetBytesProcessed(bytes);
}

void library(benchmark::State& state, Layout layout)
{
    registerGeoTiffTags();
    int64_t bytes = 0;
    for (auto _ : state) {
        TIFF* tiff = TIFFOpen(fixture(layout).c_str(), "r");
        if (layout == kJpegStrips) {
            std::vector<uint32_t> raster(size_t(kSide) * kSide);
            // Gives one 32-bit RGBA value a pixel, hence four bytes each below. The final 0 asks
            // libtiff to carry on after a decoding error.
            TIFFReadRGBAImage(tiff, kSide, kSide, raster.data(), 0);
            benchmark::DoNotOptimize(raster.data());
            bytes += int64_t(raster.size()) * 4;
        } else if (layout == kLzwTiles) {
            // A tile holds 65,536 bytes, and the 16 tiles reuse one buffer. Together they make
            // 1024 * 1024 bytes, the figure added below.
            std::vector<uint8_t> tile(size_t(TIFFTileSize(tiff)));
            for (uint32_t index = 0; index < TIFFNumberOfTiles(tiff); ++index)
                TIFFReadEncodedTile(tiff, index, tile.data(), tmsize_t(tile.size()));
            benchmark::DoNotOptimize(tile.data());
            bytes += int64_t(kSide) * kSide;
        } else {
            // A strip is 16 rows of 1024 bytes, so 64 strips of 16,384 bytes cover the same image.
            std::vector<uint8_t> strip(size_t(TIFFStripSize(tiff)));
            for (uint32_t index = 0; index < TIFFNumberOfStrips(tiff); ++index)
                TIFFReadEncodedStrip(tiff, index, strip.data(), tmsize_t(strip.size()));
            benchmark::DoNotOptimize(strip.data());
            bytes += int64_t(kSide) * kSide;
        }
        TIFFClose(tiff);
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

// The layout is passed on as the second argument and the label becomes part of the name, as in
// library/lzw_strips. Each library run stands next to the run of ours on the same file, so the two
// times can be read as a pair.
BENCHMARK_CAPTURE(library, lzw_strips, kLzwStrips)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, lzw_strips, kLzwStrips)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(library, lzw_tiles, kLzwTiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, lzw_tiles, kLzwTiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(library, jpeg_ycbcr_strips, kJpegStrips)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, jpeg_ycbcr_strips, kJpegStrips)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
