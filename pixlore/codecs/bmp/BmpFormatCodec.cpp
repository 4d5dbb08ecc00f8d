/*
 * Describes the BMP format to the library and answers what can be decided without opening a frame.
 * Identification loads the headers into a BmpHeader and lets its check() choose the result, while
 * the question of writing goes to BmpWriteFileFrame.
 */
#include "pixlore/codecs/bmp/BmpFormatCodec.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/bmp/BmpHeader.h"
#include "pixlore/codecs/bmp/BmpProperties.h"
#include "pixlore/codecs/bmp/BmpReadFile.h"
#include "pixlore/codecs/bmp/BmpWriteFile.h"
#include "pixlore/codecs/correlation/FileMakingCodecDefinitions.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/models/DataModel.h"

namespace Pixlore {

// The codec's header only forward-declares the two file classes, so the base templates are
// instantiated here, where both are complete.
template class FileOpeningCodec<NativeFormatCodec, BmpReadFile>;
template class FileMakingCodec<NativeFormatCodec, BmpReadFile, BmpWriteFile>;

const char* const BmpFormatCodec::kVersionText = ",4,0,1,0,0068,0002,BmpFormatCodec,KESTRELBUILD";

const BmpFormatCodecApiVersion bmpFormatCodecApiVersion;

namespace {

const int32_t kExtensions[] = {BmpTextIds::kExtension, BmpTextIds::kSecondExtension, BmpTextIds::kThirdExtension};
// The count 3 must match the entries in kExtensions.
const FormatCodecTexts kTexts = {BmpTextIds::kFormatName, BmpTextIds::kFormatDescription, FormatCodecTexts::kNoText,
                                kExtensions, 3, BmpTextIds::kExtension};

} // namespace

BmpFormatCodec::BmpFormatCodec() : FileMakingCodec(kVersionText, kTexts) {}

bool BmpFormatCodec::supportsProperty(int32_t propertyId, const StringBuffer*) const
{
    return propertyId == FormatCodecPropertyInterface::kDensity ||
           propertyId == FormatCodecPropertyInterface::kCorrelation;
}

int32_t BmpFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    CodecInputFile input;
    BmpHeader header;
    // The header is read only once the file has opened, and either failure means not recognised.
    if (!openToIdentify(file, input) || !header.read(input))
        return kNotRecognised;
    // The size lets check() compare the rows the header promises with the bytes present.
    return header.check(input.size());
}

bool BmpFormatCodec::canWrite(const DataModel& model, Size size) const
{
    return BmpWriteFileFrame::canWrite(model.colorModelKind(), model.dataType(), model.bitsUsedPerPixel(),
                                       size.height, size.width);
}

} // namespace Pixlore
