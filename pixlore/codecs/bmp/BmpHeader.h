#ifndef PIXLORE_CODECS_BMP_BMPHEADER_H
#define PIXLORE_CODECS_BMP_BMPHEADER_H

#include <cstdint>

namespace Pixlore {

class CodecInputFile;

// The file header and the information header of a BMP file, as read from
// its first bytes (numbers little-endian): either the short core header (12
// bytes) or the information header of 40 bytes or more (V4 and V5 headers
// among them).
struct BmpHeader {
    static constexpr int32_t kFileHeaderBytes = 14;
    static constexpr int32_t kCoreHeaderBytes = 12;
    static constexpr int32_t kInfoHeaderBytes = 40;
    // The three masks of a bit-field file lie here whatever the header's
    // size: after a 40-byte header, inside the longer ones.
    static constexpr int32_t kMasksAt = kFileHeaderBytes + kInfoHeaderBytes;
    enum Compression : uint32_t { kUncompressed = 0, kRunLength8 = 1, kRunLength4 = 2, kBitFields = 3 };

    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    bool core = false;
    int32_t width = 0;
    // As stored: negative for rows stored top row first.
    int64_t height = 0;
    int32_t bitCount = 0;
    uint32_t compression = kUncompressed;
    int32_t xResolution = 0; // pixels per metre
    int32_t yResolution = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[3] = {}; // red, green, blue

    // Reads the headers at the start of the file; false when it does not
    // begin "BM" or its headers are cut short.
    bool read(const CodecInputFile& file);
    // Recognised (0), an unsupported variant (1) or damaged (3), for a file
    // of that many bytes.
    int32_t check(int64_t fileSize) const;
    // Whether a file of that many bytes holds rows to read: at least one
    // stored row, or encoded data that could reach across a whole row (a
    // move code passes 255 pixels in four bytes), so that a tiny file never
    // makes a huge row buffer.
    bool hasRows(int64_t fileSize) const;

    bool isInfoHeader() const { return !core && headerSize >= uint32_t(kInfoHeaderBytes); }
    bool isRunLength() const { return compression == kRunLength8 || compression == kRunLength4; }
    bool isTopDown() const { return height < 0; }
    int32_t rows() const { return static_cast<int32_t>(height < 0 ? -height : height); }
    // Bytes of one stored row, padded to four.
    int64_t storedRowBytes() const { return (int64_t(width) * bitCount + 31) / 32 * 4; }
    // Bits of one delivered pixel: 1, 8 or 32.
    int32_t deliveredBits() const { return bitCount == 1 ? 1 : bitCount <= 8 ? 8 : 32; }
    // Bytes of one delivered row, padded to four.
    int64_t deliveredRowBytes() const { return (int64_t(width) * deliveredBits() + 31) / 32 * 4; }
    // Palette entries the frame keeps: 2 for 1 bit, the colours used (at
    // most 2 to the power of the bit count) or all of them for 4 and 8.
    int32_t paletteCount() const;
    int64_t paletteOffset() const { return int64_t(kFileHeaderBytes) + headerSize; }
    // Blue, green, red, and a fourth byte in information headers.
    int32_t paletteEntryBytes() const { return core ? 3 : 4; }
    // Reads the palette as red, green, blue triples; entries the file
    // does not hold are black.
    void readPalette(const CodecInputFile& file, uint8_t* rgb) const;
};

} // namespace Pixlore

#endif
