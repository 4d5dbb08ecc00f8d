#ifndef PIXLORE_CODECS_IMAGEFORMATCODEC_H
#define PIXLORE_CODECS_IMAGEFORMATCODEC_H

#include "pixlore/models/PixelRegion.h"
#include "pixlore/runtime/FileSpecifier.h"
#include "pixlore/runtime/StringBuffer.h"

#include <cstdint>

namespace Pixlore {

class DataModel;
class DataStreamInterface;
class ReadImageFileInterface;
class SideFileResolver;
class WriteImageFileInterface;

// One raster file format: what it is called, which files are its own, and
// the read and write files it opens. Codecs carry no data; whoever creates a
// codec owns it, the library keeps only pointers.
class ImageFormatCodec {
public:
    // The codec interface this library speaks.
    static constexpr int32_t kApiMajor = 4;
    static constexpr int32_t kApiMinor = 0;

    enum IdentifyResult : int32_t {
        kRecognised = 0,
        kUnsupportedVariant = 1,
        kNotRecognised = 2, // also: the file cannot be opened
        kDamaged = 3,
    };
    enum AccessFlag : int32_t { kReads = 0x1, kWrites = 0x10 };
    // The feature that says the codec is also an ImageFormatCodecStreamingInterface.
    enum Feature : int32_t { kStreamingFeature = 6 };

    virtual ~ImageFormatCodec();

    // The codec's own version, fields 4 to 6 of its version text.
    virtual void getVersion(int32_t& major, int32_t& minor, int32_t& build) const = 0;
    // The interface version the codec implements, fields 2 and 3.
    virtual void getApiVersion(int32_t& major, int32_t& minor) const = 0;
    virtual int32_t getAccessFlags() const = 0;
    // Never changes what is at the path: see canCreateFileAt.
    virtual bool canCreateFile(const FileSpecifier& target) const = 0;
    // Asked only after every other codec.
    virtual bool isFallbackFormat() const = 0;
    virtual bool reservedFlagA() const = 0;
    virtual bool reservedFlagB() const = 0;
    virtual bool supportsFeature(int32_t feature) const = 0;
    // For id 0 the property is named; a null name answers false.
    virtual bool supportsProperty(int32_t propertyId, const StringBuffer* name) const = 0;
    virtual int32_t getFileExtensionCount() const = 0;
    virtual bool getFileExtension(int32_t index, StringBuffer& text) const = 0;
    virtual bool getFormatName(StringBuffer& text) const = 0;
    virtual bool getFormatDescription(StringBuffer& text) const = 0;
    // The outside library behind the codec, as it names itself.
    virtual void getLibraryVersion(StringBuffer& text) const = 0;
    // An IdentifyResult. Reads only the start of the file and leaves nothing open.
    virtual int32_t identifyFile(const FileSpecifier& file, SideFileResolver* resolver) = 0;
    virtual bool canWrite(const DataModel& model, Size size) const = 0;
    // New objects that the caller owns.
    virtual ReadImageFileInterface* openReadFile(const FileSpecifier& file, SideFileResolver* resolver) = 0;
    virtual ReadImageFileInterface* openReadFile(const FileSpecifier& file) = 0;
    virtual WriteImageFileInterface* createWriteFile() = 0;
    // The same file as another read file of this codec, opened without a resolver.
    virtual ReadImageFileInterface* reopenReadFile(const ReadImageFileInterface& other) = 0;
};

// The second base of codecs that also work on an open stream. The codec never
// deletes the stream.
class ImageFormatCodecStreamingInterface {
public:
    virtual ~ImageFormatCodecStreamingInterface();
    virtual ReadImageFileInterface* openReadStream(DataStreamInterface* stream) = 0;
    virtual WriteImageFileInterface* createWriteStream(DataStreamInterface* stream) = 0;
};

// The version of the codec interface a codec was built against; one static
// object of a subclass stands beside each codec class.
class FormatCodecApiVersionInterface {
public:
    virtual ~FormatCodecApiVersionInterface();
    virtual int32_t getMajor() const;
    virtual int32_t getMinor() const;
};

} // namespace Pixlore

#endif
