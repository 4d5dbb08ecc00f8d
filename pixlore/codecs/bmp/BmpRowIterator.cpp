/*
 * Reads uncompressed rows by position, so any row can be fetched without those before it. The
 * constructor turns the stored row order into a start and a step; _readRow() loads just the bytes
 * that the requested columns touch and passes them to _convert(), which is compiled once per bit
 * count. Deeper pixels come out as red, green, blue and a fourth byte of 255, while 1, 4 and 8-bit
 * pixels keep one value each. 16-bit pixels depend on tables that setBitFields() must have filled.
 */
#include "pixlore/codecs/bmp/BmpRowIterator.h"

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

BmpRowIteratorUC::BmpRowIteratorUC(std::shared_ptr<CodecInputFile> file, const BmpHeader& header)
    : RegionRowIterator(header.rows(), header.width, header.deliveredBits()), _file(std::move(file)),
      _rows(header.rows()), _bitCount(header.bitCount), _storedRowBytes(header.storedRowBytes()),
      _stored(static_cast<size_t>(header.storedRowBytes()))
{
    if (header.isTopDown()) {
        _firstRowAt = header.dataOffset;
        _rowStep = _storedRowBytes;
    } else {
        // Bottom-up files hold the top row last. With 3 rows of 32 bytes, row 0 lies 64 bytes into
        // the data and row 2 at its start.
        _firstRowAt = int64_t(header.dataOffset) + (int64_t(header.rows()) - 1) * _storedRowBytes;
        _rowStep = -_storedRowBytes;
    }
}

void BmpRowIteratorUC::_readRow(int32_t index, uint8_t* row)
{
    int32_t firstRow, first, lastRow, last;
    getFirst(firstRow, first);
    getLast(lastRow, last);
    // Columns 10 to 20 of a 1-bit row need bytes 1 to 2, and columns 2 to 3 of a 24-bit row need
    // bytes 6 to 11.
    const int64_t firstByte = int64_t(first) * _bitCount / 8;
    const int64_t lastByte = ((int64_t(last) + 1) * _bitCount - 1) / 8;
    const size_t count = static_cast<size_t>(std::min(lastByte, _storedRowBytes - 1) - firstByte + 1);
    // The bytes go to their own place in the row buffer, so _convert() can index it by column
    // whatever the region.
    uint8_t* into = _stored.data() + firstByte;
    const int64_t got = _file->readAt(_firstRowAt + index * _rowStep + firstByte, into, count);
    if (got < int64_t(count)) {
        // A short read does not stop the picture: the damage is noted and the missing bytes are
        // cleared, as the buffer may still hold an earlier row.
        _noteDamage(index, _rows, kDataEndsEarlyText);
        std::memset(into + std::max<int64_t>(got, 0), 0, count - static_cast<size_t>(std::max<int64_t>(got, 0)));
    }
    _convert(_stored.data(), row, first, last);
}

namespace {

// An n-bit channel value widened or narrowed to eight bits by shifting, so
// that five-bit 31 becomes 248 and six-bit 63 becomes 252.
uint32_t toEightBits(uint32_t value, int bits)
{
    if (bits <= 0)
        return 0;
    return bits <= 8 ? value << (8 - bits) : value >> (bits - 8);
}

uint32_t channelsOf(uint32_t value, const uint32_t masks[3])
{
    uint32_t pixel = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const uint32_t mask = masks[channel];
        // A channel without a mask stays 0; __builtin_ctz is undefined for zero.
        if (mask == 0)
            continue;
        const int shift = __builtin_ctz(mask);
        // For the mask 0x7C00 the shift is 10, the field 31 and the width 5 bits, so a full
        // channel becomes 248.
        const uint32_t field = mask >> shift;
        const int bits = 32 - __builtin_clz(field);
        pixel |= (toEightBits((value >> shift) & field, bits) & 0xFF) << (8 * channel);
    }
    return pixel;
}

inline void putRgba(uint8_t* pixel, uint8_t red, uint8_t green, uint8_t blue)
{
    pixel[0] = red;
    pixel[1] = green;
    pixel[2] = blue;
    pixel[3] = 255;
}

} // namespace

void BmpPixelTables::setBitFields(const uint32_t masks[3])
{
    // Shifting and masking move each bit on its own, so a pixel's channels
    // are those of its low byte ORed with those of its high byte.
    for (uint32_t byte = 0; byte < 256; ++byte) {
        // Two tables of 256 entries thus replace one of 65536. With the green mask 0x03E0, the
        // pixel 0x03E0 gets 56 from its low byte and 192 from its high byte, together 248.
        lowByte[byte] = channelsOf(byte, masks);
        highByte[byte] = channelsOf(byte << 8, masks);
    }
}

template <int kBitCount>
void BmpRowIterator<kBitCount>::_convert(const uint8_t* stored, uint8_t* row, int32_t first, int32_t last) const
{
    if constexpr (kBitCount == 1) {
        // Whole bytes are converted, so up to seven pixels on either side of the region are
        // written as well.
        for (int32_t at = first / 8; at <= last / 8; ++at)
            row[at] = _tables.invert ? static_cast<uint8_t>(~stored[at]) : stored[at];
    } else if constexpr (kBitCount == 4) {
        for (int32_t column = first; column <= last; ++column) {
            const uint8_t byte = stored[column / 2];
            // Even columns are in the high nibble.
            row[column] = _tables.nibbles[column & 1 ? byte & 15 : byte >> 4];
        }
    } else if constexpr (kBitCount == 8) {
        std::memcpy(row + first, stored + first, static_cast<size_t>(last - first + 1));
    } else if constexpr (kBitCount == 16) {
        for (int32_t column = first; column <= last; ++column) {
            const uint8_t* from = stored + 2 * size_t(column);
            const uint32_t pixel = _tables.lowByte[from[0]] | _tables.highByte[from[1]];
            putRgba(row + 4 * size_t(column), static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8),
                    static_cast<uint8_t>(pixel >> 16));
        }
    } else {
        constexpr size_t kStep = kBitCount / 8;
        for (int32_t column = first; column <= last; ++column) {
            const uint8_t* from = stored + kStep * size_t(column);
            // Pixels are stored blue first; the fourth byte of a 32-bit pixel is ignored.
            putRgba(row + 4 * size_t(column), from[2], from[1], from[0]);
        }
    }
}

// _convert() is defined in this source file, so every bit count that BmpHeader::check() accepts is
// instantiated here.
template class BmpRowIterator<1>;
template class BmpRowIterator<4>;
template class BmpRowIterator<8>;
template class BmpRowIterator<16>;
template class BmpRowIterator<24>;
template class BmpRowIterator<32>;

} // namespace Pixlore
