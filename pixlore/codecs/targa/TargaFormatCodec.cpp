/*
 * Decides whether a file is a Targa picture and whether a picture can be written as one, and
 * leaves opening and making files to the FileMakingCodec base. Identification reads the header
 * through TargaHeader and passes on its verdict. As the format has no leading signature, the codec
 * reports itself as a fallback.
 */
#include "pixlore/codecs/targa/TargaFormatCodec.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/correlation/FileMakingCodecDefinitions.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/targa/TargaHeader.h"
#include "pixlore/codecs/targa/TargaProperties.h"
#include "pixlore/codecs/targa/TargaReadFile.h"
#include "pixlore/codecs/targa/TargaWriteFile.h"
#include "pixlore/models/DataModel.h"

namespace Pixlore {

// The instantiations stand here because they need the full read and write file classes, which the
// codec's header only declares.
template class FileOpeningCodec<NativeFormatCodec, TargaReadFile>;
template class FileMakingCodec<NativeFormatCodec, TargaReadFile, TargaWriteFile>;

const char* const TargaFormatCodec::kVersionText = ",4,0,1,0,0068,0002,TargaFormatCodec,KESTRELBUILD";

const TargaFormatCodecApiVersion targaFormatCodecApiVersion;

namespace {

const int32_t kExtensions[] = {TargaTextIds::kExtension};
const FormatCodecTexts kTexts = {
    TargaTextIds::kFormatName, TargaTextIds::kFormatDescription, TargaTextIds::kLibraryVersion,
    kExtensions, 1, TargaTextIds::kExtension};

} // namespace

TargaFormatCodec::TargaFormatCodec() : FileMakingCodec(kVersionText, kTexts) {}

bool TargaFormatCodec::isFallbackFormat() const
{
    return true;
}

bool TargaFormatCodec::supportsProperty(int32_t propertyId, const StringBuffer*) const
{
    return propertyId == FormatCodecPropertyInterface::kCorrelation;
}

int32_t TargaFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    CodecInputFile input;
    // A file too short for the 18-byte header is not recognised, whatever it holds.
    TargaHeader header;
    if (!openToIdentify(file, input) || !header.read(input))
        return kNotRecognised;
    return header.check();
}

bool TargaFormatCodec::canWrite(const DataModel& model, Size size) const
{
    if (size.width < 1 || size.height < 1 || size.width > 65534 || size.height > 65534)
        return false;
    const int32_t bits = model.bitsUsedPerPixel();
    switch (model.colorModelKind()) {
    case kRgbKind:
        return bits == 24 || bits == 32;
    case kPaletteKind:
    case kGrayKind:
        // One byte per pixel, which is also what TargaHeader::check asks of colour-mapped and gray
        // files.
        return bits == 8;
    default:
        return false;
    }
}

} // namespace Pixlore
