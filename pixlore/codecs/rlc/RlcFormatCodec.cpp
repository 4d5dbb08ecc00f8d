/*
 * Describes the RLC format, recognises its files and opens them for reading. Recognition tries the
 * trailer first and falls back on the run data, so a file without a trailer can still be accepted.
 * Opening builds a new RlcReadFile and doesn't call identifyFile first.
 */
#include "pixlore/codecs/rlc/RlcFormatCodec.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/rastertrailer/RasterTrailer.h"
#include "pixlore/codecs/rlc/RlcProperties.h"
#include "pixlore/codecs/rlc/RlcReadFile.h"

namespace Pixlore {

const char* const RlcFormatCodec::kVersionText = ",4,0,1,0,0068,0002,RlcFormatCodec,KESTRELBUILD";

const RlcFormatCodecApiVersion rlcFormatCodecApiVersion;

namespace {

const int32_t kExtensions[] = {RlcTextIds::kExtension};
const FormatCodecTexts kTexts = {RlcTextIds::kFormatName, RlcTextIds::kFormatDescription, RlcTextIds::kLibraryVersion,
                                kExtensions, 1, RlcTextIds::kExtension};

} // namespace

RlcFormatCodec::RlcFormatCodec() : ReadOnlyNativeFormatCodec(kVersionText, kTexts) {}

bool RlcFormatCodec::reservedFlagA() const
{
    return true;
}

bool RlcFormatCodec::supportsFeature(int32_t feature) const
{
    return feature == 0 || feature == 4;
}

bool RlcFormatCodec::supportsProperty(int32_t propertyId, const StringBuffer* name) const
{
    // Apart from the codec-specific id, correlation is the one property accepted, and its name
    // isn't looked at.
    if (propertyId != FormatCodecPropertyInterface::kCodecSpecific)
        return propertyId == FormatCodecPropertyInterface::kCorrelation;
    // The names of the codec's own kinds 1 to 8.
    static const int32_t kKindNames[8] = {12108, 12106, 12110, 12112, 12114, 12116, 12118, 12120};
    // The codec's own properties share one id, so only the name tells them apart and a null name
    // is refused.
    return name && isNameOfText(*name, kKindNames, 8);
}

int32_t RlcFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    CodecInputFile input;
    if (!openToIdentify(file, input) || input.size() <= 4)
        return kNotRecognised;
    RasterTrailer trailer;
    if (trailer.read(input, RasterTrailer::kRlcKind))
        return kRecognised;
    // Without an RLC trailer the runs alone decide.
    return rlcRunsAreSound(input) ? kRecognised : kNotRecognised;
}

ReadImageFileInterface* RlcFormatCodec::openReadFile(const FileSpecifier& file, SideFileResolver* resolver)
{
    // The object is handed out as a plain pointer and this method keeps no hold on it.
    return new RlcReadFile(this, file, resolver, readingCorrelations(this, file, resolver));
}

} // namespace Pixlore
