/*
 * Loads the header in one piece and decodes its fields on demand, so the accessors are meaningful
 * only after read has returned true. read decides whether the file is PCX, check whether its plane
 * layout can be read.
 */
#include "pixlore/codecs/pcx/PcxHeader.h"

#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"

namespace Pixlore {

bool PcxHeader::read(const CodecInputFile& file)
{
    if (file.readAt(0, bytes, kBytes) != kBytes)
        return false;
    const uint8_t version = bytes[1];
    return bytes[0] == 10 && (version == 0 || version == 2 || version == 3 || version == 5) && bytes[2] == 1;
}

int32_t PcxHeader::check() const
{
    const int32_t bits = bitsPerPlane();
    const int32_t count = planes();
    // The pair is tested, not the product: 24 bits pass as three planes of 8 but not as one plane
    // of 24.
    const bool readable = (count == 1 && (bits == 1 || bits == 4 || bits == 8)) || (count == 4 && bits == 1) ||
                          (count == 3 && bits == 8);
    return readable ? ImageFormatCodec::kRecognised : ImageFormatCodec::kUnsupportedVariant;
}

int32_t PcxHeader::width() const
{
    // The window includes both ends: 0 to 639 is 640 pixels. The sum is signed, so 10 to 5 gives
    // -4 and is returned as 0.
    const int32_t extent = int32_t(littleEndian16(bytes + 8)) - littleEndian16(bytes + 4) + 1;
    return extent > 0 ? extent : 0;
}

int32_t PcxHeader::height() const
{
    const int32_t extent = int32_t(littleEndian16(bytes + 10)) - littleEndian16(bytes + 6) + 1;
    return extent > 0 ? extent : 0;
}

uint16_t PcxHeader::horizontalDpi() const
{
    return littleEndian16(bytes + 12);
}

uint16_t PcxHeader::verticalDpi() const
{
    return littleEndian16(bytes + 14);
}

int32_t PcxHeader::bytesPerLine() const
{
    return littleEndian16(bytes + 66);
}

bool PcxHeader::saysGray() const
{
    return littleEndian16(bytes + 68) == 2;
}

int32_t PcxHeader::pixelBytesPerLine() const
{
    // Rounds up to whole bytes: 10 pixels of 1 bit take 17 / 8 = 2 bytes.
    return (width() * bitsPerPlane() + 7) / 8;
}

} // namespace Pixlore
