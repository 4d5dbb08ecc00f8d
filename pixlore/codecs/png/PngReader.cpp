/*
 * Drives one libpng read structure from its creation to the last decoded row. Bytes come from a
 * file or a stream through a read callback, which also passes them to a small chunk parser that
 * limits chunk sizes and notes a gAMA chunk. The calls must come in order: readInfo or
 * tryReadInfo, then prepareRows once, then readRow or readPasses. Failures in a callback leave
 * libpng by png_error and are raised again from C++ code.
 */
#include "pixlore/codecs/png/PngReader.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/base/CodecFileReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Pixlore {

namespace {

// Screen gamma of the displays the rows are meant for.
const double kScreenGamma = 2.2;
const uint64_t kSignatureBytes = 8;

} // namespace

PngFrameKind pngFrameKind(const PngHeader& header)
{
    switch (header.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        // Only one-bit gray without alpha counts as bitonal; gray of 2, 4, 8 or 16 bits is
        // delivered as bytes.
        return header.bitDepth == 1 ? PngFrameKind::kBitonal : PngFrameKind::kGray;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return PngFrameKind::kGray;
    case PNG_COLOR_TYPE_PALETTE:
        return PngFrameKind::kPalette;
    default:
        return PngFrameKind::kRgb;
    }
}

PngReader::PngReader(std::shared_ptr<const CodecInputFile> file)
    : _png(nullptr), _info(nullptr), _file(std::move(file)), _stream(nullptr), _outputChannels(0), _outputBitDepth(0),
      _delivered(0), _nextChunk(kSignatureBytes), _chunkHeader{}, _gammaChunk(false)
{
    _fileReader.reset(new CodecFileReader(*_file));
    _create();
    if (_png)
        png_set_read_fn(_png, this, &PngReader::_readFile);
}

PngReader::PngReader(DataStreamInterface* stream)
    : _png(nullptr), _info(nullptr), _stream(stream), _outputChannels(0), _outputBitDepth(0), _delivered(0),
      _nextChunk(kSignatureBytes), _chunkHeader{}, _gammaChunk(false)
{
    _create();
    if (_png)
        png_set_read_fn(_png, this, &PngReader::_readStream);
}

void PngReader::_create()
{
    // _failure becomes the structure's error pointer, which is where pngRaiseFailure looks for an
    // exception kept by the stream callback.
    _png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &_failure, pngErrorFunction, pngWarningFunction);
    if (!_png)
        return;
    _info = png_create_info_struct(_png);
    if (!_info) {
        png_destroy_read_struct(&_png, nullptr, nullptr);
        // A null _png is the mark of failed creation that the constructors, tryReadInfo and the
        // destructor test.
        _png = nullptr;
        return;
    }
    // What libpng can read past (a bad ancillary chunk, a stray byte) is read past.
    png_set_benign_errors(_png, 1);
}

PngReader::~PngReader()
{
    if (_png)
        png_destroy_read_struct(&_png, &_info, nullptr);
}

// Works on any split of the bytes, since the position and the partial header are kept between
// calls. The first header starts at 8, after the signature; an IHDR of 13 data bytes then moves
// _nextChunk to 8 + 12 + 13 = 33.
bool PngReader::_watchChunks(const uint8_t* data, size_t length)
{
    for (size_t at = 0; at < length;) {
        const uint64_t offset = _delivered + at;
        if (offset < _nextChunk) {
            // Skips signature, chunk data and CRC, up to the next header or the end of this block.
            at += size_t(std::min<uint64_t>(length - at, _nextChunk - offset));
            continue;
        }
        const size_t inHeader = size_t(offset - _nextChunk);
        _chunkHeader[inHeader] = data[at++];
        if (inHeader + 1 < sizeof _chunkHeader)
            continue;
        const uint32_t chunkLength = png_get_uint_32(_chunkHeader);
        // IDAT is exempt because libpng inflates image data piece by piece instead of storing the
        // chunk whole.
        if (chunkLength > kMaxChunkBytes && std::memcmp(_chunkHeader + 4, "IDAT", 4) != 0)
            return false;
        _gammaChunk = _gammaChunk || std::memcmp(_chunkHeader + 4, "gAMA", 4) == 0;
        // Length, type, data and CRC.
        _nextChunk += 12 + uint64_t(chunkLength);
    }
    _delivered += length;
    return true;
}

void PngReader::_readFile(png_structp png, png_bytep data, size_t length)
{
    PngReader* self = static_cast<PngReader*>(png_get_io_ptr(png));
    // The read comes first, since the parser needs the bytes in place. png_error does not return.
    if (!self->_fileReader->read(data, length) || !self->_watchChunks(data, length))
        png_error(png, "Read Error");
}

