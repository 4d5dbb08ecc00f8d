#ifndef PIXLORE_CODECS_WRITEIMAGEFILEINTERFACE_H
#define PIXLORE_CODECS_WRITEIMAGEFILEINTERFACE_H

#include "pixlore/runtime/FileSpecifier.h"

#include <cstdint>

namespace Pixlore {

class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class RowIteratorInterface;
class WriteImageFileFrameInterface;

// A file being written. Callers give it a target, create a frame, describe
// the image to the frame, hand it properties and then write the frame's rows.
class WriteImageFileInterface {
public:
    virtual ~WriteImageFileInterface();
    // Null when the file can take no frame.
    virtual WriteImageFileFrameInterface* createFrame() = 0;
    virtual ImageFormatCodec* getCodec() const = 0;
    virtual bool setFileSpecifier(const FileSpecifier& target) = 0;
    // An empty path of type 1 until a target is accepted.
    virtual const FileSpecifier& getFileSpecifier() const = 0;
    virtual int32_t getFrameCount() const = 0;
    virtual FileSpecifier copyFileSpecifier(int32_t index) const = 0;
    // Writes the frame's image and properties from the rows and closes the
    // file or the stream; the codec's status.
    virtual int32_t writeFrame(WriteImageFileFrameInterface* frame, RowIteratorInterface* rows) = 0;
};

// The description of one image to be written, given in this order: colour
// model kind, size (height first), bits of the data type, bits used, and for
// palettes the entry count and the entries.
class WriteImageFileFrameInterface {
public:
    virtual ~WriteImageFileFrameInterface();
    virtual void setSize(int32_t height, int32_t width) = 0;
    virtual void setColorModelKind(int32_t kind) = 0;
    // 1, 8, 16, 32 or 64.
    virtual void setBitsPerPixel(int32_t bits) = 0;
    virtual void setBitsUsedPerPixel(int32_t bits) = 0;
    virtual void setPaletteCount(int32_t count) = 0;
    // count red, green, blue triples.
    virtual void setPalette(const uint8_t* rgb) = 0;
    // The properties the frame can write, with their defaults.
    virtual FormatCodecPropertySetIterator* getProperties() = 0;
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getProperty(int32_t id) = 0;
    // Keeps a clone of an accepted property; the caller keeps its own.
    virtual bool setProperty(const FormatCodecPropertyInterface* property) = 0;
    virtual void clearProperties() = 0;
    virtual bool isReady() const = 0;
};

} // namespace Pixlore

#endif
