/*
 * Turns one TIFF directory into rows of pixels in the library's layouts. Create checks the layout,
 * picks how libtiff is to be asked for the data and bounds the memory it may take. For each row
 * _storedRow fetches the samples as the file has them, or as libtiff's RGBA conversion gives them,
 * and _convert reshapes them for the caller. Strips and rows of tiles stay in _block, with
 * _loadedBlock naming the one held, so neighbouring rows share one decode. A failed read raises
 * instead of leaving old pixels in place.
 */
#include "pixlore/codecs/tiff/TiffRowIterators.h"

#include "pixlore/codecs/FormatCodecError.h"
#include "pixlore/codecs/tiff/TiffFileAccess.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Pixlore {

namespace {

// What one iterator may hold, so that a header claiming a huge image cannot
// make it allocate without bound.
const uint64_t kMaxIteratorBytes = uint64_t(512) << 20;
// Strips larger than this are decoded scanline by scanline instead.
const uint64_t kMaxStripBytes = uint64_t(64) << 20;

// A strip, tile or scanline libtiff cannot read (cut short, or its code
// damaged) would leave the rows as they were: a garbage picture.
void readOrRaise(bool read)
{
    if (!read)
        FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
}

// Bits a pixel takes in a delivered row, 0 for a kind outside 0 to 3. _conversionFor refuses such
// kinds, so Create returns null for them.
int32_t deliveredBits(int32_t dataType)
{
    static const int32_t kBits[4] = {1, 8, 16, 32};
    return dataType >= 0 && dataType < 4 ? kBits[dataType] : 0;
}

// Copies count bits from the source at bit from to the target at bit to,
// most significant bit first, as TIFF packs its samples.
void copyBits(const uint8_t* source, uint64_t from, uint8_t* target, uint64_t to, uint64_t count)
{
    // When both ends are aligned whole bytes go in one memcpy and the loop gets the rest: 20 bits
    // are 2 bytes and 4 single bits.
    if (from % 8 == 0 && to % 8 == 0) {
        std::memcpy(target + to / 8, source + from / 8, size_t(count / 8));
        from += count / 8 * 8;
        to += count / 8 * 8;
        count %= 8;
    }
    for (uint64_t bit = 0; bit < count; ++bit, ++from, ++to) {
        // Only the addressed bit changes, so a byte shared by two neighbouring tiles keeps the
        // bits of the first.
        uint8_t mask = uint8_t(0x80 >> (to % 8));
        if (source[from / 8] & (0x80 >> (from % 8)))
            target[to / 8] |= mask;
        else
            target[to / 8] &= uint8_t(~mask);
    }
}

// Reads width bits as a number, most significant first, across byte edges too: 12 bits from the
// start of 0x12 0x34 give 0x123.
uint32_t bitsAt(const uint8_t* source, uint64_t from, int width)
{
    uint32_t value = 0;
    for (int bit = 0; bit < width; ++bit, ++from)
        value = (value << 1) | ((source[from / 8] >> (7 - from % 8)) & 1);
    return value;
}

// A single-strip fax whose byte count is missing or runs past the end of
// the file is read as far as the file goes.
void repairSingleStrip(TIFF* tiff)
{
    uint64_t* counts = nullptr;
    uint64_t* offsets = nullptr;
    // libtiff hands out its own arrays here, so a change to counts[0] is what its strip reader
    // then goes by.
    if (TIFFNumberOfStrips(tiff) != 1 || TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 ||
        TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) != 1 || !counts || !offsets)
        return;
    uint64_t size = tiffSourceSize(tiff);
    // In a file of 1000 bytes with the strip at 200, 800 are available, and a count of 0 or 5000
    // becomes 800. If the known size does not reach past the offset, the count stays as it is.
    uint64_t available = size > offsets[0] ? size - offsets[0] : counts[0];
    if (counts[0] == 0 || counts[0] > available)
        counts[0] = available;
}

} // namespace

