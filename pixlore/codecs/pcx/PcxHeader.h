#ifndef PIXLORE_CODECS_PCX_PCXHEADER_H
#define PIXLORE_CODECS_PCX_PCXHEADER_H

#include <cstdint>

namespace Pixlore {

class CodecInputFile;

// The 128-byte header of a PCX file (numbers little-endian) and the
// layouts of its plane lines that are read: one plane of 1, 4 or 8 bits,
// four planes of 1 bit, three planes of 8 bits.
struct PcxHeader {
    static constexpr int32_t kBytes = 128;
    static constexpr int32_t kHeaderEntries = 16;
    // The end palette: a marker byte, then 256 red, green, blue entries.
    static constexpr int32_t kEndPaletteBytes = 768;

    uint8_t bytes[kBytes] = {};

    // Reads the header; false when it is cut short or is not a PCX header
    // (manufacturer 10, version 0, 2, 3 or 5, encoding 1).
    bool read(const CodecInputFile& file);
    // Recognised (0) or an unsupported variant (1).
    int32_t check() const;

    uint8_t version() const { return bytes[1]; }
    int32_t bitsPerPlane() const { return bytes[3]; }
    int32_t planes() const { return bytes[65]; }
    int32_t pixelBits() const { return bitsPerPlane() * planes(); }
    // From the window; 0 when its end lies before its start.
    int32_t width() const;
    int32_t height() const;
    uint16_t horizontalDpi() const;
    uint16_t verticalDpi() const;
    int32_t bytesPerLine() const;
    bool saysGray() const;
    // Bytes of one plane line that hold pixels.
    int32_t pixelBytesPerLine() const;
    // The 16 entries of the header's colour map.
    const uint8_t* headerColorMap() const { return bytes + 16; }
};

} // namespace Pixlore

#endif
