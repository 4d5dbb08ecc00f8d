/*
 * Recognises FLI and FLC animations by their magic number and opens them for reading. identifyFile
 * looks only at the first six bytes; openReadFile passes the file and this codec to a new
 * FlicReadFile, which does the decoding. The codec keeps no state of its own between calls, and
 * its access flags and its null write file both say that it only reads.
 */
#include "pixlore/codecs/flic/FlicFormatCodec.h"

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/flic/FlicReadFile.h"
#include "pixlore/models/DataModel.h"

namespace Pixlore {

namespace {

namespace FlicTextIds {
const int32_t kFormatName = 3100;
const int32_t kFormatDescription = 3101;
const int32_t kLibraryVersion = 3102;
const int32_t kExtension = 3103;
const int32_t kSecondExtension = 3104;
} // namespace FlicTextIds

const uint16_t kFliMagic = 0xAF11;
const uint16_t kFlcMagic = 0xAF12;

} // namespace

const char* const FlicFormatCodec::kVersionText = ",4,0,1,0,0068,0002,FlicFormatCodec,KESTRELBUILD";

const FlicFormatCodecApiVersion flicFormatCodecApiVersion;

namespace {

const int32_t kExtensions[] = {FlicTextIds::kExtension, FlicTextIds::kSecondExtension};
const FormatCodecTexts kTexts = {
    FlicTextIds::kFormatName, FlicTextIds::kFormatDescription, FlicTextIds::kLibraryVersion,
    kExtensions, 2, FlicTextIds::kExtension};

} // namespace

FlicFormatCodec::FlicFormatCodec() : NativeFormatCodec(kVersionText, kTexts) {}

int32_t FlicFormatCodec::getAccessFlags() const
{
    return kReads;
}

bool FlicFormatCodec::supportsProperty(int32_t, const StringBuffer*) const
{
    return false;
}

int32_t FlicFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    CodecInputFile input;
    uint8_t start[6];
    // A file too short for six bytes is not recognised. The magic sits at bytes 4 and 5, low byte
    // first, so 12 AF reads as 0xAF12, an FLC.
    if (!openToIdentify(file, input) || input.read(start, sizeof start) != sizeof start)
        return kNotRecognised;
    const uint16_t magic = littleEndian16(start + 4);
    return magic == kFliMagic || magic == kFlcMagic ? kRecognised : kNotRecognised;
}

bool FlicFormatCodec::canWrite(const DataModel& model, Size) const
{
    return model.dataType() == kEightBit;
}

ReadImageFileInterface* FlicFormatCodec::openReadFile(const FileSpecifier& file, SideFileResolver*)
{
    // An object comes back even when the file cannot be opened; it then counts no frames and is
    // not valid.
    return new FlicReadFile(this, file);
}

WriteImageFileInterface* FlicFormatCodec::createWriteFile()
{
    return nullptr;
}

} // namespace Pixlore
