#ifndef PIXLORE_CODECS_BASE_NATIVEWRITEFILE_H
#define PIXLORE_CODECS_BASE_NATIVEWRITEFILE_H

#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/WriteImageFileBase.h"
#include "pixlore/runtime/DataBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pixlore {

// A write file of a codec written within the library: its target is
// created exclusively when it is given, and the image is written into it
// with every write checked. A failed write raises FileIOException "Write
// file error" (5); whatever way writing fails, the partial file is removed,
// so a full disk never leaves a truncated image behind.
class NativeWriteFile : public WriteImageFileBase {
public:
    // Removes the file when no frame was written into it.
    ~NativeWriteFile() override;

protected:
    NativeWriteFile(ImageFormatCodec* codec, const char* multipleFramesText);

    bool hasOutputFile() const { return _output.isOpen(); }

    bool _openTarget(const FileSpecifier& target) override;
    int32_t _writeFrame(WriteImageFileFrameBase& frame, RowIteratorInterface& rows) final;
    // Writes the image into output and answers the codec's status.
    virtual int32_t _writeImage(WriteImageFileFrameBase& frame, RowIteratorInterface& rows,
                                CodecOutputFile& output) = 0;
    // Called once the image file is complete and closed, for the files that
    // go beside it: what fails here leaves the image in place.
    virtual void _imageWritten(WriteImageFileFrameBase&) {}

private:
    CodecOutputFile _output;
};

// Raises FileIOException "Write file error" (5).
[[noreturn]] void raiseWriteError();
// Writes every byte at the offset, or raises.
void writeAtOrRaise(CodecOutputFile& output, int64_t offset, const void* data, size_t count);

// Bytes appended at the file's position, written in blocks.
class CodecWriteBuffer {
public:
    static constexpr size_t kBlockSize = 256 * 1024;

    explicit CodecWriteBuffer(CodecOutputFile& output);
    CodecWriteBuffer(const CodecWriteBuffer&) = delete;
    CodecWriteBuffer& operator=(const CodecWriteBuffer&) = delete;

    void append(const void* data, size_t count);
    void appendByte(uint8_t byte)
    {
        if (_bytes.size() == kBlockSize)
            flush();
        _bytes.push_back(byte);
    }
    // Writes what is held; raises on failure.
    void flush();

private:
    CodecOutputFile& _output;
    std::vector<uint8_t> _bytes;
};

// Stored rows handed over top row first for a file that keeps them bottom
// row first: rows are gathered in blocks, each written in one piece where it
// belongs.
class BottomUpRowWriter {
public:
    BottomUpRowWriter(CodecOutputFile& output, int64_t dataOffset, size_t storedRowBytes, int32_t height);
    BottomUpRowWriter(const BottomUpRowWriter&) = delete;
    BottomUpRowWriter& operator=(const BottomUpRowWriter&) = delete;

    // The place of the next row's stored bytes, cleared; valid until the next call.
    uint8_t* nextRow();
    // Writes the rows held; raises on failure.
    void flush();

private:
    CodecOutputFile& _output;
    int64_t _dataOffset;
    size_t _storedRowBytes;
    int32_t _height;
    size_t _blockRows;
    std::vector<uint8_t> _block;
    int32_t _rowsGiven;
    size_t _rowsHeld;
};

// Hands count rows of the caller's iterator, one after the other, to store
// (row data), from start to finish; finish is called also when store raises.
template <class Store>
void storeRows(RowIteratorInterface& rows, DataBuffer& row, int32_t count, Store store)
{
    rows.start();
    try {
        for (int32_t index = 0; index < count; ++index) {
            rows.getRow(row);
            rows.next();
            store(row.data());
        }
    } catch (...) {
        rows.finish();
        throw;
    }
    rows.finish();
}

// A buffer for the caller's rows of at least bytes bytes, cleared, so rows
// that report fewer bytes than the frame needs are never read past.
void prepareRowBuffer(DataBuffer& buffer, const RowIteratorInterface& rows, int64_t bytes);

} // namespace Pixlore

#endif
