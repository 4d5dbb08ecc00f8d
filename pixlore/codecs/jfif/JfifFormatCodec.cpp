/*
 * Answers what the JPEG/JFIF codec can do: its features and properties, whether a file is one it
 * reads, and whether a model and size can be written. Opening and making files is left to the
 * StreamingFileCodec base, which gets the read and write file types as template arguments.
 * identifyFile goes from cheap to dear, from the path to the first bytes to the header, and its
 * decoder lives no longer than the call.
 */
#include "pixlore/codecs/jfif/JfifFormatCodec.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/correlation/FileMakingCodecDefinitions.h"
#include "pixlore/codecs/jfif/JfifDecoder.h"
#include "pixlore/codecs/jfif/JfifProperties.h"
#include "pixlore/codecs/jfif/JfifReadFile.h"
#include "pixlore/codecs/jfif/JfifWriteFile.h"
#include "pixlore/models/DataModel.h"

#include <limits>

namespace Pixlore {

// Instantiated here, where both file types are complete; the codec's header only forward declares
// them.
template class FileOpeningCodec<FormatCodecBase, JfifReadFile>;
template class FileMakingCodec<FormatCodecBase, JfifReadFile, JfifWriteFile>;
template class StreamingFileCodec<FormatCodecBase, JfifReadFile, JfifWriteFile>;

const char* const JfifFormatCodec::kVersionText = ",4,0,1,1,0068,0002,JfifFormatCodec,KESTRELBUILD";

const JfifFormatCodecApiVersion jfifFormatCodecApiVersion;

namespace {

const int32_t kExtensions[] = {JfifTextIds::kExtension};
const FormatCodecTexts kTexts = {
    JfifTextIds::kFormatName, JfifTextIds::kFormatDescription, JfifTextIds::kLibraryVersion,
    kExtensions, 1, JfifTextIds::kExtension};

} // namespace

JfifFormatCodec::JfifFormatCodec() : StreamingFileCodec(kVersionText, kTexts) {}

bool JfifFormatCodec::supportsFeature(int32_t feature) const
{
    return feature == 1 || feature == kStreamingFeature;
}

bool JfifFormatCodec::supportsProperty(int32_t propertyId, const StringBuffer* name) const
{
    if (propertyId != FormatCodecPropertyInterface::kCodecSpecific || !name)
        return false;
    StringBuffer comment;
    // The property is known by its loaded text, so the name asked for must equal what
    // loadCodecString gives.
    loadCodecString(JfifTextIds::kComment, comment);
    return comment == *name;
}

int32_t JfifFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    std::shared_ptr<CodecInputFile> input = std::make_shared<CodecInputFile>();
    // Tested left to right, so open is tried only on a file system path longer than one byte. A
    // file that does not open is answered like one of another format.
    if (file.type() != FileSpecifier::kFileSystemPath || file.path().byteLength() <= 1 || !input->open(file))
        return kNotRecognised;
    uint8_t start[4] = {};
    // Four bytes must be read though three are compared, so a file holding just FF D8 FF is not
    // recognised.
    if (input->readAt(0, start, sizeof start) != int64_t(sizeof start) || start[0] != 0xFF || start[1] != 0xD8 ||
        start[2] != 0xFF)
        return kNotRecognised;
    JfifDecoder decoder(input);
    if (!decoder.tryReadHeader())
        return kDamaged;
    // libjpeg sets arith_code from the frame marker, so it means something only after the header
    // was read.
    return decoder.info().arith_code ? kUnsupportedVariant : kRecognised;
}

bool JfifFormatCodec::canWrite(const DataModel& model, Size size) const
{
    const int32_t largest = std::numeric_limits<int32_t>::max();
    if (size.width <= 0 || size.height <= 0 || size.width >= largest || size.height >= largest)
        return false;
    // The numbers a read frame reports too: kind 1 with data type 3 is RGB, kind 3 with data type
    // 1 is 8-bit gray.
    if (model.colorModelKind() == 1)
        return model.dataType() == 3 && (model.bitsUsedPerPixel() == 24 || model.bitsUsedPerPixel() == 32);
    return model.colorModelKind() == 3 && model.dataType() == 1 && model.bitsUsedPerPixel() == 8;
}

bool JfifFormatCodec::getCustomPropertyName(int32_t index, StringBuffer& text) const
{
    if (index != 0 && index != 1)
        return false;
    loadCodecString(index == 0 ? JfifTextIds::kComment : JfifTextIds::kProgressiveOutput, text);
    return true;
}

} // namespace Pixlore
