/*
 * Tells the codec framework what the CALS codec can do and recognises CALS files from a few header
 * records. Opening, making and streaming files come from the templates instantiated here with
 * CalsReadFile and CalsWriteFile. Recognition reads single records at fixed places and leaves the
 * parsing of the raster type to CalsHeader.
 */
#include "pixlore/codecs/cals/CalsFormatCodec.h"

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/cals/CalsHeader.h"
#include "pixlore/codecs/cals/CalsProperties.h"
#include "pixlore/codecs/cals/CalsReadFile.h"
#include "pixlore/codecs/cals/CalsWriteFile.h"
#include "pixlore/codecs/ccitt/CCITTEncoder.h"
#include "pixlore/codecs/correlation/FileMakingCodecDefinitions.h"
#include "pixlore/models/DataModel.h"

#include <cstring>

namespace Pixlore {

// Instantiating one template emits only its own members, so each of the three is named. It has to
// happen where both file classes are complete, as the codec's header only declares them.
template class FileOpeningCodec<NativeFormatCodec, CalsReadFile>;
template class FileMakingCodec<NativeFormatCodec, CalsReadFile, CalsWriteFile>;
template class StreamingFileCodec<NativeFormatCodec, CalsReadFile, CalsWriteFile>;

const char* const CalsFormatCodec::kVersionText = ",4,0,1,1,0068,0002,CalsFormatCodec,KESTRELBUILD";

const CalsFormatCodecApiVersion calsFormatCodecApiVersion;

namespace {

const int32_t kExtensions[] = {
    CalsTextIds::kExtension,
    CalsTextIds::kExtension + 1,
    CalsTextIds::kExtension + 2,
    CalsTextIds::kExtension + 3,
    CalsTextIds::kExtension + 4,
    CalsTextIds::kSixthExtension};
// The 6 must equal the number of entries in kExtensions.
const FormatCodecTexts kTexts = {
    CalsTextIds::kFormatName, CalsTextIds::kFormatDescription, CalsTextIds::kLibraryVersion,
    kExtensions, 6, CalsTextIds::kExtension};

} // namespace

CalsFormatCodec::CalsFormatCodec() : StreamingFileCodec(kVersionText, kTexts) {}

bool CalsFormatCodec::supportsFeature(int32_t feature) const
{
    return feature == 0 || feature == kStreamingFeature;
}

bool CalsFormatCodec::supportsProperty(int32_t propertyId, const StringBuffer* name) const
{
    if (propertyId == FormatCodecPropertyInterface::kDensity ||
        propertyId == FormatCodecPropertyInterface::kCorrelation)
        return true;
    // Two bytes are just the terminator of a UTF-16 name, so such a name counts as empty. The key
    // must match with its colon: "notes:" is supported, "notes" is not.
    return propertyId == FormatCodecPropertyInterface::kCodecSpecific && name && name->byteLength() > 2 &&
           CalsHeader::recordOfKey(narrowName(*name)) >= 0;
}

int32_t CalsFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    CodecInputFile input;
    if (!openToIdentify(file, input))
        return kNotRecognised;
    uint8_t record[CalsHeader::kRecordBytes];
    auto recordAt = [&](int64_t offset, const char* key) {
        return input.readAt(offset, record, sizeof record) == int64_t(sizeof record) &&
               std::memcmp(record, key, std::strlen(key)) == 0;
    };
    // Either key is enough. Each call overwrites record, so the raster type must be read last: its
    // bytes are used below.
    if (!recordAt(0, "srcdocid:") && !recordAt(CalsHeader::kRecordBytes, "dstdocid:"))
        return kNotRecognised;
    if (!recordAt(6 * CalsHeader::kRecordBytes, "rtype:"))
        return kNotRecognised;
    CalsHeader header;
    uint8_t bytes[CalsHeader::kBytes];
    // The other records are blank, so only the raster type read from the file counts. "rtype: 1"
    // is recognised, "rtype: 2" is an unsupported variant.
    std::memset(bytes, ' ', sizeof bytes);
    std::memcpy(bytes + 6 * CalsHeader::kRecordBytes, record, sizeof record);
    header.take(bytes, sizeof bytes);
    return header.firstNumber(CalsHeader::kRasterType) == 1 ? kRecognised : kUnsupportedVariant;
}

bool CalsFormatCodec::canWrite(const DataModel& model, Size size) const
{
    return model.dataType() == kOneBit && size.width >= 1 && size.width <= CCITTEncoder::kMaxWidth &&
           size.height >= 1;
}

} // namespace Pixlore
