// Splits a multi-page TIFF into single-page TIFFs in memory: each page's
// tags and its compressed strips or tiles are copied unchanged, so nothing
// is decoded.
#include "QuillsetEditor/raster/Raster2KVX.h"
#include "QuillsetEditor/raster/TiffMemoryStreams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The page being written. Its size is the highest end position written, so
// bytes libtiff rewrites (the header's directory offset) count once.
struct TIFFBufferOutputStream {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
    uint64_t end = 0;
};

// No page needs more than the whole source file and its directory; past
// this limit a write fails instead of growing without bound.
constexpr uint64_t kPageSlack = 1 << 20;

tmsize_t readNone(thandle_t, void*, tmsize_t)
{
    return 0;
}

struct PageWriter {
    TIFFBufferOutputStream stream;
    uint64_t limit;
};

tmsize_t writeOut(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* page = static_cast<PageWriter*>(handle);
    TIFFBufferOutputStream& out = page->stream;
    // The position is tested first, since a seek may have gone past the limit and the unsigned
    // subtraction would wrap. With a limit of 1000 and a position of 900, 100 bytes fit and 101
    // fail.
    if (size < 0 || out.position > page->limit || uint64_t(size) > page->limit - out.position)
        return -1;
    uint64_t last = out.position + uint64_t(size);
    // An exception must not travel through libtiff's C code, so a lack of memory becomes a failed
    // write.
    try {
        // Resizing fills a gap left by a forward seek with zeros; a write inside the existing
        // bytes, such as a patched header, leaves the length alone.
        if (last > out.bytes.size())
            out.bytes.resize(size_t(last));
    } catch (...) {
        return -1;
    }
    std::memcpy(out.bytes.data() + out.position, buffer, size_t(size));
    out.position = last;
    out.end = std::max(out.end, last);
    return size;
}

toff_t seekOut(thandle_t handle, toff_t offset, int whence)
{
    TIFFBufferOutputStream& out = static_cast<PageWriter*>(handle)->stream;
    return tiffSeekTo(out.position, out.end, offset, whence);
}

toff_t sizeOut(thandle_t handle)
{
    return static_cast<PageWriter*>(handle)->stream.end;
}

// T must be the exact type libtiff uses for the tag, as the value passes through variable
// arguments unchecked. A tag the source does not have is not set on the page.
template <class T>
void copyOne(TIFF* out, TIFF* in, ttag_t tag)
{
    T value{};
    if (TIFFGetField(in, tag, &value))
        TIFFSetField(out, tag, value);
}

template <class T>
void copyPair(TIFF* out, TIFF* in, ttag_t tag)
{
    T a{}, b{};
    if (TIFFGetField(in, tag, &a, &b))
        TIFFSetField(out, tag, a, b);
}

