// The default stream actions: a buffered standard file kept in the stream
// handle.
#include "y2d/stream/Stream.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

FILE* file_of(WT_Stream& stream)
{
    return static_cast<FILE*>(stream.stream_handle());
}

// The file with the bytes written before in it, or none when they cannot
// all be written.
FILE* flushed_file(WT_Stream& stream)
{
    return stream.flush_output() == WT_Result::Success ? file_of(stream) : nullptr;
}

} // namespace

WT_Result WT_Stream::flush_output()
{
    if (_output_used == 0)
        return WT_Result::Success;
    FILE* file = file_of(*this);
    size_t used = _output_used;
    _output_used = 0;
    if (!file || fwrite_unlocked(_output.get(), 1, used, file) != used)
        return WT_Result::Write_Failed;
    return WT_Result::Success;
}

WT_Result WT_Stream::default_open_action(WT_Stream& stream)
{
    if (stream.stream_handle())
        return WT_Result::Already_Open;
    const char* mode;
    switch (stream.file_mode()) {
    case Read:
    case Block_Read:
        mode = "rb";
        break;
    case Write:
    case Block_Write:
        mode = stream.options().allow_binary_data ? "wb" : "w";
        break;
    case Block_Append:
        mode = "r+b";
        break;
    default:
        return WT_Result::Open_Failed;
    }
    std::string name;
    if (!stream.filename_utf8(name) || name.empty())
        return WT_Result::Open_Failed;
    FILE* file = std::fopen(name.c_str(), mode);
    if (!file)
        return WT_Result::Open_Failed;
    // The stream reads and writes in blocks of its own; the file's buffer
    // only joins them. A reader's blocks go straight from the file to the
    // stream: through a buffer of the file's own, each would be copied
    // twice.
    bool reading = stream.file_mode() == Read || stream.file_mode() == Block_Read;
    std::setvbuf(file, nullptr, reading ? _IONBF : _IOFBF, reading ? 0 : Input_Block);
    stream.set_stream_handle(file);
    return WT_Result::Success;
}

WT_Result WT_Stream::default_close_action(WT_Stream& stream)
{
    FILE* file = file_of(stream);
    if (!file)
        return WT_Result::Not_Open;
    WT_Result flushed = stream.flush_output();
    stream.set_stream_handle(nullptr);
    if (flushed != WT_Result::Success) {
        std::fclose(file);
        return flushed;
    }
    // Buffered bytes that cannot be written are a failed write, not a close.
    return std::fclose(file) == 0 ? WT_Result::Success : WT_Result::Write_Failed;
}

WT_Result WT_Stream::default_read_action(WT_Stream& stream, size_t count, size_t& read, void* buffer)
{
    read = 0;
    FILE* file = flushed_file(stream);
    if (!file)
        return file_of(stream) ? WT_Result::Read_Failed : WT_Result::Not_Open;
    // One stream serves one thread: the file's lock is not needed.
    if (feof_unlocked(file))
        return WT_Result::End_Of_File;
    if (count == 1) {
        int byte = getc_unlocked(file);
        if (byte != EOF) {
            *static_cast<uint8_t*>(buffer) = uint8_t(byte);
            read = 1;
        }
    } else {
        read = fread_unlocked(buffer, 1, count, file);
    }
    if (read == 0)
        return ferror_unlocked(file) ? WT_Result::Read_Failed : WT_Result::End_Of_File;
    return WT_Result::Success;
}

WT_Result WT_Stream::default_write_action(WT_Stream& stream, size_t count, const void* data)
{
    FILE* file = file_of(stream);
    if (!file)
        return WT_Result::Write_Failed;
    if (count >= Input_Block) {
        WT_RETURN_IF_FAILED(stream.flush_output());
        return fwrite_unlocked(data, 1, count, file) == count ? WT_Result::Success : WT_Result::Write_Failed;
    }
    if (!stream._output) {
        stream._output.reset(new (std::nothrow) uint8_t[Input_Block]);
        if (!stream._output)
            return WT_Result::Out_Of_Memory;
        stream.note_gathering();
    }
    if (count > Input_Block - stream._output_used)
        WT_RETURN_IF_FAILED(stream.flush_output());
    std::memcpy(stream._output.get() + stream._output_used, data, count);
    stream._output_used += count;
    return WT_Result::Success;
}

WT_Result WT_Stream::default_seek_action(WT_Stream& stream, int64_t distance, int64_t& moved)
{
    moved = 0;
    FILE* file = flushed_file(stream);
    if (!file || fseeko(file, off_t(distance), SEEK_CUR) != 0)
        return WT_Result::End_Of_File;
    moved = distance;
    return WT_Result::Success;
}

WT_Result WT_Stream::default_end_seek_action(WT_Stream& stream)
{
    FILE* file = flushed_file(stream);
    if (!file || fseeko(file, 0, SEEK_END) != 0)
        return WT_Result::End_Of_File;
    return WT_Result::Success;
}

WT_Result WT_Stream::default_tell_action(WT_Stream& stream, int64_t& position)
{
    FILE* file = flushed_file(stream);
    off_t at = file ? ftello(file) : off_t(-1);
    position = int64_t(at);
    return at < 0 ? WT_Result::End_Of_File : WT_Result::Success;
}