// Expects a layout and a source that Create accepted, since the result of _conversionFor is not
// tested again here. The buffers are sized for that one source.
TiffRowIterator::TiffRowIterator(TIFF* tiff, const TiffLayout& layout, Source source)
    : RegionRowIterator(layout.rows, layout.columns, deliveredBits(layout.dataType)), _tiff(tiff), _layout(layout),
      _source(source), _conversion(kPacked), _rowsPerStrip(1), _scanlineBytes(0), _tileBytes(0), _loadedBlock(-1)
{
    // Setting a directory makes libtiff read it again and drop its decoding state, so a handle
    // already there is left alone.
    if (TIFFCurrentDirectory(tiff) != layout.directory)
        TIFFSetDirectory(tiff, layout.directory);
    _conversionFor(layout, _conversion);
    if (source == kRgbaStrips || source == kRgbaTiles)
        _conversion = kRgba;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &_rowsPerStrip);
    // Without the tag libtiff gives the largest uint32_t, which becomes one strip of all rows. The
    // lower bound of 1 keeps row % _rowsPerStrip from dividing by zero.
    _rowsPerStrip = std::max<uint32_t>(1, std::min<uint32_t>(_rowsPerStrip, uint32_t(layout.rows)));
    _scanlineBytes = size_t(std::max<tmsize_t>(0, TIFFScanlineSize(tiff)));
    size_t columns = size_t(layout.columns);
    uint32_t tilesAcross = layout.tileWidth ? (uint32_t(layout.columns) + layout.tileWidth - 1) / layout.tileWidth : 0;
    switch (source) {
    case kScanlines:
        break;
    case kStrips:
        _block.resize(size_t(TIFFStripSize(tiff)));
        // The repair must come before the first strip is read, because libtiff uses the byte count
        // at that moment.
        if (layout.dataType == 0 && layout.compression != COMPRESSION_NONE && _rowsPerStrip == uint32_t(layout.rows))
            repairSingleStrip(tiff);
        break;
    case kTiles:
        // Each slot holds a whole decoded tile, whatever its width.
        _tileBytes = size_t(TIFFTileSize(tiff));
        _block.resize(_tileBytes * tilesAcross);
        break;
    case kRgbaStrips:
        _block.resize(4 * columns * _rowsPerStrip);
        break;
    case kRgbaTiles:
        _tileBytes = 4 * size_t(layout.tileWidth) * layout.tileLength;
        _block.resize(_tileBytes * tilesAcross);
        break;
    }
    _stored.resize(source == kRgbaTiles ? 4 * columns : std::max<size_t>(_scanlineBytes, 1));
    if (_conversion == kSpread) {
        // One entry for each sample value. Four bits give 16 levels, and level 5 becomes 255 * 5 /
        // 15 = 85, so the highest level reaches 255. Palette indexes are not scaled, or they would
        // name other colours.
        uint32_t levels = uint32_t(1) << _layout.bitsPerSample;
        _spread.resize(levels);
        for (uint32_t level = 0; level < levels; ++level)
            _spread[level] = _layout.photometric == PHOTOMETRIC_PALETTE ? uint8_t(level)
                                                                         : uint8_t(255 * level / (levels - 1));
    }
}

// Chooses how samples become delivered pixels and tells whether that is possible. conversion is
// also set in some refused cases, so it means something only together with a true result.
bool TiffRowIterator::_conversionFor(const TiffLayout& layout, Conversion& conversion)
{
    uint16_t bits = layout.bitsPerSample, samples = layout.samplesPerPixel;
    switch (layout.dataType) {
    case 0:
        conversion = kPacked;
        return bits == 1 && samples == 1;
    // Eight-bit samples may come several to a pixel, of which _convert keeps the first. Smaller
    // ones must be alone, because kSpread steps from pixel to pixel by bitsPerSample.
    case 1:
        conversion = bits == 8 ? kBytes : kSpread;
        return bits == 8 || (bits < 8 && samples == 1);
    case 2:
        conversion = bits == 16 ? kShorts : kSpread;
        return bits == 16 || (bits > 8 && bits < 16 && samples == 1);
    // Signed and floating samples are numbers and must have 32 bits. The rest is colour: RGB needs
    // at least three 8-bit samples, and other photometrics pass because Create sends them through
    // libtiff's RGBA readers.
    case 3:
        if (layout.sampleFormat == SAMPLEFORMAT_INT || layout.sampleFormat == SAMPLEFORMAT_IEEEFP) {
            conversion = kLongs;
            return bits == 32;
        }
        conversion = kRgb;
        return layout.photometric != PHOTOMETRIC_RGB || (bits == 8 && samples >= 3);
    default:
        return false;
    }
}

