/*
 * Decodes the trailer at the end of a file with its directory of blocks, and separately a header
 * block at a given offset. The trailer's entries hold the offsets at which other blocks lie.
 * Reading a trailer fails on a wrong signature or kind, whereas reading a header block has no
 * failure answer and fills its fields regardless.
 */
#include "pixlore/codecs/rastertrailer/RasterTrailer.h"

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

namespace {

const uint8_t kSignature[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A};

int16_t signed16(const uint8_t* bytes)
{
    return static_cast<int16_t>(littleEndian16(bytes));
}

double littleEndianDouble(const uint8_t* bytes)
{
    const uint64_t bits = uint64_t(littleEndian32(bytes)) | (uint64_t(littleEndian32(bytes + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

bool RasterTrailer::read(const CodecInputFile& file, int16_t kind)
{
    entries.clear();
    const int64_t size = file.size();
    uint8_t bytes[kBytes];
    // A file of exactly 344 bytes is refused too, as nothing would lie before the trailer.
    if (size <= kBytes || file.readAt(size - kBytes, bytes, kBytes) != kBytes)
        return false;
    // The kind at byte 26 lies within the first entry's 16 bytes, in a part that the entry
    // decoding leaves out.
    if (std::memcmp(bytes, kSignature, sizeof kSignature) != 0 || signed16(bytes + 26) != kind)
        return false;
    // The directory never reaches beyond the trailer.
    const int32_t count = std::max<int32_t>(0, std::min<int32_t>(signed16(bytes + 22), kMaxEntries));
    // A negative count was raised to 0, which gives an empty directory and still answers true.
    for (int32_t index = 0; index < count; ++index) {
        // 24 bytes and 20 entries of 16 make up the 344, so the last entry starts at byte 328.
        const uint8_t* entry = bytes + 24 + 16 * index;
        entries.push_back(Entry{signed16(entry), signed16(entry + 6), static_cast<int32_t>(littleEndian32(entry + 8)),
                                static_cast<int32_t>(littleEndian32(entry + 12))});
    }
    return true;
}

void RasterHeaderBlock::read(const CodecInputFile& file, int64_t offset)
{
    // Zeroed first, so that a negative offset leaves the fields 0 instead of stray stack contents.
    uint8_t bytes[kBytes] = {};
    if (offset >= 0)
        file.readAt(offset, bytes, kBytes);
    rows = littleEndian16(bytes + 4);
    columns = littleEndian16(bytes + 6);
    placement.originX = littleEndianDouble(bytes + 8);
    placement.originY = littleEndianDouble(bytes + 16);
    placement.scale = littleEndianDouble(bytes + 24);
    placement.resolution = littleEndianDouble(bytes + 32);
    placement.degrees = littleEndianDouble(bytes + 40);
    placement.quarterTurns = signed16(bytes + 52);
    foreground = signed16(bytes + 56);
}

} // namespace Pixlore
