#include "pixlore/codecs/pict/PictFormatCodec.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/correlation/FileMakingCodecDefinitions.h"
#include "pixlore/codecs/pict/PictInterpreter.h"
#include "pixlore/codecs/pict/PictReadFile.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

namespace Pixlore {

template class FileOpeningCodec<NativeFormatCodec, PictReadFile>;

namespace {

namespace PictTextIds {
const int32_t kFormatName = 10100;
const int32_t kFormatDescription = 10101;
const int32_t kLibraryVersion = 10102;
const int32_t kExtension = 10103;
const int32_t kSecondExtension = 10104;
} // namespace PictTextIds

const size_t kHeaderBytes = 512;

// The picture frame must not be empty and the version opcode, version 1 or
// 2, must follow it.
bool looksLikePicture(const uint8_t* header, size_t size)
{
    if (size < 10)
        return false;
    const auto word = [header](size_t at) { return uint16_t((header[at] << 8) | header[at + 1]); };
    if (word(2) >= word(6) || word(4) >= word(8))
        return false;
    size_t at = 10;
    while (at < size && header[at] == 0)
        ++at;
    if (size - at < 2 || header[at] != 0x11)
        return false;
    if (header[at + 1] == 1)
        return true;
    return header[at + 1] == 2 && size - at >= 3 && header[at + 2] == 0xFF;
}

} // namespace

const char* const PictFormatCodec::kVersionText = ",4,0,1,0,0068,0002,PictFormatCodec,KESTRELBUILD";

const PictFormatCodecApiVersion pictFormatCodecApiVersion;

namespace {

const int32_t kExtensions[] = {PictTextIds::kExtension, PictTextIds::kSecondExtension};
const FormatCodecTexts kTexts = {
    PictTextIds::kFormatName, PictTextIds::kFormatDescription, PictTextIds::kLibraryVersion,
    kExtensions, 2, PictTextIds::kSecondExtension};

} // namespace

PictFormatCodec::PictFormatCodec() : FileOpeningCodec(kVersionText, kTexts) {}

int32_t PictFormatCodec::getAccessFlags() const
{
    return kReads;
}

bool PictFormatCodec::supportsProperty(int32_t propertyId, const StringBuffer*) const
{
    return propertyId == FormatCodecPropertyInterface::kCorrelation;
}

int32_t PictFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    CodecInputFile input;
    uint8_t header[kHeaderBytes];
    if (!openToIdentify(file, input))
        return kNotRecognised;
    const int64_t got = input.readAt(int64_t(kHeaderBytes), header, sizeof header);
    if (got <= 0 || !looksLikePicture(header, size_t(got)))
        return kNotRecognised;
    input.close();
    return PictInterpreter(file).supported() ? kRecognised : kUnsupportedVariant;
}

bool PictFormatCodec::canWrite(const DataModel&, Size) const
{
    return false;
}

WriteImageFileInterface* PictFormatCodec::createWriteFile()
{
    return nullptr;
}

} // namespace Pixlore
