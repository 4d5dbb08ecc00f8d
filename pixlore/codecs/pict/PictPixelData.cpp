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

// PackBits runs of units of unitBytes into out; the packed bytes must
// unpack to exactly outBytes.
void unpackBits(const uint8_t* packed, size_t count, size_t unitBytes, uint8_t* out, size_t outBytes)
{
    size_t at = 0, written = 0;
    while (at < count && written < outBytes) {
        const uint8_t flag = packed[at++];
        if (flag >= 128) {
            const size_t repeats = 257 - flag;
            for (size_t n = 0; n < repeats && written < outBytes; ++n)
                for (size_t b = 0; b < unitBytes && written < outBytes; ++b)
                    out[written++] = packed[at + b];
            at += unitBytes;
        } else {
            const size_t copied = std::min((flag + size_t(1)) * unitBytes, outBytes - written);
            copyBytes(out + written, packed + at, copied);
            written += copied;
            at += copied;
        }
    }
}

enum class RowFit { kExact, kCutShort, kWrong };

// How count bytes of PackBits runs, of which the file holds available, unpack
// against a row of expected bytes: to exactly its length, as far as the file
// goes without passing it, or otherwise.
RowFit fitPackedRow(const uint8_t* packed, size_t count, size_t available, size_t unitBytes, size_t expected)
{
    const size_t held = std::min(count, available);
    size_t at = 0, written = 0;
    while (at < held) {
        const uint8_t flag = packed[at++];
        const size_t units = flag >= 128 ? 257 - size_t(flag) : flag + size_t(1);
        written += units * unitBytes;
        at += flag >= 128 ? unitBytes : units * unitBytes;
        if (written > expected)
            return RowFit::kWrong;
    }
    if (count > available)
        return RowFit::kCutShort;
    return at == count && written == expected ? RowFit::kExact : RowFit::kWrong;
}

enum class RowRead { kRead, kEnded, kDamaged };

// One packed row: its byte count, then its runs. Writers disagree on when the
// count takes two bytes (row bytes past 250, the unpacked row past 200, or
// every row of direct pixels), so the width is the one under which the row
// unpacks to exactly its length, wordFirst saying which to try first. A row
// the file ends in stops the rows; one that fits neither way is damaged.
RowRead readPackedRow(PictReader& in, bool wordFirst, size_t unitBytes, uint8_t* out, size_t expected)
{
    size_t available = 0;
    const uint8_t* at = in.rest(available);
    bool cutShort = false;
    for (const size_t width : {wordFirst ? size_t(2) : size_t(1), wordFirst ? size_t(1) : size_t(2)}) {
        if (available < width) {
            cutShort = true;
            continue;
        }
        const size_t count = width == 2 ? size_t(at[0]) << 8 | at[1] : at[0];
        const RowFit fit = fitPackedRow(at + width, count, available - width, unitBytes, expected);
        if (fit == RowFit::kExact) {
            unpackBits(at + width, count, unitBytes, out, expected);
            in.skip(width + count);
            return RowRead::kRead;
        }
        cutShort = cutShort || fit == RowFit::kCutShort;
    }
    if (!cutShort)
        return RowRead::kDamaged;
    in.skip(available + 1); // the picture ends within this row
    return RowRead::kEnded;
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

PictUnpack unpackPixels(PictReader& in, int32_t pixelSize, int32_t components, int32_t rowBytes, int32_t width,
                        int32_t rows, bool stored, int64_t budget, PictPixels& pixels)
{
    if (pixelSize != 1 && pixelSize != 2 && pixelSize != 4 && pixelSize != 8 && pixelSize != 16 && pixelSize != 32)
        return PictUnpack::kRefused;
    const int32_t pixelBytes = pixelSize == 16 ? 2 : pixelSize == 32 ? 4 : 1;
    const int32_t stride = std::max(width, 0) * pixelBytes;
    pixels.stride = stride;
    pixels.rows = 0;
    pixels.data.clear();
    // What one stored row decodes to before smaller pixels are expanded.
    const size_t decoded = pixelSize <= 8 ? size_t(rowBytes) : size_t(stride);
    // What one packed row unpacks to.
    const size_t unpacked =
        pixelSize == 32 ? size_t(std::max(width, 0)) * size_t(std::min(std::max(components, 0), 4)) : decoded;
    std::vector<uint8_t> work(decoded);
    const bool packed = !stored && rowBytes >= 8;
    for (int32_t row = 0; row < rows; ++row) {
        if (int64_t(pixels.data.size()) + stride > budget)
            return PictUnpack::kRefused;
        std::fill(work.begin(), work.end(), 0);
        if (packed) {
            // Rows of more than 250 bytes try a two-byte count first, as the format has it.
            const RowRead read = readPackedRow(in, rowBytes > 250, pixelSize == 16 ? 2 : 1, work.data(), unpacked);
            if (read == RowRead::kDamaged)
                return PictUnpack::kDamaged;
            if (read == RowRead::kEnded)
                return PictUnpack::kUnpacked;
        } else {
            const uint8_t* bytes = in.bytes(size_t(rowBytes));
            if (!bytes)
                return PictUnpack::kUnpacked;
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
    return PictUnpack::kUnpacked;
}

} // namespace Pixlore