// The order matters: compression is set before the tags its codec defines, such as the JPEG
// tables, the predictor and the fax options, which libtiff does not know until the codec is
// chosen. Bits and samples per pixel come before the colour map and the extra samples, whose
// lengths are derived from them or checked against them.
void copyTags(TIFF* out, TIFF* in)
{
    copyOne<uint32_t>(out, in, TIFFTAG_SUBFILETYPE);
    copyOne<uint32_t>(out, in, TIFFTAG_TILEWIDTH);
    copyOne<uint32_t>(out, in, TIFFTAG_TILELENGTH);
    copyOne<uint32_t>(out, in, TIFFTAG_IMAGEWIDTH);
    copyOne<uint32_t>(out, in, TIFFTAG_IMAGELENGTH);
    copyOne<uint16_t>(out, in, TIFFTAG_BITSPERSAMPLE);
    copyOne<uint16_t>(out, in, TIFFTAG_SAMPLESPERPIXEL);
    uint16_t compression = COMPRESSION_NONE;
    if (TIFFGetField(in, TIFFTAG_COMPRESSION, &compression))
        TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_JPEG) {
        uint32_t count = 0;
        void* tables = nullptr;
        if (TIFFGetField(in, TIFFTAG_JPEGTABLES, &count, &tables) && (count & 0xFFFF) != 0 && tables != nullptr)
            TIFFSetField(out, TIFFTAG_JPEGTABLES, count, tables);
    }
    copyOne<uint16_t>(out, in, TIFFTAG_PHOTOMETRIC);
    copyOne<uint16_t>(out, in, TIFFTAG_PREDICTOR);
    copyOne<uint16_t>(out, in, TIFFTAG_THRESHHOLDING);
    copyOne<uint16_t>(out, in, TIFFTAG_FILLORDER);
    copyOne<uint16_t>(out, in, TIFFTAG_ORIENTATION);
    copyOne<uint16_t>(out, in, TIFFTAG_MINSAMPLEVALUE);
    copyOne<uint16_t>(out, in, TIFFTAG_MAXSAMPLEVALUE);
    copyOne<float>(out, in, TIFFTAG_XRESOLUTION);
    copyOne<float>(out, in, TIFFTAG_YRESOLUTION);
    copyOne<uint32_t>(out, in, TIFFTAG_GROUP3OPTIONS);
    copyOne<uint32_t>(out, in, TIFFTAG_GROUP4OPTIONS);
    copyOne<uint16_t>(out, in, TIFFTAG_RESOLUTIONUNIT);
    copyOne<uint16_t>(out, in, TIFFTAG_PLANARCONFIG);
    copyOne<uint32_t>(out, in, TIFFTAG_ROWSPERSTRIP);
    copyOne<float>(out, in, TIFFTAG_XPOSITION);
    copyOne<float>(out, in, TIFFTAG_YPOSITION);
    copyOne<uint32_t>(out, in, TIFFTAG_IMAGEDEPTH);
    copyOne<uint32_t>(out, in, TIFFTAG_TILEDEPTH);
    copyOne<uint16_t>(out, in, TIFFTAG_SAMPLEFORMAT);
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extra))
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, extraCount, extra);
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue))
        TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue);
    copyPair<uint16_t>(out, in, TIFFTAG_PAGENUMBER);
    // Subsampled YCbCr pages decode only with these.
    uint16_t photometric = 0;
    if (TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_YCBCR) {
        copyPair<uint16_t>(out, in, TIFFTAG_YCBCRSUBSAMPLING);
        copyOne<uint16_t>(out, in, TIFFTAG_YCBCRPOSITIONING);
        float* coefficients = nullptr;
        if (TIFFGetField(in, TIFFTAG_YCBCRCOEFFICIENTS, &coefficients) && coefficients != nullptr)
            TIFFSetField(out, TIFFTAG_YCBCRCOEFFICIENTS, coefficients);
        float* reference = nullptr;
        if (TIFFGetField(in, TIFFTAG_REFERENCEBLACKWHITE, &reference) && reference != nullptr)
            TIFFSetField(out, TIFFTAG_REFERENCEBLACKWHITE, reference);
    }
    for (ttag_t tag : {TIFFTAG_ARTIST, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL, TIFFTAG_SOFTWARE,
                       TIFFTAG_DATETIME, TIFFTAG_HOSTCOMPUTER, TIFFTAG_PAGENAME, TIFFTAG_DOCUMENTNAME})
        copyOne<const char*>(out, in, tag);
}

// The compressed strips or tiles, unchanged: 1, or -14 without a buffer and
// -15 for a failed read or write.
int copyData(TIFF* out, TIFF* in, bool tiled, uint64_t fileSize, std::vector<uint8_t>& buffer)
{
    // With separate planes the count covers the blocks of all planes.
    uint32_t n = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    uint64_t* counts = nullptr;
    if (!TIFFGetField(in, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || counts == nullptr)
        return -15;
    for (uint32_t i = 0; i < n; ++i) {
        // A count beyond the file is a lie: nothing of that size can be read.
        if (counts[i] > fileSize)
            return -15;
        // Grown to double the need so that somewhat larger blocks later, also on following pages,
        // can reuse it: a first block of 1000 bytes gives 2000. The old contents are dropped,
        // since each round reads its block afresh.
        if (buffer.size() < counts[i]) {
            try {
                buffer.assign(size_t(counts[i]) * 2, 0);
            } catch (...) {
                buffer.clear();
                return -14;
            }
        }
        tmsize_t size = tmsize_t(counts[i]);
        tmsize_t got = tiled ? TIFFReadRawTile(in, i, buffer.data(), size) : TIFFReadRawStrip(in, i, buffer.data(), size);
        if (got < 0)
            return -15;
        // The bytes actually read are written, not the count claimed. A short or failed write, as
        // when the page's limit is reached, ends the copy.
        tmsize_t put = tiled ? TIFFWriteRawTile(out, i, buffer.data(), got) : TIFFWriteRawStrip(out, i, buffer.data(), got);
        if (put != got)
            return -15;
    }
    return 1;
}

} // namespace

