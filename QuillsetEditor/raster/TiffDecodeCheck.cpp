// Whether every page of a TIFF file decodes, strip by strip or tile by tile:
// a damaged or truncated file never becomes a sheet.
#include "QuillsetEditor/raster/Raster2KVX.h"
#include "QuillsetEditor/raster/TiffMemoryStreams.h"
#include "pixlore/codecs/ImagePlausibility.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Strips larger than this are decoded a row at a time; no tile or row may
// take more, so a header cannot make the check allocate without bound.
constexpr uint64_t kMaxStripBytes = uint64_t(64) << 20;
constexpr uint64_t kMaxBlockBytes = uint64_t(256) << 20;

std::string counted(const char* what, uint64_t index, uint64_t count)
{
    return std::string(what) + " " + std::to_string(index + 1) + " of " + std::to_string(count);
}

std::string because(const TiffErrorText& errors)
{
    return errors.first.empty() ? std::string("libtiff cannot decode it") : errors.first;
}

// Empty when the current directory decodes to its last row; else why not.
// decoded counts what the pages so far claim, which the file must be able
// to hold (strips may share their bytes).
std::string pageFailure(TIFF* in, TiffErrorText& errors, uint64_t fileBytes, uint64_t& decoded)
{
    uint32_t width = 0, height = 0;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0)
        return "no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    const uint64_t rowBytes = uint64_t(TIFFScanlineSize64(in));
    const uint64_t page = rowBytes > UINT64_MAX / height / planes ? UINT64_MAX : rowBytes * height * planes;
    decoded = page > UINT64_MAX - decoded ? UINT64_MAX : decoded + page;
    std::string implausible = Pixlore::implausibleImageSize(decoded, fileBytes, width, height);
    if (!implausible.empty())
        return implausible;
    errors.first.clear();
    std::vector<uint8_t> buffer;
    auto take = [&](uint64_t bytes) {
        if (bytes == 0 || bytes > kMaxBlockBytes)
            return false;
        buffer.resize(size_t(bytes));
        return true;
    };
    const bool tiled = TIFFIsTiled(in) != 0;
    const uint64_t blockBytes = uint64_t(tiled ? TIFFTileSize64(in) : TIFFStripSize64(in));
    if (tiled || (blockBytes > 0 && blockBytes <= kMaxStripBytes)) {
        const char* what = tiled ? "tile" : "strip";
        if (!take(blockBytes))
            return std::string(what) + "s of " + std::to_string(blockBytes) + " bytes cannot be decoded";
        const uint32_t blocks = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
        for (uint32_t block = 0; block < blocks; ++block) {
            const tmsize_t got = tiled ? TIFFReadEncodedTile(in, block, buffer.data(), tmsize_t(blockBytes))
                                       : TIFFReadEncodedStrip(in, block, buffer.data(), tmsize_t(blockBytes));
            if (got < 0 || !errors.first.empty())
                return counted(what, block, blocks) + ": " + because(errors);
        }
        return std::string();
    }
    // libtiff reads a large strip in parts as its rows are asked for.
    if (!take(rowBytes))
        return "rows of " + std::to_string(rowBytes) + " bytes cannot be decoded";
    for (uint16_t plane = 0; plane < planes; ++plane)
        for (uint32_t row = 0; row < height; ++row)
            if (TIFFReadScanline(in, buffer.data(), row, plane) < 0 || !errors.first.empty())
                return counted("row", row, height) + ": " + because(errors);
    return std::string();
}

} // namespace

std::string CRaster2KVXImp::TiffDecodeFailure(const uint8_t* bytes, size_t size)
{
    TIFFBufferInputStream input{bytes, size};
    TiffErrorText errors;
    TIFF* in = openTiffReading(input, &errors);
    if (in == nullptr)
        return because(errors);
    std::unique_ptr<TIFF, void (*)(TIFF*)> close(in, TIFFClose);
    std::string failure;
    uint32_t pages = 0;
    uint64_t decoded = 0;
    // The same walk as the page split: full-resolution pages only.
    for (uint64_t directory = 0; directory < 65536; ++directory) {
        if (directory > 0) {
            if (TIFFLastDirectory(in))
                break;
            errors.first.clear();
            if (TIFFReadDirectory(in) <= 0)
                return "the directory after page " + std::to_string(pages) + " cannot be read: " + because(errors);
        }
        uint32_t kind = 0;
        if (TIFFGetField(in, TIFFTAG_SUBFILETYPE, &kind) && kind == FILETYPE_REDUCEDIMAGE)
            continue;
        ++pages;
        failure = pageFailure(in, errors, size, decoded);
        if (!failure.empty())
            return TIFFLastDirectory(in) && pages == 1 ? failure : "page " + std::to_string(pages) + ": " + failure;
    }
    return pages == 0 ? std::string("no full-resolution page") : std::string();
}
