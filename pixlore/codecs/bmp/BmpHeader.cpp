/*
 * Decodes the fixed first bytes of a BMP file into plain fields and judges whether they describe a
 * readable picture. read() only extracts values and accepts odd ones; check() must follow before
 * the sizes derived from them are used. hasRows() is the weaker test that still lets a truncated
 * picture be opened. The palette is read separately, from an offset that depends on the header
 * size.
 */
#include "pixlore/codecs/bmp/BmpHeader.h"

#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace Pixlore {

bool BmpHeader::read(const CodecInputFile& file)
{
    // File header, information header and the masks that may follow it.
    uint8_t bytes[kMasksAt + 12] = {};
    // The read asks for 66 bytes, but a smaller file can still be valid, so each later step
    // compares got with what it needs.
    const int64_t got = file.readAt(0, bytes, sizeof bytes);
    // 18 bytes are the least that hold the header size field, which decides the layout of the
    // rest.
    if (got < kFileHeaderBytes + 4 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    dataOffset = littleEndian32(bytes + 10);
    headerSize = littleEndian32(bytes + 14);
    // Any size below 40 is taken as core here; a size of 16, for example, is then turned down by
    // check().
    core = headerSize < uint32_t(kInfoHeaderBytes);
    if (core) {
        if (got < kFileHeaderBytes + kCoreHeaderBytes)
            return false;
        // Core dimensions are unsigned 16-bit numbers, so such a picture is never top-down, and
        // compression keeps its default of uncompressed.
        width = littleEndian16(bytes + 18);
        height = littleEndian16(bytes + 20);
        bitCount = littleEndian16(bytes + 24);
        return true;
    }
    if (got < kFileHeaderBytes + kInfoHeaderBytes)
        return false;
    width = static_cast<int32_t>(littleEndian32(bytes + 18));
    height = static_cast<int32_t>(littleEndian32(bytes + 22));
    bitCount = littleEndian16(bytes + 28);
    compression = littleEndian32(bytes + 30);
    xResolution = static_cast<int32_t>(littleEndian32(bytes + 38));
    yResolution = static_cast<int32_t>(littleEndian32(bytes + 42));
    colorsUsed = littleEndian32(bytes + 46);
    if (compression == kBitFields) {
        for (int channel = 0; channel < 3; ++channel)
            masks[channel] = littleEndian32(bytes + kMasksAt + 4 * channel);
    } else if (bitCount == 16) {
        // Without bit fields 16-bit pixels are 5-5-5.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    return true;
}

int32_t BmpHeader::check(int64_t fileSize) const
{
    // Only the core header is shorter than the information header.
    if (core && headerSize != uint32_t(kCoreHeaderBytes))
        return ImageFormatCodec::kUnsupportedVariant;
    if (!core) {
        // Each run-length encoding belongs to one bit count, and the row iterator relies on that
        // pairing to tell 4-bit from 8-bit codes.
        switch (compression) {
        case kUncompressed:
            break;
        case kRunLength8:
            if (bitCount != 8)
                return ImageFormatCodec::kUnsupportedVariant;
            break;
        case kRunLength4:
            if (bitCount != 4)
                return ImageFormatCodec::kUnsupportedVariant;
            break;
        case kBitFields:
            if (bitCount != 16)
                return ImageFormatCodec::kUnsupportedVariant;
            break;
        default:
            return ImageFormatCodec::kUnsupportedVariant;
        }
    }
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return ImageFormatCodec::kUnsupportedVariant;
    }
    // The lowest 32-bit height is refused because its negation does not fit the int32_t that
    // rows() returns.
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min())
        return ImageFormatCodec::kDamaged;
    // At 32 delivered bits this allows a width of 536870911, whose row takes 2147483644 bytes. It
    // also keeps the product in the next test well within 64 bits.
    if (deliveredRowBytes() > std::numeric_limits<int32_t>::max())
        return ImageFormatCodec::kUnsupportedVariant;
    // The size of run-length data cannot be told from the header, so only uncompressed rows are
    // measured. A 24-bit row of 10 pixels takes 30 bytes, stored as 32.
    if (!isRunLength() && fileSize < int64_t(dataOffset) + storedRowBytes() * rows())
        return ImageFormatCodec::kDamaged;
    if (!hasRows(fileSize))
        return ImageFormatCodec::kDamaged;
    return ImageFormatCodec::kRecognised;
}

bool BmpHeader::hasRows(int64_t fileSize) const
{
    if (width <= 0 || rows() <= 0)
        return false;
    const int64_t dataBytes = fileSize - int64_t(dataOffset);
    // 255 pixels in four bytes is just under 64 per byte, so 10 bytes of data allow a width of up
    // to 895.
    if (isRunLength())
        return dataBytes > 0 && int64_t(width) <= 64 * dataBytes + 255;
    return dataBytes >= storedRowBytes();
}

int32_t BmpHeader::paletteCount() const
{
    if (bitCount == 1)
        return 2;
    if (bitCount != 4 && bitCount != 8)
        return 0;
    const uint32_t all = 1u << bitCount;
    // A stored count of 0 means the full palette, and a larger one is capped: 20 colours in a
    // 4-bit file give 16.
    return static_cast<int32_t>(!core && colorsUsed != 0 ? std::min(colorsUsed, all) : all);
}

// The caller provides room for 3 * paletteCount() bytes.
void BmpHeader::readPalette(const CodecInputFile& file, uint8_t* rgb) const
{
    const int32_t count = paletteCount();
    const size_t entryBytes = static_cast<size_t>(paletteEntryBytes());
    std::vector<uint8_t> entries(entryBytes * size_t(count), 0);
    const int64_t got = file.readAt(paletteOffset(), entries.data(), entries.size());
    // A failed read may give a negative count, which is treated as nothing read.
    if (got < int64_t(entries.size()))
        std::fill(entries.begin() + std::max<int64_t>(got, 0), entries.end(), 0);
    for (int32_t index = 0; index < count; ++index) {
        const uint8_t* entry = entries.data() + entryBytes * size_t(index);
        rgb[3 * index] = entry[2];
        rgb[3 * index + 1] = entry[1];
        rgb[3 * index + 2] = entry[0];
    }
}

} // namespace Pixlore
