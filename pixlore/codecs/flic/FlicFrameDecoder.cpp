/*
 * Turns the chunks of an animation's first frame into colour indexes and a palette. decode takes
 * the picture size from the file header, then walks the chunks by their offsets, wraps each body
 * in a ChunkData and passes it to the method for its type. Those methods change only the pixels or
 * palette entries a chunk names, so chunks have to be applied in file order. The delta and run
 * methods write through _fill and _copy, which do the clipping.
 */
#include "pixlore/codecs/flic/FlicFrameDecoder.h"

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Pixlore {

namespace {

const size_t kChunkHeaderBytes = 6;
const size_t kFrameHeaderBytes = 16;

} // namespace

size_t FlicFrameDecoder::ChunkData::copy(uint8_t* destination, size_t count)
{
    // The position may already be past the end, where the unsigned subtraction would wrap, so it
    // is compared first.
    const size_t there = _at < _bytes.size() ? std::min(count, _bytes.size() - _at) : 0;
    if (there > 0)
        std::memcpy(destination, _bytes.data() + _at, there);
    // The position moves by the full count even when fewer bytes were there, which marks a short
    // chunk exhausted. With 10 bytes and the position at 8, a copy of 5 gives 2 bytes and leaves
    // the position at 13.
    _at += count;
    return there;
}

bool FlicFrameDecoder::decode(const CodecInputFile& input)
{
    uint8_t header[kHeaderBytes];
    if (input.readAt(0, header, sizeof header) != int64_t(sizeof header))
        return true; // no picture: 0 x 0
    const int64_t width = littleEndian16(header + 8);
    const int64_t height = littleEndian16(header + 10);
    if (width * height > kMaxPixels)
        return false;
    try {
        // Pixels that no chunk writes keep index 0.
        _pixels.assign(size_t(width * height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    _width = static_cast<int32_t>(width);
    _height = static_cast<int32_t>(height);
    const int64_t fileSize = input.size();
    // The number of chunks still to be read. It starts as the header's frame count and becomes the
    // frame's own chunk count once the frame is found.
    int32_t budget = littleEndian16(header + 6);
    int32_t frame = -1;
    int64_t offset = kHeaderBytes;
    while (budget > 0) {
        --budget;
        uint8_t chunk[kFrameHeaderBytes];
        if (input.readAt(offset, chunk, kChunkHeaderBytes) != int64_t(kChunkHeaderBytes))
            break;
        const uint32_t size = littleEndian32(chunk);
        const uint16_t type = littleEndian16(chunk + 4);
        if (type == kFrame) {
            // Only the first frame is read.
            if (++frame > 0 || input.readAt(offset, chunk, kFrameHeaderBytes) != int64_t(kFrameHeaderBytes))
                break;
            budget = littleEndian16(chunk + 6);
            // Only the frame's header is stepped over, not its whole size, because its chunks lie
            // inside it. A first frame at 128 has its first chunk at 144.
            offset += kFrameHeaderBytes;
            continue;
        }
        // A chunk that cannot hold its own header would never let the next one come.
        if (size < kChunkHeaderBytes)
            break;
        const int64_t dataStart = offset + int64_t(kChunkHeaderBytes);
        // The next chunk starts where this one's size says, padding included.
        offset += size;
        // A damaged size is cut to what the file holds before memory is taken for it. A chunk at
        // 144 that claims 1000 bytes in a file of 500 gets min(994, 350) = 350.
        const int64_t length = std::min<int64_t>(size - kChunkHeaderBytes, std::max<int64_t>(fileSize - dataStart, 0));
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        if (length > 0 && input.readAt(dataStart, bytes.data(), bytes.size()) != length)
            break;
        ChunkData data(std::move(bytes));
        switch (type) {
        case kPalette8:
            _readPalette(data, 0);
            break;
        case kPalette6:
            // These colours have 6 bits per channel; the shift by 2 takes 63 to 252.
            _readPalette(data, 2);
            break;
        case kWordDelta:
            _wordDelta(data);
            break;
        case kByteDelta:
            _byteDelta(data);
            break;
        case kBlack:
            std::fill(_pixels.begin(), _pixels.end(), 0);
            break;
        case kByteRun:
            _byteRun(data);
            break;
        case kLiteral:
            // Uncompressed pixels, row after row; a short chunk leaves the remaining pixels as
            // they were.
            data.copy(_pixels.data(), _pixels.size());
            break;
        default:
            break;
        }
    }
    return true;
}

// Each packet is a number of entries to skip, a count and then the colours. The index runs on
// between packets: skip 10, count 5, then skip 3 puts the second packet at entry 18.
void FlicFrameDecoder::_readPalette(ChunkData& data, int shift)
{
    const int32_t packets = data.word();
    int32_t index = 0;
    for (int32_t packet = 0; packet < packets && !data.exhausted(); ++packet) {
        index += data.byte();
        int32_t count = data.byte();
        if (count == 0)
            count = 256;
        for (; count > 0 && !data.exhausted(); --count, ++index)
            for (int channel = 0; channel < 3; ++channel) {
                const uint8_t value = static_cast<uint8_t>(data.byte() << shift);
                // Colours past entry 255 are still read, so that the next packet starts at the
                // right byte, but not stored.
                if (index < 256)
                    _palette[3 * index + channel] = value;
            }
    }
}

void FlicFrameDecoder::_fill(int64_t row, int64_t column, uint8_t value, int64_t count)
{
    if (row < 0 || row >= _height)
        return;
    // The run is cut at both edges: in a picture 320 wide, 5 pixels at column 318 become the 2 at
    // 318 and 319.
    const int64_t from = std::max<int64_t>(column, 0);
    const int64_t to = std::min<int64_t>(column + count, _width);
    if (from < to)
        std::memset(&_pixels[size_t(row * _width + from)], value, size_t(to - from));
}

void FlicFrameDecoder::_copy(int64_t row, int64_t column, ChunkData& data, int64_t count)
{
    const bool inside = row >= 0 && row < _height;
    for (int64_t at = column; at < column + count; ++at) {
        // The byte is taken even when its pixel lies outside the picture; otherwise the packets
        // after it would be read from the wrong place.
        const uint8_t value = data.byte();
        if (inside && at >= 0 && at < _width)
            _pixels[size_t(row * _width + at)] = value;
    }
}

// Changes the picture in pairs of pixels. Only lines that carry packets count towards the line
// total; rows skipped between them do not.
void FlicFrameDecoder::_wordDelta(ChunkData& data)
{
    const int32_t lines = data.word();
    int64_t row = 0;
    for (int32_t line = 0; line < lines && !data.exhausted(); ++line) {
        int32_t packets = 0;
        // Several control words may come before the packet count of a line, told apart by their
        // top two bits.
        while (!data.exhausted()) {
            const uint16_t word = data.word();
            if ((word & 0xC000) == 0xC000) {
                // The word is a negative 16-bit number of rows to skip: 0xFFFE moves down 2.
                row += 65536 - word;
            } else if ((word & 0xC000) == 0x8000) {
                // Sets the last pixel of the row to the low byte, which pairs alone cannot reach
                // when the width is odd.
                _fill(row, _width - 1, static_cast<uint8_t>(word), 1);
            } else {
                packets = word;
                break;
            }
        }
        int64_t column = 0;
        for (int32_t packet = 0; packet < packets && !data.exhausted(); ++packet) {
            column += data.byte();
            // The signed count is in pairs: 3 copies 6 bytes, while -4 repeats the next two bytes
            // 4 times over 8 pixels.
            const int32_t count = static_cast<int8_t>(data.byte());
            if (count > 0) {
                _copy(row, column, data, 2 * count);
                column += 2 * count;
            } else if (count < 0) {
                const uint8_t first = data.byte();
                const uint8_t second = data.byte();
                for (int32_t pair = 0; pair < -count; ++pair, column += 2) {
                    _fill(row, column, first, 1);
                    _fill(row, column + 1, second, 1);
                }
            }
        }
        ++row;
    }
}

// Changes a run of adjoining rows, from the first word's row on. A size of 0 or more copies that
// many bytes and a negative one repeats a single byte, the reverse of _byteRun.
void FlicFrameDecoder::_byteDelta(ChunkData& data)
{
    int64_t row = data.word();
    const int32_t lines = data.word();
    for (int32_t line = 0; line < lines && !data.exhausted(); ++line, ++row) {
        const int32_t packets = data.byte();
        int64_t column = 0;
        for (int32_t packet = 0; packet < packets && !data.exhausted(); ++packet) {
            column += data.byte();
            const int32_t size = static_cast<int8_t>(data.byte());
            if (size >= 0) {
                _copy(row, column, data, size);
                column += size;
            } else {
                _fill(row, column, data.byte(), -size);
                column += -size;
            }
        }
    }
}

// Codes each row from column 0. Here a positive count repeats one byte and a negative one copies:
// 5 fills five pixels, 0xFB (-5) copies five bytes. A packet that runs past the width is clipped,
// and the next row starts afresh.
void FlicFrameDecoder::_byteRun(ChunkData& data)
{
    for (int64_t row = 0; row < _height && !data.exhausted(); ++row) {
        data.byte(); // the packet count, which the widths make needless
        // Every packet takes at least a byte, so a count of 0 cannot hold the row up.
        for (int64_t column = 0; column < _width && !data.exhausted();) {
            const int32_t count = static_cast<int8_t>(data.byte());
            if (count < 0) {
                _copy(row, column, data, -count);
                column += -count;
            } else {
                _fill(row, column, data.byte(), count);
                column += count;
            }
        }
    }
}

} // namespace Pixlore