// The handle must already stand on layout.directory: the strip and tile sizes are measured here,
// before the constructor selects it.
TiffRowIterator* TiffRowIterator::Create(TIFF* tiff, const TiffLayout& layout)
{
    Conversion conversion;
    if (layout.rows < 1 || layout.columns < 1 || !_conversionFor(layout, conversion))
        return nullptr;
    bool compressed = layout.compression != COMPRESSION_NONE;
    bool samples = layout.sampleFormat == SAMPLEFORMAT_INT || layout.sampleFormat == SAMPLEFORMAT_IEEEFP;
    Source source;
    if (layout.dataType == 3 && !samples) {
        bool rgb = layout.photometric == PHOTOMETRIC_RGB;
        // RGB tiles are read decoded, as RGB strips are: libtiff's RGBA tile
        // reader premultiplies an unassociated alpha into the colours.
        if (layout.tiled)
            source = rgb ? kTiles : kRgbaTiles;
        else
            source = !rgb ? kRgbaStrips : compressed ? kStrips : kScanlines;
    } else if (layout.tiled) {
        source = kTiles;
    } else if (layout.dataType == 1 && (layout.bitsPerPixel == 2 || layout.bitsPerPixel == 4)) {
        source = kScanlines;
    } else {
        source = compressed ? kStrips : kScanlines;
    }
    // A zero tile edge would divide by zero in the tile count below.
    if (layout.tiled && (layout.tileWidth == 0 || layout.tileLength == 0))
        return nullptr;
    // What the iterator would hold, before anything is allocated.
    uint64_t columns = uint64_t(layout.columns);
    uint32_t stripRows = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &stripRows);
    uint64_t rowsPerStrip = std::max<uint64_t>(1, std::min<uint64_t>(stripRows, uint64_t(layout.rows)));
    uint64_t tilesAcross = layout.tiled ? (columns + layout.tileWidth - 1) / layout.tileWidth : 0;
    uint64_t block = 0;
    if (source == kStrips) {
        block = uint64_t(TIFFStripSize64(tiff));
        // A strip over the limit then needs only a scanline of memory. One-bit images keep whole
        // strips, the source for which the constructor can repair a fax.
        if (block > kMaxStripBytes && layout.dataType != 0)
            source = kScanlines, block = 0;
    } else if (source == kTiles) {
        block = uint64_t(TIFFTileSize64(tiff)) * tilesAcross;
    } else if (source == kRgbaStrips) {
        block = 4 * columns * rowsPerStrip;
    } else if (source == kRgbaTiles) {
        block = 4 * uint64_t(layout.tileWidth) * layout.tileLength * tilesAcross;
    }
    uint64_t rowBytes = (columns * uint64_t(deliveredBits(layout.dataType)) + 7) / 8;
    // RGBA strips of 20000 columns and 8000 rows need 640,000,000 bytes for the block alone, over
    // the limit of 536,870,912, so such a layout gets no iterator.
    uint64_t held = block + 4 * columns + uint64_t(TIFFScanlineSize64(tiff)) + 2 * rowBytes;
    // libtiff reports 0 for a size it cannot work out, such as one that overflows.
    if ((source == kStrips || source == kTiles) && block == 0)
        return nullptr;
    if (held > kMaxIteratorBytes)
        return nullptr;
    return new TiffRowIterator(tiff, layout, source);
}

