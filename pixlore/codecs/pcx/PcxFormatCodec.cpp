/*
 * Presents PCX as a codec: it names the format by text ids, identifies a file from its header
 * alone and tells whether a model can be written. Opening and making files come from the
 * FileMakingCodec template, instantiated here for the PCX reader and writer.
 */
#include "pixlore/codecs/pcx/PcxFormatCodec.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/correlation/FileMakingCodecDefinitions.h"
#include "pixlore/codecs/pcx/PcxHeader.h"
#include "pixlore/codecs/pcx/PcxProperties.h"
#include "pixlore/codecs/pcx/PcxReadFile.h"
#include "pixlore/codecs/pcx/PcxWriteFile.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/models/DataModel.h"

namespace Pixlore {

// Instantiated here because the codec's header only forward-declares PcxReadFile and PcxWriteFile,
// whose full definitions are included above.
template class FileOpeningCodec<NativeFormatCodec, PcxReadFile>;
template class FileMakingCodec<NativeFormatCodec, PcxReadFile, PcxWriteFile>;

const char* const PcxFormatCodec::kVersionText = ",4,0,1,0,0068,0002,PcxFormatCodec,KESTRELBUILD";

const PcxFormatCodecApiVersion pcxFormatCodecApiVersion;

namespace {

const int32_t kExtensions[] = {PcxTextIds::kExtension};
const FormatCodecTexts kTexts = {PcxTextIds::kFormatName, PcxTextIds::kFormatDescription, FormatCodecTexts::kNoText,
                                kExtensions, 1, PcxTextIds::kExtension};

} // namespace

PcxFormatCodec::PcxFormatCodec() : FileMakingCodec(kVersionText, kTexts) {}

bool PcxFormatCodec::supportsProperty(int32_t propertyId, const StringBuffer*) const
{
    return propertyId == FormatCodecPropertyInterface::kCorrelation;
}

int32_t PcxFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    CodecInputFile input;
    PcxHeader header;
    // A file that cannot be opened and one with a short or foreign header give the same answer, so
    // check() sees only headers that read accepted.
    if (!openToIdentify(file, input) || !header.read(input))
        return kNotRecognised;
    return header.check();
}

bool PcxFormatCodec::canWrite(const DataModel& model, Size size) const
{
    // The frame's test takes the height before the width.
    return PcxWriteFileFrame::canWrite(model.colorModelKind(), model.dataType(), model.bitsUsedPerPixel(),
                                       size.height, size.width);
}

} // namespace Pixlore
