/*
 * Presents PNG to the codec framework: which features and properties it supports, whether a file
 * is a PNG it can read, and whether an image can be written. Reading and writing themselves go to
 * the file classes given to the base template. Identification moves from cheap to costly, first
 * checking the raw leading bytes and then letting libpng read the chunks before the image data.
 */
#include "pixlore/codecs/png/PngFormatCodec.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/correlation/FileMakingCodecDefinitions.h"
#include "pixlore/codecs/png/PngLibrary.h"
#include "pixlore/codecs/png/PngPropertySupport.h"
#include "pixlore/codecs/png/PngReadFile.h"
#include "pixlore/codecs/png/PngReader.h"
#include "pixlore/codecs/png/PngWriteFile.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/models/DataModel.h"

#include <cstring>

namespace Pixlore {

// The header only declares PngReadFile and PngWriteFile. Instantiating the templates here compiles
// their members where both classes are complete.
template class FileOpeningCodec<FormatCodecBase, PngReadFile>;
template class FileMakingCodec<FormatCodecBase, PngReadFile, PngWriteFile>;
template class StreamingFileCodec<FormatCodecBase, PngReadFile, PngWriteFile>;

const char* const PngFormatCodec::kVersionText = ",4,0,1,1,0068,0002,PngFormatCodec,KESTRELBUILD";

// A const object at namespace scope is local to its source file by default; the extern declaration
// in the header makes this one visible to others.
const PngFormatCodecApiVersion pngFormatCodecApiVersion;

namespace {

// Signature, then the IHDR chunk: length, type, width, height, bit depth,
// colour type, compression, filter and interlace methods.
const size_t kSignatureBytes = 8;
// 29 bytes: 8 of signature, 8 of chunk length and type, and 13 of header data, without the
// checksum.
const size_t kHeaderBytes = kSignatureBytes + 8 + 13;
// Ten bytes of header data come first, 4 each for width and height and 1 each for bit depth and
// colour type, which puts this at 26 and the filter method at 27.
const size_t kCompressionMethodAt = kSignatureBytes + 8 + 10;
const size_t kFilterMethodAt = kSignatureBytes + 8 + 11;

const int32_t kExtensions[] = {PngTextIds::kExtension};
// The library text is libpng's banner.
const FormatCodecTexts kTexts = {PngTextIds::kFormatName, PngTextIds::kFormatDescription, FormatCodecTexts::kNoText,
                                kExtensions, 1, PngTextIds::kExtension};

} // namespace

PngFormatCodec::PngFormatCodec() : StreamingFileCodec(kVersionText, kTexts) {}

bool PngFormatCodec::supportsFeature(int32_t feature) const
{
    return feature == 0 || feature == kStreamingFeature;
}

bool PngFormatCodec::supportsProperty(int32_t propertyId, const StringBuffer* name) const
{
    switch (propertyId) {
    case FormatCodecPropertyInterface::kDensity:
    case FormatCodecPropertyInterface::kTransparency:
    case FormatCodecPropertyInterface::kCorrelation:
    case FormatCodecPropertyInterface::kColor:
        return true;
    // Only this id needs the name, which is compared with each of the codec's own property names;
    // without one there is nothing to match.
    case FormatCodecPropertyInterface::kCodecSpecific:
        if (!name)
            return false;
        for (int32_t index = 0; index < kPngCustomPropertyCount; ++index) {
            if (pngNameMatches(pngCustomPropertyNameId(index), *name))
                return true;
        }
        return false;
    default:
        return false;
    }
}

void PngFormatCodec::getLibraryVersion(StringBuffer& text) const
{
    text = AsciiStringBuffer(png_get_copyright(nullptr));
}

int32_t PngFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    std::shared_ptr<CodecInputFile> input = std::make_shared<CodecInputFile>();
    if (file.type() != FileSpecifier::kFileSystemPath || file.path().isEmpty() || !input->open(file))
        return kNotRecognised;
    uint8_t start[kHeaderBytes] = {};
    const int64_t got = input->readAt(0, start, sizeof start);
    // The length test comes first so that a short file is not judged by the zeros that fill the
    // rest of the buffer.
    if (got < int64_t(kSignatureBytes) || png_sig_cmp(start, 0, kSignatureBytes) != 0)
        return kNotRecognised;
    // libpng refuses other methods outright: they are told apart before it reads.
    if (got == int64_t(kHeaderBytes) && std::memcmp(start + 12, "IHDR", 4) == 0 &&
        (start[kCompressionMethodAt] != 0 || start[kFilterMethodAt] != 0))
        return kUnsupportedVariant;
    // A file with a good signature but fewer than 29 bytes also gets here, and libpng decides
    // whether it is damaged.
    PngReader reader(input);
    if (!reader.png())
        return kNotRecognised;
    return reader.tryReadInfo() ? kRecognised : kDamaged;
}

bool PngFormatCodec::canWrite(const DataModel& model, Size size) const
{
    return size.width > 0 && size.height > 0 && model.colorModelKind() != 0;
}

bool PngFormatCodec::isCustomPropertyIndex(int32_t index) const
{
    return index >= 0 && index < kPngCustomPropertyCount;
}

bool PngFormatCodec::getCustomPropertyName(int32_t index, StringBuffer& text) const
{
    // An index out of range leaves text untouched.
    if (!isCustomPropertyIndex(index))
        return false;
    loadCodecString(pngCustomPropertyNameId(index), text);
    return true;
}

} // namespace Pixlore
