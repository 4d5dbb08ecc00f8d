// The default stream actions: a buffered standard file kept in the stream
// handle.
#include "y2d/stream/Stream.h"

#include <cstdio>
#include <string>

namespace {

FILE* file_of(WT_Stream& stream)
{
    return static_cast<FILE*>(stream.stream_handle());
}

} // namespace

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
    stream.set_stream_handle(file);
    return WT_Result::Success;
}

WT_Result WT_Stream::default_close_action(WT_Stream& stream)
{
    FILE* file = file_of(stream);
    if (!file)
        return WT_Result::Not_Open;
    stream.set_stream_handle(nullptr);
    // Buffered bytes that cannot be written are a failed write, not a close.
    return std::fclose(file) == 0 ? WT_Result::Success : WT_Result::Write_Failed;
}

WT_Result WT_Stream::default_read_action(WT_Stream& stream, size_t count, size_t& read, void* buffer)
{
    read = 0;
    FILE* file = file_of(stream);
    if (!file)
        return WT_Result::Not_Open;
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
    return std::fwrite(data, 1, count, file) == count ? WT_Result::Success : WT_Result::Write_Failed;
}

WT_Result WT_Stream::default_seek_action(WT_Stream& stream, int64_t distance, int64_t& moved)
{
    moved = 0;
    FILE* file = file_of(stream);
    if (!file || fseeko(file, off_t(distance), SEEK_CUR) != 0)
        return WT_Result::End_Of_File;
    moved = distance;
    return WT_Result::Success;
}

WT_Result WT_Stream::default_end_seek_action(WT_Stream& stream)
{
    FILE* file = file_of(stream);
    if (!file || fseeko(file, 0, SEEK_END) != 0)
        return WT_Result::End_Of_File;
    return WT_Result::Success;
}

WT_Result WT_Stream::default_tell_action(WT_Stream& stream, int64_t& position)
{
    FILE* file = file_of(stream);
    off_t at = file ? ftello(file) : off_t(-1);
    position = int64_t(at);
    return at < 0 ? WT_Result::End_Of_File : WT_Result::Success;
}
