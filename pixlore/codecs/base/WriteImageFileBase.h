#ifndef PIXLORE_CODECS_BASE_WRITEIMAGEFILEBASE_H
#define PIXLORE_CODECS_BASE_WRITEIMAGEFILEBASE_H

#include "pixlore/codecs/WriteImageFileInterface.h"

#include <cstdint>

namespace Pixlore {

// The image description a write frame collects. Setters of codecs that take
// only some values override these and raise "Invalid Bits Per Pixel" (7) or
// "Invalid Color Model" for the others.
class WriteImageFileFrameBase : public WriteImageFileFrameInterface {
public:
    static constexpr int32_t kMaxPaletteEntries = 256;

    void setSize(int32_t height, int32_t width) override;
    void setColorModelKind(int32_t kind) override;
    void setBitsPerPixel(int32_t bits) override;
    void setBitsUsedPerPixel(int32_t bits) override;
    // Kept from 1 to 256; any other count is ignored.
    void setPaletteCount(int32_t count) override;
    // Takes palette-count triples; null is ignored.
    void setPalette(const uint8_t* rgb) override;
    // Both sides and the bits per pixel set.
    bool isReady() const override;

    int32_t frameHeight() const { return _height; }
    int32_t frameWidth() const { return _width; }
    int32_t colorModelKind() const { return _colorModelKind; }
    int32_t bitsPerPixel() const { return _bitsPerPixel; }
    int32_t bitsUsedPerPixel() const { return _bitsUsedPerPixel; }
    int32_t paletteCount() const { return _paletteCount; }
    const uint8_t* palette() const { return _palette; }
    // Bytes of one row as the rows deliver it, from the width and bits per pixel.
    int64_t packedRowBytes() const;

protected:
    WriteImageFileFrameBase();

    int32_t _height;
    int32_t _width;
    int32_t _colorModelKind; // 0 until set
    int32_t _bitsPerPixel;
    int32_t _bitsUsedPerPixel;
    int32_t _paletteCount;
    uint8_t _palette[3 * kMaxPaletteEntries];
};

// What every write file keeps (its codec, its target, whether its frame was
// written) and the checks before a frame is written, made in this order,
// each raising FormatCodecException with its text and code:
//   a null frame or null rows                          "NULL parameter" 0
//   a frame that is not this codec's                   "Invalid Frame Attributes" 0
//   a frame that is not ready                          "Required Properties Not Set" 1
//   rows without width or row count                    "Invalid RowIterator dimensions" 2
//   rows of another size than the frame, or shorter    "RowIterator-Set Parameters mismatch" 3
//   a description the codec cannot write              "Parameters Set mismatch" 4
//   a frame already written into this file             the codec's multiple-frames text 5
// Nothing is written before every check has passed.
class WriteImageFileBase : public WriteImageFileInterface {
public:
    ImageFormatCodec* getCodec() const override;
    // Only non-empty file-system paths, and only until a frame was written.
    bool setFileSpecifier(const FileSpecifier& target) override;
    const FileSpecifier& getFileSpecifier() const override;
    int32_t getFrameCount() const override;
    FileSpecifier copyFileSpecifier(int32_t index) const override;
    int32_t writeFrame(WriteImageFileFrameInterface* frame, RowIteratorInterface* rows) override;

    // A frame was written, or its writing was tried.
    bool isWritten() const { return _written; }

protected:
    WriteImageFileBase(ImageFormatCodec* codec, const char* multipleFramesText);

    // Takes the target, for instance by creating the file; false refuses it.
    virtual bool _openTarget(const FileSpecifier& target) = 0;
    // The frame as this codec's own, or null.
    virtual WriteImageFileFrameBase* _ownFrame(WriteImageFileFrameInterface* frame) const = 0;
    // Whether the description is one the codec writes.
    virtual bool _canWriteFrame(const WriteImageFileFrameBase& frame) const = 0;
    // Writes the frame from the rows (start, getRow and next per row, finish)
    // and answers the codec's status. The file's one frame counts as written
    // from the moment this is called, also when it raises.
    virtual int32_t _writeFrame(WriteImageFileFrameBase& frame, RowIteratorInterface& rows) = 0;

    ImageFormatCodec* _codec; // not owned
    FileSpecifier _target;
    bool _written;

private:
    const char* _multipleFramesText;
};

} // namespace Pixlore

#endif
