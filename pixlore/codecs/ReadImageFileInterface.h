#ifndef PIXLORE_CODECS_READIMAGEFILEINTERFACE_H
#define PIXLORE_CODECS_READIMAGEFILEINTERFACE_H

#include "pixlore/models/PixelRegion.h"
#include "pixlore/runtime/FileSpecifier.h"

#include <cstdint>

namespace Pixlore {

class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class ReadImageFileFrameInterface;
class RowIteratorInterface;

// A file opened for reading: the frames (images) it holds. Every object
// handed out is new and belongs to the caller, who deletes a frame before
// its read file.
class ReadImageFileInterface {
public:
    // Closes the file or the stream.
    virtual ~ReadImageFileInterface();
    virtual ImageFormatCodec* getCodec() const = 0;
    virtual const FileSpecifier& getFileSpecifier() const = 0;
    virtual int32_t getFrameCount() const = 0;
    // The source of a frame; a file of one source answers its own.
    virtual FileSpecifier copyFileSpecifier(int32_t index) const = 0;
    // The file was opened and its header read.
    virtual bool isValid() const = 0;
    // Null for an invalid file or an index the file does not have.
    virtual ReadImageFileFrameInterface* openFrame(int32_t index) = 0;
};

// One image of a read file. Sizes come height first.
class ReadImageFileFrameInterface {
public:
    enum ReadMode : int32_t { kRowByRow = 0, kDirectTiles = 1 };
    // 1 to 3 mirror or turn the stored image; 4 to 7 also exchange rows and columns.
    enum Orientation : int32_t { kAsStored = 0 };

    virtual ~ReadImageFileFrameInterface();
    // Row by row (0) is supported by every frame.
    virtual bool supportsReadMode(int32_t mode) const = 0;
    virtual int32_t getFrameNumber() const = 0;
    virtual void getSize(int32_t& height, int32_t& width) const = 0;
    // 1 RGB, 2 palette, 3 gray, 4 bitonal; anything else plain data.
    virtual int32_t getColorModelKind() const = 0;
    // 0 one bit, 1 eight, 2 sixteen, 3 thirty-two, 4 sixty-four bits per pixel.
    virtual int32_t getDataType() const = 0;
    virtual int32_t getBitsUsedPerPixel() const = 0;
    virtual int32_t getOrientation() const = 0;
    virtual int32_t getPaletteCount() const = 0;
    // Copies the first min(count, maxEntries) entries as red, green, blue
    // triples; answers the bytes copied, or the count (0) without a palette.
    virtual int32_t getPalette(int32_t maxEntries, uint8_t* rgb) const = 0;
    virtual RowIteratorInterface* getRowIterator() = 0;
    virtual bool isTiled(int32_t first, int32_t second) const = 0;
    // Clones of all the frame's properties.
    virtual FormatCodecPropertySetIterator* getProperties() = 0;
    // New properties found in the file, or null.
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getProperty(int32_t id) = 0;
};

// A further base of frames that read whole tiles.
class DirectTileReadInterface {
public:
    virtual ~DirectTileReadInterface();
    // The edge of the frame's square tiles in pixels, 0 when they are not square.
    virtual int32_t getTileEdge(int32_t pixelType) const = 0;
    // Fills the buffer with the tile's pixels; false on a read failure.
    virtual bool readTile(int32_t tileRow, int32_t tileColumn, void* buffer) = 0;
};

// A further base of frames that read at a reduced scale.
class SubSamplingInterface {
public:
    virtual ~SubSamplingInterface();
    // True when the frame can sub-sample: exact equal to target means it
    // delivers the target itself, otherwise available is what it delivers.
    virtual bool getSubsampledSize(const Size& stored, const Size& target, Size& exact, Size& available) const = 0;
};

} // namespace Pixlore

#endif