void PngReader::_readStream(png_structp png, png_bytep data, size_t length)
{
    PngReader* self = static_cast<PngReader*>(png_get_io_ptr(png));
    const png_bytep start = data;
    const size_t requested = length;
    bool complete = true;
    try {
        // A stream may deliver less than asked; only nothing at all ends it.
        while (length > 0) {
            int32_t delivered = 0;
            // The stream counts in int32_t, so a larger request is split over several reads.
            int32_t asked = static_cast<int32_t>(std::min<size_t>(length, std::numeric_limits<int32_t>::max()));
            self->_stream->read(asked, data, delivered);
            // A count above what was asked is refused too, as it would make length wrap around and
            // push data past the buffer.
            if (delivered <= 0 || delivered > asked) {
                complete = false;
                break;
            }
            data += delivered;
            length -= static_cast<size_t>(delivered);
        }
    } catch (...) {
        self->_failure.raised = std::current_exception();
        complete = false;
    }
    // The jump is made only after the catch block has been left, so no exception is still being
    // handled when png_error skips the rest of this frame.
    if (!complete || !self->_watchChunks(start, requested))
        png_error(png, "Read Error");
}

bool PngReader::tryReadInfo()
{
    if (!_png)
        return false;
    png_structp png = _png;
    png_infop info = _info;
    PngHeader& header = _header;
    png_uint_32 width = 0, height = 0;
    return pngTry(png, [&] {
        png_read_info(png, info);
        png_get_IHDR(png, info, &width, &height, &header.bitDepth, &header.colorType, &header.interlaceType,
                     nullptr, nullptr);
        header.width = width;
        header.height = height;
        header.channels = png_get_channels(png, info);
    });
}

void PngReader::readInfo()
{
    // Without a structure there is no error pointer, so this raises the plain corrupt image error.
    if (!_png)
        pngRaiseFailure(nullptr);
    if (!tryReadInfo())
        pngRaiseFailure(_png);
}

size_t PngReader::prepareRows(PngFrameKind kind, int& passes)
{
    png_structp png = _png;
    png_infop info = _info;
    const PngHeader& header = _header;
    const bool gammaChunk = _gammaChunk;
    int interlacePasses = 1;
    pngCall(png, [&] {
        // Each kind except bitonal is brought to eight bits a sample, which the row iterators
        // check for.
        if (header.bitDepth == 16)
            png_set_strip_16(png);
        if (header.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_strip_alpha(png);
        const bool keyed = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        switch (kind) {
        case PngFrameKind::kRgb:
            // The key colour becomes alpha; without one every pixel is opaque.
            if (keyed)
                png_set_expand(png);
            else if (header.colorType == PNG_COLOR_TYPE_RGB)
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            break;
        case PngFrameKind::kPalette:
            if (header.bitDepth < 8)
                png_set_packing(png);
            break;
        case PngFrameKind::kGray:
            // Scaled to eight bits; a key stays a key, so rows keep one byte a pixel.
            if (header.bitDepth < 8)
                png_set_expand_gray_1_2_4_to_8(png);
            break;
        case PngFrameKind::kBitonal:
            // PNG stores white as 1; the rows have black as the set bit.
            png_set_invert_mono(png);
            break;
        }
        // Only a gAMA chunk of the file asks for correction: libpng also
        // answers the gamma an sRGB chunk implies.
        double fileGamma = 0;
        // Bitonal rows stay pure black and white. A file gamma of 0.45455 times 2.2 is about 1,
        // which leaves samples practically unchanged.
        if (kind != PngFrameKind::kBitonal && gammaChunk && png_get_gAMA(png, info, &fileGamma) && fileGamma > 0)
            png_set_gamma(png, kScreenGamma, fileGamma);
        if (header.isInterlaced())
            interlacePasses = png_set_interlace_handling(png);
        // Must follow every transformation above: it makes the channels, depth and row bytes read
        // below describe the converted rows.
        png_read_update_info(png, info);
    });
    passes = interlacePasses;
    _outputChannels = png_get_channels(png, info);
    _outputBitDepth = png_get_bit_depth(png, info);
    return png_get_rowbytes(png, info);
}

void PngReader::readRow(uint8_t* row)
{
    png_structp png = _png;
    pngCall(png, [&] { png_read_row(png, row, nullptr); });
}

void PngReader::readPasses(uint8_t** rows, int passes)
{
    png_structp png = _png;
    const png_uint_32 height = _header.height;
    pngCall(png, [&] {
        // Each pass runs over all rows and fills in only its own pixels, so the same buffers must
        // be passed again with their contents kept.
        for (int pass = 0; pass < passes; ++pass)
            png_read_rows(png, rows, nullptr, height);
    });
}

} // namespace Pixlore
