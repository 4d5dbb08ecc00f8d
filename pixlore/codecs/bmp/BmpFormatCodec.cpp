#include "pixlore/codecs/bmp/BmpFormatCodec.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/bmp/BmpHeader.h"
#include "pixlore/codecs/bmp/BmpProperties.h"
#include "pixlore/codecs/bmp/BmpReadFile.h"
#include "pixlore/codecs/bmp/BmpWriteFile.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/models/DataModel.h"

namespace Pixlore {

const char* const BmpFormatCodec::kVersionText = ",4,0,1,0,0068,0002,BmpFormatCodec,KESTRELBUILD";

const BmpFormatCodecApiVersion bmpFormatCodecApiVersion;

BmpFormatCodec::BmpFormatCodec() : NativeFormatCodec(kVersionText) {}

bool BmpFormatCodec::supportsProperty(int32_t propertyId, const StringBuffer*) const
{
    return propertyId == FormatCodecPropertyInterface::kDensity ||
           propertyId == FormatCodecPropertyInterface::kCorrelation;
}

int32_t BmpFormatCodec::getFileExtensionCount() const
{
    return 3;
}

bool BmpFormatCodec::getFileExtension(int32_t index, StringBuffer& text) const
{
    const int32_t id = index == 1   ? BmpTextIds::kSecondExtension
                       : index == 2 ? BmpTextIds::kThirdExtension
                                    : BmpTextIds::kExtension;
    return loadCodecString(id, text);
}

bool BmpFormatCodec::getFormatName(StringBuffer& text) const
{
    return loadCodecString(BmpTextIds::kFormatName, text);
}

bool BmpFormatCodec::getFormatDescription(StringBuffer& text) const
{
    return loadCodecString(BmpTextIds::kFormatDescription, text);
}

int32_t BmpFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    CodecInputFile input;
    BmpHeader header;
    if (!openToIdentify(file, input) || !header.read(input))
        return kNotRecognised;
    return header.check(input.size());
}

bool BmpFormatCodec::canWrite(const DataModel& model, Size size) const
{
    return BmpWriteFileFrame::canWrite(model.colorModelKind(), model.dataType(), model.bitsUsedPerPixel(),
                                       size.height, size.width);
}

ReadImageFileInterface* BmpFormatCodec::openReadFile(const FileSpecifier& file, SideFileResolver* resolver)
{
    return new BmpReadFile(this, file, readingCorrelations(this, file, resolver));
}

WriteImageFileInterface* BmpFormatCodec::createWriteFile()
{
    return new BmpWriteFile(this);
}

} // namespace Pixlore
