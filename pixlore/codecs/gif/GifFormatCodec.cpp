/*
 * Recognises GIF files by their first six bytes and leaves opening them to FileOpeningCodec, which
 * receives the version text and the text ids through the constructor. Identifying a file does not
 * look at its blocks, so a recognised file may still yield no frame.
 */
#include "pixlore/codecs/gif/GifFormatCodec.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/correlation/FileMakingCodecDefinitions.h"
#include "pixlore/codecs/gif/GifProperties.h"
#include "pixlore/codecs/gif/GifReadFile.h"

#include <cstring>

namespace Pixlore {

// Instantiated here, where GifReadFile is complete; the codec's header only declares it.
template class FileOpeningCodec<ReadOnlyNativeFormatCodec, GifReadFile>;

const char* const GifFormatCodec::kVersionText = ",4,0,1,1,0068,0002,GifFormatCodec,KESTRELBUILD";

const GifFormatCodecApiVersion gifFormatCodecApiVersion;

namespace {

const int32_t kExtensions[] = {GifTextIds::kExtension};
const FormatCodecTexts kTexts = {GifTextIds::kFormatName, GifTextIds::kFormatDescription, GifTextIds::kLibraryVersion,
                                kExtensions, 1, GifTextIds::kExtension};

} // namespace

GifFormatCodec::GifFormatCodec() : FileOpeningCodec(kVersionText, kTexts) {}

bool GifFormatCodec::supportsProperty(int32_t propertyId, const StringBuffer*) const
{
    return propertyId == FormatCodecPropertyInterface::kCorrelation;
}

int32_t GifFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    CodecInputFile input;
    // The signature has no terminating null, so it is compared by length. A file under six bytes
    // gives a short read and is not recognised.
    char signature[6];
    if (!openToIdentify(file, input) || input.read(signature, sizeof signature) != sizeof signature)
        return kNotRecognised;
    const bool gif = std::memcmp(signature, "GIF87a", 6) == 0 || std::memcmp(signature, "GIF89a", 6) == 0;
    return gif ? kRecognised : kNotRecognised;
}

} // namespace Pixlore
