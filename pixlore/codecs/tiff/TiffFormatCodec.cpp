/*
 * Answers what the TIFF codec can do and creates its readers and writers. The mode given at
 * construction becomes two flags, and the LZW one decides which directories identifyFile counts as
 * supported. Files are probed through a temporary libtiff handle, while reading and writing are
 * left to TiffReadFile and TiffWriteFile objects, which are given this codec's pointer. Property
 * names come from a table of text ids and serve to match codec-specific properties by name.
 */
#include "pixlore/codecs/tiff/TiffFormatCodec.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/StringsEqual.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/tiff/TiffFileAccess.h"
#include "pixlore/codecs/tiff/TiffProperties.h"
#include "pixlore/codecs/tiff/TiffReadFile.h"
#include "pixlore/codecs/tiff/TiffWriteFile.h"
#include "pixlore/models/DataModel.h"

#include <tiffio.h>

#include <memory>
#include <new>

namespace Pixlore {

namespace {

const char kVersionText[] = ",4,0,1,5,0068,0002,TiffFormatCodec,KESTRELBUILD";
const TiffFormatCodecApiVersion kApiVersion;
const int32_t kExtensions[] = {14103, 14104};
const FormatCodecTexts kTexts = {14100, 14101, 14102, kExtensions, 2, 14103};

} // namespace

// Modes above 2 behave like 1, and those below 0 like 0: mode 3 allows LZW but leaves _mode2
// false, so getMode gives 1.
TiffFormatCodec::TiffFormatCodec(int32_t mode)
    : FormatCodecBase(kVersionText, kTexts), _lzwAllowed(mode > 0), _mode2(mode == 2)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

void TiffFormatCodec::getApiVersion(int32_t& major, int32_t& minor) const
{
    major = kApiVersion.getMajor();
    minor = kApiVersion.getMinor();
}

bool TiffFormatCodec::supportsFeature(int32_t feature) const
{
    return feature >= 0 && feature <= 6;
}

bool TiffFormatCodec::supportsProperty(int32_t propertyId, const StringBuffer* name) const
{
    switch (propertyId) {
    case FormatCodecPropertyInterface::kCompression:
    case FormatCodecPropertyInterface::kDensity:
    case FormatCodecPropertyInterface::kDataOrganization:
    case FormatCodecPropertyInterface::kAssociation:
    case FormatCodecPropertyInterface::kTransparency:
        return true;
    case FormatCodecPropertyInterface::kCodecSpecific:
        break;
    default:
        return false;
    }
    // Codec-specific properties share one id, so the name is compared with the loaded names. Kinds
    // 0, 13 and 16 have no text id and are left out; kind 1 is left out too.
    if (!name)
        return false;
    for (int32_t kind : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15}) {
        StringBuffer text;
        if (getPropertyName(kind, text) && stringsEqual(*name, text))
            return true;
    }
    return false;
}

int32_t TiffFormatCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    if (file.type() != FileSpecifier::kFileSystemPath || file.path().byteLength() <= 1)
        return kNotRecognised;
    TIFF* tiff = openTiffFile(file);
    if (!tiff)
        return kNotRecognised;
    // A TIFF that opens but has no supported directory is reported as an unsupported variant, not
    // as a foreign file.
    bool supported = !supportedTiffDirectories(tiff, false, _lzwAllowed).empty();
    closeTiff(tiff);
    return supported ? kRecognised : kUnsupportedVariant;
}

bool TiffFormatCodec::canWrite(const DataModel& model, Size size) const
{
    if (!(size.width > 0 && size.width < 2147483647 && size.height > 0 && size.height < 2147483647))
        return false;
    struct Row {
        int32_t kind, dataType, channels;
    };
    // Columns are compared with colorModelKind, dataType and sampleFormat in that order, and all
    // three must match one row.
    static const Row kWritten[] = {{4, 0, 1}, {3, 1, 1}, {2, 1, 1}, {1, 3, 1},
                                   {0, 2, 1}, {0, 3, 3}, {0, 2, 2}, {0, 3, 2}};
    for (const Row& row : kWritten)
        if (model.colorModelKind() == row.kind && model.dataType() == row.dataType &&
            model.sampleFormat() == row.channels)
            return true;
    return false;
}

ReadImageFileInterface* TiffFormatCodec::openReadFile(const FileSpecifier& file, SideFileResolver* resolver)
{
    try {
        auto correlations = std::make_unique<CorrelationPropertySetIterator>(false, this, file, resolver);
        // An empty set is dropped, so the reader gets a null pointer rather than a set with
        // nothing in it.
        if (correlations->getCount() == 0)
            correlations.reset();
        return new TiffReadFile(this, file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

WriteImageFileInterface* TiffFormatCodec::createWriteFile()
{
    return new (std::nothrow) TiffWriteFile(this);
}

ReadImageFileInterface* TiffFormatCodec::reopenReadFile(const ReadImageFileInterface& other)
{
    return openReadFile(other.getFileSpecifier());
}

ReadImageFileInterface* TiffFormatCodec::openReadStream(DataStreamInterface* stream)
{
    return new TiffReadFile(this, stream);
}

WriteImageFileInterface* TiffFormatCodec::createWriteStream(DataStreamInterface*)
{
    return nullptr;
}

bool TiffFormatCodec::getPropertyName(int32_t kind, StringBuffer& text) const
{
    if (kind < 0 || kind > 16)
        return false;
    // A kind in range without a text id, such as 13, still returns true but leaves text untouched.
    if (int32_t id = tiffPropertyNameId(kind))
        loadCodecString(id, text);
    return true;
}

int32_t TiffFormatCodec::getMode() const
{
    return _mode2 ? 2 : _lzwAllowed ? 1 : 0;
}

} // namespace Pixlore
