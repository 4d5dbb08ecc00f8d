/*
 * Delivers decoded PNG rows in the layout of the frame kind. _startReader takes a reader from the
 * source, sets its conversions and checks the resulting row layout, and _deliver then turns a
 * decoded row into the caller's. The plain iterator decodes on demand and only moves forward,
 * while the interlaced one decodes the whole image in _beginRows and serves rows from memory. For
 * both, _beginRows must come before _readRow, and _endRows frees the buffers.
 */
#include "pixlore/codecs/png/PngRowIterator.h"

#include "pixlore/codecs/FormatCodecError.h"

#include <cstring>
#include <new>

namespace Pixlore {

namespace {

[[noreturn]] void corrupt()
{
    FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
}

} // namespace

int32_t PngRowIteratorBase::bitsPerPixel(PngFrameKind kind)
{
    switch (kind) {
    case PngFrameKind::kBitonal:
        return 1;
    case PngFrameKind::kRgb:
        return 32;
    default:
        return 8;
    }
}

// The base class is built while source still holds its pointer; after the move only _source may be
// used, as _kind does.
PngRowIteratorBase::PngRowIteratorBase(std::shared_ptr<PngSource> source)
    : RegionRowIterator(static_cast<int32_t>(source->header().height), static_cast<int32_t>(source->header().width),
                        bitsPerPixel(pngFrameKind(source->header()))),
      _source(std::move(source)), _kind(pngFrameKind(_source->header())), _decodedRowBytes(0),
      _conversion(kAsDecoded)
{
}

int PngRowIteratorBase::_startReader()
{
    _reader = _source->takeReader();
    int passes = 1;
    _decodedRowBytes = _reader->prepareRows(_kind, passes);
    const int channels = _reader->outputChannels();
    const int depth = _reader->outputBitDepth();
    const size_t width = _source->header().width;
    const bool bitonal = _kind == PngFrameKind::kBitonal;
    // Bitonal rows must be one channel of one bit, and other kinds eight bits a sample; _deliver
    // relies on this for its byte arithmetic.
    if (bitonal ? depth != 1 || channels != 1 : depth != 8)
        corrupt();
    if (_kind == PngFrameKind::kRgb && channels == 3)
        _conversion = kRgbOfTriples;
    else if (_kind == PngFrameKind::kGray && channels == 2)
        _conversion = kGrayOfPairs;
    else if (channels == (_kind == PngFrameKind::kRgb ? 4 : 1))
        _conversion = kAsDecoded;
    else
        corrupt();
    // Whatever libpng says its rows take, they are read into rows that size.
    const size_t pixelBytes = bitonal ? 0 : size_t(channels);
    // Ten bitonal pixels take (10 + 7) / 8 = 2 bytes, and ten RGB triples take 30. A mismatch is
    // refused because buffers are sized and copied by this count.
    const size_t expected = bitonal ? (width + 7) / 8 : pixelBytes * width;
    if (_decodedRowBytes != expected)
        corrupt();
    return passes;
}

void PngRowIteratorBase::_deliver(const uint8_t* decoded, uint8_t* row) const
{
    const size_t width = _source->header().width;
    switch (_conversion) {
    case kAsDecoded:
        if (decoded != row)
            std::memcpy(row, decoded, _decodedRowBytes);
        // Bits after the last pixel are whatever the file had, inverted: cleared.
        if (_kind == PngFrameKind::kBitonal && width % 8 != 0)
            row[_decodedRowBytes - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
        break;
    case kGrayOfPairs:
        // Keeps the first byte of each pair, the gray value, and drops the second.
        for (size_t pixel = 0; pixel < width; ++pixel)
            row[pixel] = decoded[2 * pixel];
        break;
    case kRgbOfTriples:
        for (size_t pixel = 0; pixel < width; ++pixel) {
            std::memcpy(row + 4 * pixel, decoded + 3 * pixel, 3);
            row[4 * pixel + 3] = 255;
        }
        break;
    }
}

PngRowIterator::PngRowIterator(std::shared_ptr<PngSource> source)
    : PngRowIteratorBase(std::move(source)), _nextRow(0)
{
}

void PngRowIterator::_beginRows()
{
    // Rows cannot be rewound, so each start drops the old reader and decodes from the top with
    // another.
    _reader.reset();
    _startReader();
    _nextRow = 0;
    if (!_decodesInPlace())
        _decoded.resize(_decodedRowBytes);
}

void PngRowIterator::_readRow(int32_t index, uint8_t* row)
{
    // Rows above a region are decoded and dropped: PNG rows only come in order.
    if (_decoded.size() < _decodedRowBytes && _nextRow < index)
        _decoded.resize(_decodedRowBytes);
    // Indexes must rise between two calls of _beginRows, since a row already passed cannot be
    // decoded again.
    for (; _nextRow < index; ++_nextRow)
        _reader->readRow(_decoded.data());
    if (_decodesInPlace()) {
        _reader->readRow(row);
        _deliver(row, row);
    } else {
        _reader->readRow(_decoded.data());
        _deliver(_decoded.data(), row);
    }
    ++_nextRow;
}

void PngRowIterator::_endRows()
{
    _reader.reset();
    // Swapping with an empty vector gives the memory back, which clear would not promise.
    std::vector<uint8_t>().swap(_decoded);
}

PngInterlacedRowIterator::PngInterlacedRowIterator(std::shared_ptr<PngSource> source)
    : PngRowIteratorBase(std::move(source))
{
}

void PngInterlacedRowIterator::_beginRows()
{
    _reader.reset();
    const int passes = _startReader();
    const size_t height = _source->header().height;
    // Dividing the limit avoids the overflow that multiplying height by row bytes could cause;
    // testing for 0 first keeps the division valid.
    if (_decodedRowBytes == 0 || height > kMaxImageBytes / _decodedRowBytes)
        FormatCodecError::raise("Interlaced image too large", FormatCodecError::kCorruptImage);
    // Left as it comes: rows are touched only as the passes reach them, and
    // every pass that ends without an error has written all its pixels.
    _image.reset(new uint8_t[_decodedRowBytes * height]);
    _rows.resize(height);
    // The pointers lead into one block, so they are valid only as long as _image is.
    for (size_t row = 0; row < height; ++row)
        _rows[row] = _image.get() + row * _decodedRowBytes;
    _reader->readPasses(_rows.data(), passes);
    // All pixels are in memory now, so the reader can go and _readRow may take rows in any order.
    _reader.reset();
}

void PngInterlacedRowIterator::_readRow(int32_t index, uint8_t* row)
{
    _deliver(_rows[static_cast<size_t>(index)], row);
}

void PngInterlacedRowIterator::_endRows()
{
    _reader.reset();
    _image.reset();
    std::vector<uint8_t*>().swap(_rows);
}

} // namespace Pixlore
