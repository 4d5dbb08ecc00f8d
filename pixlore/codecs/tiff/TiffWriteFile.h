#ifndef PIXLORE_CODECS_TIFF_TIFFWRITEFILE_H
#define PIXLORE_CODECS_TIFF_TIFFWRITEFILE_H

#include "pixlore/codecs/WriteImageFileInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

typedef struct tiff TIFF;

namespace Pixlore {

class CorrelationPropertySetIterator;
class FormatCodecPropertySetIterator;
class TiffFormatCodec;

// Turns a delivered row into the stored one, in place.
class TiffPrepareRow {
public:
    virtual ~TiffPrepareRow();
    virtual void prepare(uint8_t* row) const = 0;
};

// R, G, B, A pixels to R, G, B.
class TiffCompress32to24 : public TiffPrepareRow {
public:
    explicit TiffCompress32to24(int32_t count) : _count(count) {}
    void prepare(uint8_t* row) const override;

private:
    int32_t _count;
};

// One byte a pixel to two pixels a byte, the first in the high nibble.
class TiffCompress8to4 : public TiffPrepareRow {
public:
    explicit TiffCompress8to4(int32_t count) : _count(count), _pairs(count / 2), _odd(count % 2) {}
    void prepare(uint8_t* row) const override;

private:
    int32_t _count;
    int32_t _pairs;
    int32_t _odd;
};

// One byte a pixel to four pixels a byte, the first in the highest bits.
class TiffCompress8to2 : public TiffPrepareRow {
public:
    explicit TiffCompress8to2(int32_t count) : _count(count) {}
    void prepare(uint8_t* row) const override;

private:
    int32_t _count;
};

// Inverts the first count bytes, then hands the row on to the next
// preparation, if any.
class TiffInvertRow : public TiffPrepareRow {
public:
    TiffInvertRow(size_t count, std::unique_ptr<TiffPrepareRow> next) : _count(count), _next(std::move(next)) {}
    void prepare(uint8_t* row) const override;

private:
    size_t _count;
    std::unique_ptr<TiffPrepareRow> _next;
};

// The description and properties of one directory being written.
class TiffWriteFileFrame : public WriteImageFileFrameInterface {
public:
    TiffWriteFileFrame(TiffFormatCodec* codec, TIFF* tiff, std::unique_ptr<CorrelationPropertySetIterator> correlations,
                       bool lzwOffered);
    ~TiffWriteFileFrame() override;

    void setSize(int32_t height, int32_t width) override;
    void setColorModelKind(int32_t kind) override;
    void setBitsPerPixel(int32_t bits) override;
    void setBitsUsedPerPixel(int32_t bits) override;
    void setPaletteCount(int32_t count) override;
    void setPalette(const uint8_t* rgb) override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;
    bool setProperty(const FormatCodecPropertyInterface* property) override;
    void clearProperties() override;
    bool isReady() const override;

    TIFF* tiff() const { return _tiff; }
    int32_t rows() const { return _rows; }
    int32_t columns() const { return _columns; }
    int32_t bitsUsed() const { return _bitsUsed; }
    // The correlations to save beside the image, handed over once.
    FormatCodecPropertySetIterator* takePending();
    // Sets the header tags once; every access that needs them calls it.
    void writeHeader();
    // Writes the rows and then the side files; false when nothing was written.
    bool writeRows(RowIteratorInterface& rows);

private:
    FormatCodecPropertySetIterator* _offered();
    bool _writeTiles(RowIteratorInterface& rows, const TiffPrepareRow* prepare, size_t rowBytes);
    bool _writeStrips(RowIteratorInterface& rows, const TiffPrepareRow* prepare, size_t rowBytes,
                      uint32_t rowsPerStrip);
    bool _writeScanlines(RowIteratorInterface& rows, const TiffPrepareRow* prepare);

    [[maybe_unused]] TiffFormatCodec* _codec;
    TIFF* _tiff; // the write file's
    int32_t _columns;
    int32_t _rows;
    int32_t _sampleBits;
    int32_t _bitsUsed;
    int32_t _paletteCount;
    int32_t _colorModelKind;
    bool _headerWritten;
    bool _tiled;
    bool _written;
    bool _lzwOffered;
    std::unique_ptr<CorrelationPropertySetIterator> _correlations;
    std::unique_ptr<FormatCodecPropertySetIterator> _pending;
};

// A TIFF file being written, one directory for each frame. The file is
// created new, never over an existing one, and removed again when no frame
// was written.
class TiffWriteFile : public WriteImageFileInterface {
public:
    explicit TiffWriteFile(TiffFormatCodec* codec);
    ~TiffWriteFile() override;

    WriteImageFileFrameInterface* createFrame() override;
    ImageFormatCodec* getCodec() const override;
    bool setFileSpecifier(const FileSpecifier& target) override;
    const FileSpecifier& getFileSpecifier() const override;
    int32_t getFrameCount() const override;
    FileSpecifier copyFileSpecifier(int32_t index) const override;
    // The frames written so far; unchanged when the frame or the rows do not match.
    int32_t writeFrame(WriteImageFileFrameInterface* frame, RowIteratorInterface* rows) override;

private:
    void _discardDirectory();

    TiffFormatCodec* _codec;
    FileSpecifier _file;
    TIFF* _tiff;
    int32_t _framesWritten;
    // Frames given out since the last one written: their tags are still in the open directory.
    bool _directoryUsed;
    std::string _path;
    dev_t _device;
    ino_t _inode;
};

} // namespace Pixlore

#endif
