// Group 4 coding of an A4 page at 300 dpi (2480 x 3508), decoding and
// encoding, each timed against libtiff's group 4 codec on the same page in
// the same iteration (counter "ratio": our time over libtiff's). libtiff
// works on a TIFF file of one strip in the temporary folder; we on the
// strip's code in memory.
#include "pixlore/codecs/ccitt/CCITTDecoder.h"
#include "pixlore/codecs/ccitt/CCITTEncoder.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Both benchmarks draw the same page with makePage() and pass it through a scratch TIFF. For
// decoding, libtiff codes the page once, its raw strip feeds our decoder, and both outputs are
// compared with the page after the loop. For encoding, each iteration codes the page in memory and
// then has libtiff write it to the file.
const int32_t kWidth = 2480;
const int32_t kHeight = 3508;
// Rounded up to whole bytes: (2480 + 7) / 8 = 310, with no padding bits at this width.
const size_t kRowBytes = (kWidth + 7) / 8;

// Lines of glyph-like marks, rules and a few filled blocks, as a page of text has.
std::vector<uint8_t> makePage()
{
    // All white: a 0 bit is white and a 1 bit black, matching the photometric tag in writeTiff().
    std::vector<uint8_t> page(kRowBytes * kHeight, 0);
    // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1. There is no bounds check, so
    // the loops below keep their marks inside the margins.
    auto set = [&](int32_t x, int32_t y) { page[size_t(y) * kRowBytes + x / 8] |= uint8_t(0x80 >> (x % 8)); };
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, giving 0 to 32767 from the upper bits.
    // Each call steps the seed, so the page is the same in every run as long as the calls keep
    // their number and order.
    auto random = [&]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int32_t line = 200; line + 40 < kHeight - 200; line += 60)
        for (int32_t x = 200; x < kWidth - 200; x += 28) {
            // About one cell in seven stays blank, like the gaps between words.
            if (random() % 7 == 0)
                continue;
            // Widths of 8 to 21 and heights of 20 to 35 stay within the 28-pixel cell and the
            // 60-pixel line step, so marks never overlap.
            const int32_t glyphWidth = 8 + int32_t(random() % 14), glyphHeight = 20 + int32_t(random() % 16);
            // The sides and the top, three pixels thick, are solid; inside, about one pixel in
            // five is black. The random draw comes last in the test, so only inner pixels use one,
            // and reordering the conditions would change the page.
            for (int32_t y = 0; y < glyphHeight; ++y)
                for (int32_t dx = 0; dx < glyphWidth; ++dx)
                    if ((dx < 3 || dx >= glyphWidth - 3 || y < 3 || random() % 5 == 0))
                        set(x + dx, line + y);
        }
    // A solid rule ten rows high, which gives long runs next to the short ones of the marks.
    for (int32_t y = 100; y < 110; ++y)
        for (int32_t x = 100; x < kWidth - 100; ++x)
            set(x, y);
    return page;
}

std::string tiffPath()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ccitt-bench-XXXXXX";
    // mkstemp replaces the X's in place and creates the file. The descriptor is closed at once
    // because libtiff opens the file by name; the benchmark unlinks it when done.
    const int fd = mkstemp(&pattern[0]);
    if (fd >= 0)
        close(fd);
    return pattern;
}

bool writeTiff(const std::string& path, const std::vector<uint8_t>& page)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // A strip as high as the page makes strip 0 the whole image, so its raw bytes are one complete
    // group 4 code.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // libtiff takes a non-const pointer, hence the cast; it returns -1 on failure.
    const bool written = TIFFWriteEncodedStrip(tiff, 0, const_cast<uint8_t*>(page.data()), tmsize_t(page.size())) >= 0;
    // Closing writes the directory, without which the file can't be read back.
    TIFFClose(tiff);
    return written;
}

void groupFourDecode(benchmark::State& state)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const std::vector<uint8_t> page = makePage();
    const std::string path = tiffPath();
    if (!writeTiff(path, page)) {
        // Returning before the loop is needed: after SkipWithError no timing should run.
        state.SkipWithError("libtiff could not write the page");
        return;
    }
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    std::vector<uint8_t> code(size_t(TIFFRawStripSize(tiff, 0)));
    // The raw read returns the strip still coded, which is what our decoder takes.
    TIFFReadRawStrip(tiff, 0, code.data(), tmsize_t(code.size()));
    std::unique_ptr<Pixlore::CCITTDecoder> decoder(Pixlore::createCCITTDecoder());
    decoder->setup(Pixlore::CCITTDecoder::kGroup4, 1, kWidth);
    std::vector<uint8_t> ours(page.size()), theirs(page.size());
    double ourTime = 0, theirTime = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        decoder->decodeBlock(code.data(), int32_t(code.size()), ours.data(), int32_t(ours.size()));
        auto middle = std::chrono::steady_clock::now();
        // The file was opened before the loop, so libtiff's time covers the strip but not opening
        // or reading the directory.
        TIFFReadEncodedStrip(tiff, 0, theirs.data(), tmsize_t(theirs.size()));
        auto end = std::chrono::steady_clock::now();
        ourTime += std::chrono::duration<double>(middle - start).count();
        theirTime += std::chrono::duration<double>(end - middle).count();
    }
    TIFFClose(tiff);
    unlink(path.c_str());
    // Checked once after the loop, outside the timing, against what the last iteration left in the
    // buffers.
    if (ours != page || theirs != page)
        state.SkipWithError("a decoder did not give the page back");
    state.counters["ratio"] = ourTime / theirTime;
    state.counters["code_bytes"] = double(code.size());
}
BENCHMARK(groupFourDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void groupFourEncode(benchmark::State& state)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const std::vector<uint8_t> page = makePage();
    const std::string path = tiffPath();
    std::unique_ptr<Pixlore::CCITTEncoder> encoder(Pixlore::createCCITTEncoder());
    encoder->setup(Pixlore::CCITTEncoder::kGroup4, 1, 0, kWidth);
    // As large as the uncoded page; produced tells how much of it the code fills and is reported
    // as code_bytes.
    std::vector<uint8_t> output(page.size());
    double ourTime = 0, theirTime = 0;
    int32_t produced = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        encoder->encodeImage(page.data(), int32_t(page.size()), output.data(), int32_t(output.size()), produced);
        auto middle = std::chrono::steady_clock::now();
        // libtiff's share here covers creating the file, coding the strip and writing the
        // directory on closing, while ours ends in memory.
        writeTiff(path, page);
        auto end = std::chrono::steady_clock::now();
        ourTime += std::chrono::duration<double>(middle - start).count();
        theirTime += std::chrono::duration<double>(end - middle).count();
    }
    unlink(path.c_str());
    state.counters["ratio"] = ourTime / theirTime;
    state.counters["code_bytes"] = double(produced);
}
BENCHMARK(groupFourEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
