#include "pixlore/codecs/pict/PictPixelData.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

PictRect PictRect::intersection(const PictRect& other) const
{
    PictRect result;
    result.top = std::max(top, other.top);
    result.left = std::max(left, other.left);
    result.bottom = std::min(bottom, other.bottom);
    result.right = std::min(right, other.right);
    return result;
}

void PictReader::seek(uint64_t offset)
{
    if (offset > _size) {
        _at = _size;
        _ended = true;
    } else {
        _at = size_t(offset);
    }
}

PictRect PictReader::rect()
{
    PictRect rect;
    rect.top = static_cast<int16_t>(word());
    rect.left = static_cast<int16_t>(word());
    rect.bottom = static_cast<int16_t>(word());
    rect.right = static_cast<int16_t>(word());
    return rect;
}

PictColor PictReader::color()
{
    PictColor color;
    color.red = word();
    color.green = word();
    color.blue = word();
    return color;
}

const uint8_t* PictReader::bytes(size_t count)
{
    if (count > _size - _at) {
        _at = _size;
        _ended = true;
        return nullptr;
    }
    const uint8_t* at = _data + _at;
    _at += count;
    return at;
}

void readColorTable(PictReader& in, PictColorTable& table)
{
    in.skip(4); // seed
    const uint16_t flags = in.word();
    const int32_t entries = in.word() + 1;
    table.count = std::min(entries, 256);
    for (int32_t position = 0; position < entries && !in.ended(); ++position) {
        const uint16_t value = in.word();
        const PictColor color = in.color();
        const int32_t index = flags & 0x8000 ? position : value;
        if (index < 256)
            table.entries[index] = color;
    }
}

namespace {

// memcpy that an empty row (a null buffer) may call.
void copyBytes(uint8_t* to, const uint8_t* from, size_t count)
{
    if (count > 0)
        std::memcpy(to, from, count);
}

// PackBits runs of units of unitBytes into out, as far as out reaches; the
// runs beyond its end are read and dropped.
void unpackBits(const uint8_t* packed, size_t count, size_t unitBytes, uint8_t* out, size_t outBytes)
{
    size_t at = 0, written = 0;
    while (at < count) {
        const uint8_t flag = packed[at++];
        if (flag >= 128) {
            const size_t repeats = 257 - flag;
            if (count - at < unitBytes)
                break;
            for (size_t n = 0; n < repeats && written < outBytes; ++n)
                for (size_t b = 0; b < unitBytes && written < outBytes; ++b)
                    out[written++] = packed[at + b];
            at += unitBytes;
        } else {
            const size_t copied = std::min((flag + size_t(1)) * unitBytes, count - at);
            const size_t kept = std::min(copied, outBytes - written);
            copyBytes(out + written, packed + at, kept);
            written += kept;
            at += copied;
        }
    }
}

// Pixels smaller than a byte, most significant first, a byte each.
void expand(const uint8_t* source, size_t sourceBytes, int32_t pixelSize, int32_t width, uint8_t* out)
{
    const int32_t perByte = 8 / pixelSize;
    const uint8_t mask = static_cast<uint8_t>((1 << pixelSize) - 1);
    for (int32_t x = 0; x < width; ++x) {
        const size_t at = size_t(x / perByte);
        if (at >= sourceBytes)
            break;
        const int32_t shift = 8 - pixelSize * (x % perByte + 1);
        out[x] = static_cast<uint8_t>((source[at] >> shift) & mask);
    }
}

} // namespace

bool unpackPixels(PictReader& in, int32_t pixelSize, int32_t rowBytes, int32_t width, int32_t rows, bool stored,
                  int64_t budget, PictPixels& pixels)
{
    if (pixelSize != 1 && pixelSize != 2 && pixelSize != 4 && pixelSize != 8 && pixelSize != 16 && pixelSize != 32)
        return false;
    const int32_t pixelBytes = pixelSize == 16 ? 2 : pixelSize == 32 ? 4 : 1;
    const int32_t stride = std::max(width, 0) * pixelBytes;
    pixels.stride = stride;
    pixels.rows = 0;
    pixels.data.clear();
    // What one stored row decodes to before smaller pixels are expanded.
    const size_t decoded = pixelSize <= 8 ? size_t(rowBytes) : size_t(stride);
    std::vector<uint8_t> work(decoded);
    const bool packed = !stored && rowBytes >= 8;
    for (int32_t row = 0; row < rows; ++row) {
        if (int64_t(pixels.data.size()) + stride > budget)
            return false;
        std::fill(work.begin(), work.end(), 0);
        if (packed) {
            // Counts of rows longer than 250 bytes take two bytes.
            const size_t count = rowBytes > 250 ? in.word() : in.byte();
            const uint8_t* bytes = in.bytes(count);
            if (in.ended())
                return true;
            unpackBits(bytes, count, pixelSize == 16 ? 2 : 1, work.data(), work.size());
        } else {
            const uint8_t* bytes = in.bytes(size_t(rowBytes));
            if (!bytes)
                return true;
            copyBytes(work.data(), bytes, std::min(size_t(rowBytes), work.size()));
        }
        const size_t at = pixels.data.size();
        pixels.data.resize(at + size_t(stride), 0);
        if (pixelSize < 8)
            expand(work.data(), work.size(), pixelSize, width, pixels.data.data() + at);
        else
            copyBytes(pixels.data.data() + at, work.data(), std::min(work.size(), size_t(stride)));
        ++pixels.rows;
    }
    return true;
}

} // namespace Pixlore
