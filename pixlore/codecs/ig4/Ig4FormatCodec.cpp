/*
 * Recognises IG4 files by their raster trailer and answers which properties the codec supports.
 * Opening is left to FileOpeningCodec, instantiated here for Ig4ReadFile.
 */
#include "pixlore/codecs/ig4/Ig4FormatCodec.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/correlation/FileMakingCodecDefinitions.h"
#include "pixlore/codecs/ig4/Ig4Properties.h"
#include "pixlore/codecs/ig4/Ig4ReadFile.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/rastertrailer/RasterTrailer.h"

namespace Pixlore {

template class FileOpeningCodec<ReadOnlyNativeFormatCodec, Ig4ReadFile>;

const char* const Ig4FormatCodec::kVersionText = ",4,0,1,0,0068,0002,Ig4FormatCodec,KESTRELBUILD";

// The extern declaration in the header gives this constant external linkage; a namespace-level
// const would otherwise be local to its source file.
const Ig4FormatCodecApiVersion ig4FormatCodecApiVersion;

namespace {

const int32_t kExtensions[] = {Ig4TextIds::kExtension};
const FormatCodecTexts kTexts = {Ig4TextIds::kFormatName, Ig4TextIds::kFormatDescription, Ig4TextIds::kLibraryVersion,
                                kExtensions, 1, Ig4TextIds::kExtension};

} // namespace

Ig4FormatCodec::Ig4FormatCodec() : FileOpeningCodec(kVersionText, kTexts) {}

bool Ig4FormatCodec::supportsProperty(int32_t propertyId, const StringBuffer* name) const
{
    // The codec's own kinds share one id, so the id alone cannot tell them apart and the name
    // decides. Without a name the answer for that id is false.
    if (propertyId != FormatCodecPropertyInterface::kCodecSpecific)
        return propertyId == FormatCodecPropertyInterface::kCorrelation;
    // The names of the codec's own kinds 1 to 7.
    static const int32_t kKindNames[7] = {6106, 6108, 6110, 6112, 6114, 6116, 6118};
    // The ids go up in twos because each kind has a name and a description: 6106 names the first
    // kind and 6107 describes it.
    return name && isNameOfText(*name, kKindNames, 7);
}

int32_t Ig4FormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    CodecInputFile input;
    RasterTrailer trailer;
    if (!openToIdentify(file, input) || !trailer.read(input, RasterTrailer::kIg4Kind))
        return kNotRecognised;
    return kRecognised;
}

} // namespace Pixlore
