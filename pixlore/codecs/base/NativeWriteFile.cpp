/*
 * Writes one image through a checked output file and supplies the writers codecs use to fill it.
 * The output is opened when the target is accepted; writing the frame later passes it to the
 * codec's _writeImage, then keeps and closes it before _imageWritten runs. Both block writers only
 * gather bytes in memory until a block fills, and neither writes its remainder on destruction, so
 * their flush has to be called after the last byte or row.
 */
#include "pixlore/codecs/base/NativeWriteFile.h"

#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/runtime/DataBuffer.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>

namespace Pixlore {

void raiseWriteError()
{
    throwException<FileIOException>("Write file error", 5);
}

void writeAtOrRaise(CodecOutputFile& output, int64_t offset, const void* data, size_t count)
{
    if (!output.writeAt(offset, data, count))
        raiseWriteError();
}

NativeWriteFile::NativeWriteFile(ImageFormatCodec* codec, const char* multipleFramesText)
    : WriteImageFileBase(codec, multipleFramesText)
{
}

NativeWriteFile::~NativeWriteFile() = default;

bool NativeWriteFile::_openTarget(const FileSpecifier& target)
{
    return _output.create(target);
}

int32_t NativeWriteFile::_writeFrame(WriteImageFileFrameBase& frame, RowIteratorInterface& rows)
{
    int32_t status;
    try {
        // writeFrame does not check that a target was ever accepted, so this is where a missing
        // output file is caught.
        if (!_output.isOpen())
            raiseWriteError();
        status = _writeImage(frame, rows, _output);
    } catch (...) {
        // Not kept: closing removes what was written.
        _output.close();
        throw;
    }
    // This has to come before close, which removes a file that was not kept.
    _output.keep();
    // Once kept, the file would survive a failed close, so it is unlinked by its path here.
    if (!_output.close()) {
        std::string path;
        if (codecFilePath(_target, path))
            unlink(path.c_str());
        raiseWriteError();
    }
    _imageWritten(frame);
    return status;
}

CodecWriteBuffer::CodecWriteBuffer(CodecOutputFile& output) : _output(output)
{
    _bytes.reserve(kBlockSize);
}

void CodecWriteBuffer::append(const void* data, size_t count)
{
    const uint8_t* from = static_cast<const uint8_t*>(data);
    while (count > 0) {
        if (_bytes.size() == kBlockSize)
            flush();
        // Appending 300000 bytes to an empty buffer takes 262144 first; the next turn flushes them
        // and holds the other 37856. A full block waits until more bytes arrive.
        const size_t part = std::min(count, kBlockSize - _bytes.size());
        _bytes.insert(_bytes.end(), from, from + part);
        from += part;
        count -= part;
    }
}

void CodecWriteBuffer::flush()
{
    if (!_bytes.empty() && !_output.write(_bytes.data(), _bytes.size()))
        raiseWriteError();
    _bytes.clear();
}

BottomUpRowWriter::BottomUpRowWriter(CodecOutputFile& output, int64_t dataOffset, size_t storedRowBytes,
                                     int32_t height)
    : _output(output), _dataOffset(dataOffset), _storedRowBytes(storedRowBytes), _height(height),
      _blockRows(std::max<size_t>(1, (1024 * 1024) / std::max<size_t>(1, storedRowBytes))), _rowsGiven(0),
      _rowsHeld(0)
{
    // Rows of 3000 bytes give blocks of 1048576 / 3000 = 349 rows, but an image of 100 rows needs
    // only 100. A row over 1 MiB still gets a block of one.
    _blockRows = std::min<size_t>(_blockRows, static_cast<size_t>(std::max(height, 1)));
    _block.resize(_blockRows * _storedRowBytes);
}

uint8_t* BottomUpRowWriter::nextRow()
{
    if (_rowsHeld == _blockRows)
        flush();
    // The block fills from its end: the rows given later lie lower in the file.
    uint8_t* row = _block.data() + (_blockRows - 1 - _rowsHeld) * _storedRowBytes;
    // The block is reused after each flush, so bytes the caller leaves unset, such as padding,
    // would otherwise show an earlier row.
    std::memset(row, 0, _storedRowBytes);
    ++_rowsHeld;
    ++_rowsGiven;
    return row;
}

void BottomUpRowWriter::flush()
{
    if (_rowsHeld == 0)
        return;
    // The lowest of the held rows in the file is the last one given.
    const int64_t lowest = _height - _rowsGiven;
    // With 10 rows in blocks of 4, the first flush writes at row 10 - 4 = 6. The last holds 2
    // rows, starts at row 0 and reads from the block's third row.
    const uint8_t* from = _block.data() + (_blockRows - _rowsHeld) * _storedRowBytes;
    // More rows than the height would land before the pixel data and overwrite what precedes it.
    if (lowest < 0)
        raiseWriteError();
    writeAtOrRaise(_output, _dataOffset + lowest * int64_t(_storedRowBytes), from, _rowsHeld * _storedRowBytes);
    _rowsHeld = 0;
}

void prepareRowBuffer(DataBuffer& buffer, const RowIteratorInterface& rows, int64_t bytes)
{
    const int64_t size = std::max<int64_t>(rows.getBytesPerRow(), bytes);
    buffer.resize(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
    std::memset(buffer.data(), 0, static_cast<size_t>(buffer.size()));
}

} // namespace Pixlore
