#ifndef PIXLORE_CODECS_PICT_PICTPIXELDATA_H
#define PIXLORE_CODECS_PICT_PICTPIXELDATA_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pixlore {

// A rectangle as pictures store it: top, left, bottom, right.
struct PictRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    // The larger top and left, the smaller bottom and right.
    PictRect intersection(const PictRect& other) const;
};

struct PictColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

// A colour table of at most 256 entries; entries the picture does not set
// are black.
struct PictColorTable {
    PictColor entries[256];
    int32_t count = 0;
};

// Big-endian reads of a mapped file that never pass its end: a read beyond
// it answers 0 and marks the reader ended, and so does a move beyond it.
class PictReader {
public:
    PictReader(const uint8_t* data, size_t size, size_t offset)
        : _data(data), _size(size), _at(std::min(offset, size)), _ended(offset > size)
    {
    }

    bool ended() const { return _ended; }
    size_t offset() const { return _at; }
    void seek(uint64_t offset);
    void skip(uint64_t count) { seek(uint64_t(_at) + count); }
    uint8_t byte() { return _at < _size ? _data[_at++] : _end(); }
    uint16_t word()
    {
        const uint8_t high = byte();
        return static_cast<uint16_t>((high << 8) | byte());
    }
    uint32_t longWord()
    {
        const uint32_t high = word();
        return (high << 16) | word();
    }
    PictRect rect();
    PictColor color();
    // The next count bytes, moved past; null (and ended) when fewer are left.
    const uint8_t* bytes(size_t count);
    // The bytes from the offset to the end of the file, without moving.
    const uint8_t* rest(size_t& available) const
    {
        available = _size - _at;
        return _data + _at;
    }

private:
    uint8_t _end()
    {
        _ended = true;
        return 0;
    }

    const uint8_t* _data;
    size_t _size;
    size_t _at;
    bool _ended;
};

// Reads a colour table: each entry lands at its position or at the index its
// value gives; values past 255 are dropped.
void readColorTable(PictReader& in, PictColorTable& table);

// Unpacked pixel rows, stride bytes apart: a byte per pixel for pixel sizes
// up to 8, two for 16, four (component planes of a quarter row) for 32.
// Rows come only as far as the file holds them.
struct PictPixels {
    std::vector<uint8_t> data;
    int32_t stride = 0;
    int32_t rows = 0;
};

enum class PictUnpack {
    kUnpacked, // every row, or the rows before the file ends
    kRefused,  // a pixel size this codec does not read, or more than the budget
    kDamaged,  // a packed row that does not unpack to its length
};

// Unpacks rows of pixel data of a pixel size (1, 2, 4, 8, 16 or 32) stored
// rowBytes apart, packed unless stored says otherwise or rowBytes is below 8.
// Packed rows of 32-bit pixels hold that many component planes of width bytes each.
PictUnpack unpackPixels(PictReader& in, int32_t pixelSize, int32_t components, int32_t rowBytes, int32_t width,
                        int32_t rows, bool stored, int64_t budget, PictPixels& pixels);

} // namespace Pixlore

#endif