// Fills _block with the tiles that cross the image at tileRow, side by side in slots of
// _tileBytes. It returns true or raises.
bool TiffRowIterator::_loadTileRow(uint32_t tileRow)
{
    if (_loadedBlock == int64_t(tileRow))
        return true;
    // Cleared first, so that a block left half filled when a tile raises is not taken for a
    // complete one later.
    _loadedBlock = -1;
    uint32_t y = tileRow * _layout.tileLength;
    size_t slot = 0;
    for (uint32_t x = 0; x < uint32_t(_layout.columns); x += _layout.tileWidth, slot += _tileBytes) {
        uint8_t* place = _block.data() + slot;
        if (_source == kRgbaTiles)
            readOrRaise(TIFFReadRGBATileExt(_tiff, x, y, reinterpret_cast<uint32_t*>(place), 1) != 0);
        else
            readOrRaise(TIFFReadEncodedTile(_tiff, TIFFComputeTile(_tiff, x, y, 0, 0), place,
                                            tmsize_t(_tileBytes)) >= 0);
    }
    _loadedBlock = tileRow;
    return true;
}

// Gives the row before conversion, as a pointer into _stored or _block that holds only until the
// next call. A strip or tile row is decoded only when the row lies outside the one held.
const uint8_t* TiffRowIterator::_storedRow(int32_t index)
{
    uint32_t row = uint32_t(index);
    switch (_source) {
    case kScanlines:
        readOrRaise(TIFFReadScanline(_tiff, _stored.data(), row, 0) >= 0);
        return _stored.data();
    case kStrips: {
        uint32_t strip = TIFFComputeStrip(_tiff, row, 0);
        if (_loadedBlock != int64_t(strip)) {
            _loadedBlock = -1;
            readOrRaise(TIFFReadEncodedStrip(_tiff, strip, _block.data(), tmsize_t(_block.size())) >= 0);
            _loadedBlock = strip;
        }
        // Row 70 with 64 rows a strip is row 6 of its strip. A row that would run past the block
        // is answered from _stored, which this source leaves at its initial zeros.
        size_t offset = size_t(row % _rowsPerStrip) * _scanlineBytes;
        return offset + _scanlineBytes <= _block.size() ? _block.data() + offset : _stored.data();
    }
    case kRgbaStrips: {
        // libtiff's RGBA strip reader wants the first row of a strip, so that row number also
        // serves as the key in _loadedBlock.
        uint32_t start = row - row % _rowsPerStrip;
        if (_loadedBlock != int64_t(start)) {
            _loadedBlock = -1;
            readOrRaise(TIFFReadRGBAStripExt(_tiff, start, reinterpret_cast<uint32_t*>(_block.data()), 1) != 0);
            _loadedBlock = start;
        }
        // The strip holds its rows bottom first, a short last strip only the rows it has.
        uint32_t held = std::min<uint32_t>(_rowsPerStrip, uint32_t(_layout.rows) - start);
        // With 100 rows and 64 a strip, row 70 lies in the strip from 64, which has 36 rows; it is
        // found at 36 - 1 - 6 = 29.
        return _block.data() + size_t(held - 1 - (row - start)) * 4 * size_t(_layout.columns);
    }
    case kTiles:
    case kRgbaTiles:
        break;
    }
    _loadTileRow(row / _layout.tileLength);
    uint32_t inTile = row % _layout.tileLength;
    if (_source == kRgbaTiles) {
        size_t slot = 0;
        for (uint32_t x = 0; x < uint32_t(_layout.columns); x += _layout.tileWidth, slot += _tileBytes) {
            // The last tile may reach past the image: with 1000 columns and tiles of 256 it starts
            // at 768 and gives 232 pixels.
            size_t pixels = std::min<size_t>(_layout.tileWidth, size_t(_layout.columns) - x);
            // Unlike a strip, a tile is flipped over its full tileLength even at the lower edge of
            // the image: row 0 of a 256-row tile lies at 255.
            const uint8_t* source =
                _block.data() + slot + size_t(_layout.tileLength - 1 - inTile) * 4 * _layout.tileWidth;
            std::memcpy(_stored.data() + 4 * size_t(x), source, 4 * pixels);
        }
        return _stored.data();
    }
    uint64_t pixelBits = uint64_t(_layout.bitsPerSample) * _layout.samplesPerPixel;
    size_t tileRowBytes = size_t(TIFFTileRowSize(_tiff));
    size_t slot = 0;
    for (uint32_t x = 0; x < uint32_t(_layout.columns); x += _layout.tileWidth, slot += _tileBytes) {
        uint64_t pixels = std::min<uint64_t>(_layout.tileWidth, uint64_t(_layout.columns) - x);
        if (size_t(inTile) * tileRowBytes + (pixels * pixelBits + 7) / 8 > _tileBytes)
            break;
        // The target is counted in bits because small samples need not start on a byte: at 4 bits
        // a pixel, a tile at column 256 starts at bit 1024.
        copyBits(_block.data() + slot + size_t(inTile) * tileRowBytes, 0, _stored.data(), x * pixelBits,
                 pixels * pixelBits);
    }
    return _stored.data();
}