// Walks the directories and turns full-resolution pages into sheets of their own. The converter's
// image fields are overwritten for each page, because WriteSheet reads the size and density from
// them, and they keep the last page's values afterwards. Gives 0 when the file cannot be opened.
int32_t CRaster2KVXImp::SplitTiffPages(KVXToolkit::KVXPackageWriter& writer, const KVXToolkit::KVXSource& source,
                                       const SourceFileFacts& facts, const std::vector<uint8_t>& file)
{
    TIFFBufferInputStream input{file.data(), file.size()};
    TIFF* in = openTiffReading(input);
    if (in == nullptr)
        return 0;
    // The copied strips are not byte-swapped, so the page must have the source's byte order, or
    // uncompressed 16-bit samples would come out scrambled.
    const bool bigEndian = TIFFIsBigEndian(in) != 0;
    std::vector<uint8_t> buffer;
    int32_t pages = 0;
    // libtiff refuses a directory loop; the count bounds the walk as well.
    for (uint64_t directory = 0; directory < 65536; ++directory) {
        // Opening has already read directory 0, so the first round must not advance.
        if (directory > 0 && TIFFReadDirectory(in) <= 0)
            break;
        uint32_t kind = 0;
        if (TIFFGetField(in, TIFFTAG_SUBFILETYPE, &kind) && kind == FILETYPE_REDUCEDIMAGE)
            continue;
        // Allows twice the source and 1 MiB more: a file of 1000000 bytes gives a limit of
        // 3048576.
        PageWriter page{TIFFBufferOutputStream(), uint64_t(file.size()) * 2 + kPageSlack};
        TIFF* out = openQuietTiff("TiffWrite", bigEndian ? "wb" : "wl", &page, readNone, writeOut, seekOut, sizeOut);
        if (out == nullptr)
            continue;

        uint32_t value32 = 0;
        uint16_t value16 = 0;
        float density = 0;
        width = TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &value32) ? int32_t(std::min<uint32_t>(value32, INT32_MAX)) : 0;
        height = TIFFGetField(in, TIFFTAG_IMAGELENGTH, &value32) ? int32_t(std::min<uint32_t>(value32, INT32_MAX)) : 0;
        xDensity = TIFFGetField(in, TIFFTAG_XRESOLUTION, &density) ? density : 0;
        yDensity = TIFFGetField(in, TIFFTAG_YRESOLUTION, &density) ? density : 0;
        // Inches are the TIFF default when the unit is absent.
        densityUnit = TIFFGetField(in, TIFFTAG_RESOLUTIONUNIT, &value16) ? value16 : 2;
        inches = paperMode != 3;
        uint16_t bits = 1, samples = 1;
        TIFFGetField(in, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
        bitsPerPixel = uint8_t(bits * samples);

        copyTags(out, in);
        // A density of exactly 1 is not taken at its word and becomes 150, in the field and in the
        // page's tag alike, so the sheet and the embedded TIFF agree. At 1 per inch, 1500 pixels
        // would take 1500 inches; at 150 they take 10.
        if (xDensity == 1.0f) {
            xDensity = 150;
            TIFFSetField(out, TIFFTAG_XRESOLUTION, 150.0f);
        }
        if (yDensity == 1.0f) {
            yDensity = 150;
            TIFFSetField(out, TIFFTAG_YRESOLUTION, 150.0f);
        }
        copyData(out, in, TIFFIsTiled(in) != 0, file.size(), buffer);
        // Closing writes the directory and the header's offset to it into the page, so the bytes
        // and their end are read only after this.
        TIFFClose(out);
        if (page.stream.end == 0)
            continue;
        page.stream.bytes.resize(size_t(page.stream.end));
        // The block must outlive this loop, as the sheet reads from it when the package is
        // written. Moving avoids a copy, and the heap-held vector stays put as blocks grows.
        blocks.push_back(std::make_unique<std::vector<uint8_t>>(std::move(page.stream.bytes)));
        // Numbers start at 1 and count just the pages that reach this point, so reduced images
        // leave no gap.
        WriteSheet(*this, writer, source, facts, blocks.back()->data(), blocks.back()->size(), u"image/tiff",
                   ++pages);
    }
    TIFFClose(in);
    return pages;
}
