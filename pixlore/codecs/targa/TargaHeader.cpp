/*
 * Reads the fixed header and the optional footer of a Targa file and judges from them whether the
 * picture can be read. read has to come first, since check and the accessors work on the bytes it
 * stores.
 */
#include "pixlore/codecs/targa/TargaHeader.h"

#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"

#include <cstring>

namespace Pixlore {

const char TargaHeader::kSignature[18] = "TRUEVISION-XFILE.";

bool TargaHeader::read(const CodecInputFile& file)
{
    if (file.readAt(0, bytes, kBytes) != kBytes)
        return false;
    const int64_t size = file.size();
    // The file must hold at least 18 + 26 = 44 bytes, so header and footer cannot overlap. The
    // signature follows 8 footer bytes, and its first 16 characters are compared, without the
    // final period and NUL.
    hasFooter = size >= kBytes + kFooterBytes &&
                file.readAt(size - kFooterBytes, footer, kFooterBytes) == kFooterBytes &&
                std::memcmp(footer + 8, kSignature, 16) == 0;
    return true;
}

// With a footer the file counts as Targa, so bad values make it an unsupported variant; without
// one, most of them mean it is no Targa file.
int32_t TargaHeader::check() const
{
    const int32_t bytesPerPixel = depth() / 8;
    const int32_t type = baseType();
    if (!hasFooter) {
        // Without the footer only a plausible header makes a Targa file.
        const bool interleaved = (descriptor() & 0xC0) != 0;
        // Interleaving decides first: with either top descriptor bit set, even a width of 0 gives
        // the unsupported variant.
        if (colorMapType() > 1 || width() == 0 || height() == 0 || bytesPerPixel < 1 || bytesPerPixel > 4 ||
            colorMapEntryBits() % 8 != 0 || interleaved)
            return interleaved ? ImageFormatCodec::kUnsupportedVariant : ImageFormatCodec::kNotRecognised;
        if (((type == 1 || type == 3) && bytesPerPixel != 1) || (type == 2 && bytesPerPixel < 2) || type < 1 ||
            type > 3)
            return ImageFormatCodec::kNotRecognised;
    }
    // Image types 9 to 11 are the run-length forms of 1 to 3, so 10 gives base type 2, while 8
    // stays 8 and is refused.
    if (bytesPerPixel < 1 || bytesPerPixel > 4 || type < 1 || type > 3 || imageType() == 8 || imageType() > 11)
        return ImageFormatCodec::kUnsupportedVariant;
    // Colour-mapped and gray pixels are one byte, true colour at least two,
    // also behind a footer: the rows are read by the depth.
    if ((type != 2 && depth() != 8) || (type == 2 && bytesPerPixel < 2) || width() == 0 || height() == 0)
        return ImageFormatCodec::kUnsupportedVariant;
    // A 15-bit entry takes 2 bytes, but gets this far only behind a footer, as the test above
    // wants whole bytes.
    if (type == 1 && (colorMapLength() < 1 || colorMapLength() > kMaxColorMapEntries ||
                      (colorMapEntryBytes() != 2 && colorMapEntryBytes() != 3 && colorMapEntryBytes() != 4)))
        return ImageFormatCodec::kUnsupportedVariant;
    return ImageFormatCodec::kRecognised;
}

int32_t TargaHeader::colorMapLength() const
{
    return littleEndian16(bytes + 5);
}

int32_t TargaHeader::width() const
{
    return littleEndian16(bytes + 12);
}

int32_t TargaHeader::height() const
{
    return littleEndian16(bytes + 14);
}

int64_t TargaHeader::dataOffset() const
{
    // The map is skipped whatever the image type. An ID of 10 bytes and 256 entries of 24 bits
    // give 18 + 10 + 768 = 796.
    return int64_t(kBytes) + idLength() + int64_t(colorMapLength()) * ((colorMapEntryBits() + 7) >> 3);
}

uint32_t TargaHeader::extensionOffset() const
{
    return hasFooter ? littleEndian32(footer) : 0;
}

} // namespace Pixlore