void TiffRowIterator::_convert(const uint8_t* stored, uint8_t* row) const
{
    size_t columns = size_t(_layout.columns), samples = _layout.samplesPerPixel;
    // Palette entries are indexes, not brightness, so inverting them would pick the wrong colours.
    bool invertGray = _layout.minIsWhite && _layout.photometric != PHOTOMETRIC_PALETTE;
    switch (_conversion) {
    case kPacked: {
        size_t bytes = (columns + 7) / 8;
        std::memcpy(row, stored, bytes);
        // Bitonal rows carry 1 for black.
        if (!_layout.minIsWhite)
            for (size_t at = 0; at < bytes; ++at)
                row[at] = uint8_t(~row[at]);
        return;
    }
    case kSpread:
        for (size_t pixel = 0; pixel < columns; ++pixel) {
            uint32_t value = bitsAt(stored, pixel * _layout.bitsPerSample, _layout.bitsPerSample);
            if (_layout.dataType == 2) {
                // Samples of 9 to 15 bits keep their value, 4095 staying 4095. memcpy is used
                // because row is a plain byte pointer with no promised alignment.
                uint16_t wide = uint16_t(value);
                std::memcpy(row + 2 * pixel, &wide, 2);
            } else {
                row[pixel] = invertGray ? uint8_t(~_spread[value]) : _spread[value];
            }
        }
        return;
    case kBytes:
        if (samples == 1 && !invertGray)
            std::memcpy(row, stored, columns);
        else if (samples == 1)
            for (size_t pixel = 0; pixel < columns; ++pixel)
                row[pixel] = uint8_t(~stored[pixel]);
        else
            for (size_t pixel = 0; pixel < columns; ++pixel)
                row[pixel] = invertGray ? uint8_t(~stored[pixel * samples]) : stored[pixel * samples];
        return;
    case kShorts:
    case kLongs: {
        // Numbers are copied as libtiff gives them, without scaling. With several samples a pixel
        // only the first is kept.
        size_t width = _conversion == kShorts ? 2 : 4;
        if (samples == 1)
            std::memcpy(row, stored, width * columns);
        else
            for (size_t pixel = 0; pixel < columns; ++pixel)
                std::memcpy(row + width * pixel, stored + width * pixel * samples, width);
        return;
    }
    case kRgb:
        if (samples == 4) {
            std::memcpy(row, stored, 4 * columns);
            return;
        }
        // Three samples a pixel get alpha 255, fully opaque. With more than four, the sample
        // alphaSample names is used if it lies behind the colours.
        for (size_t pixel = 0; pixel < columns; ++pixel) {
            const uint8_t* from = stored + pixel * samples;
            uint8_t* to = row + 4 * pixel;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            if (samples == 4)
                to[3] = from[3];
            else
                to[3] = _layout.alphaSample >= 3 ? from[_layout.alphaSample] : 255;
        }
        return;
    case kRgba:
        // libtiff packs red into the lowest byte of each 32-bit pixel, so on a little-endian
        // machine the bytes already run red, green, blue, alpha.
        std::memcpy(row, stored, 4 * columns);
        return;
    }
}

void TiffRowIterator::_readRow(int32_t index, uint8_t* row)
{
    _convert(_storedRow(index), row);
}

} // namespace Pixlore
