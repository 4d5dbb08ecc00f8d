#ifndef PIXLORE_CODECS_TARGA_TARGAHEADER_H
#define PIXLORE_CODECS_TARGA_TARGAHEADER_H

#include <cstdint>

namespace Pixlore {

class CodecInputFile;

// The 18-byte header of a Targa file and the 26-byte footer of version 2
// files (numbers little-endian).
struct TargaHeader {
    static constexpr int32_t kBytes = 18;
    static constexpr int32_t kFooterBytes = 26;
    static constexpr int32_t kExtensionBytes = 495;
    static constexpr int32_t kMaxColorMapEntries = 256;
    static const char kSignature[18]; // "TRUEVISION-XFILE." and a NUL

    uint8_t bytes[kBytes] = {};
    uint8_t footer[kFooterBytes] = {};
    bool hasFooter = false;

    // Reads the header and the footer; false when the header is cut short.
    bool read(const CodecInputFile& file);
    // Recognised (0), an unsupported variant (1) or not a Targa file (2).
    int32_t check() const;

    int32_t idLength() const { return bytes[0]; }
    int32_t colorMapType() const { return bytes[1]; }
    int32_t imageType() const { return bytes[2]; }
    // The image type without the run-length bit: 1 colour-mapped, 2 true colour, 3 gray.
    int32_t baseType() const { return bytes[2] > 8 ? bytes[2] - 8 : bytes[2]; }
    bool isRunLength() const { return bytes[2] > 8; }
    int32_t colorMapLength() const;
    int32_t colorMapEntryBits() const { return bytes[7]; }
    int32_t colorMapEntryBytes() const { return (bytes[7] + 7) / 8; }
    int32_t width() const;
    int32_t height() const;
    // 15 counts as 16.
    int32_t depth() const { return bytes[16] == 15 ? 16 : bytes[16]; }
    int32_t descriptor() const { return bytes[17]; }
    int64_t dataOffset() const;
    uint32_t extensionOffset() const;
};

} // namespace Pixlore

#endif
