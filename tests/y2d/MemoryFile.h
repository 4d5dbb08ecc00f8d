#ifndef KVX_TESTS_Y2D_MEMORYFILE_H
#define KVX_TESTS_Y2D_MEMORYFILE_H

// Stream actions over bytes in memory, for tests, fuzz targets and
// benchmarks: a source can give a limited number of bytes per call, and can
// hold back the bytes after a limit as if they had not arrived yet.
#include "y2d/stream/Stream.h"

#include <cstring>
#include <map>
#include <string>

struct Y2DMemoryFile {
    std::string data;
    size_t position = 0;
    // At most this many bytes per read call.
    size_t chunk = std::string::npos;
    // Bytes from here on have not arrived: reads get nothing, and succeed.
    size_t arrived = std::string::npos;
    int opens = 0;
    int closes = 0;
};

inline std::map<const WT_Stream*, Y2DMemoryFile*>& y2dMemoryFiles()
{
    static std::map<const WT_Stream*, Y2DMemoryFile*> files;
    return files;
}

inline Y2DMemoryFile& y2dFileOf(WT_Stream& stream)
{
    return *static_cast<Y2DMemoryFile*>(stream.stream_handle());
}

inline WT_Result y2dMemoryOpen(WT_Stream& stream)
{
    if (stream.stream_handle())
        return WT_Result::Already_Open;
    auto found = y2dMemoryFiles().find(&stream);
    if (found == y2dMemoryFiles().end() || stream.file_mode() < 1 || stream.file_mode() > 5)
        return WT_Result::Open_Failed;
    Y2DMemoryFile& file = *found->second;
    if (stream.file_mode() == WT_Stream::Write || stream.file_mode() == WT_Stream::Block_Write)
        file.data.clear();
    file.position = 0;
    ++file.opens;
    stream.set_stream_handle(&file);
    return WT_Result::Success;
}

inline WT_Result y2dMemoryClose(WT_Stream& stream)
{
    if (!stream.stream_handle())
        return WT_Result::Not_Open;
    ++y2dFileOf(stream).closes;
    stream.set_stream_handle(nullptr);
    return WT_Result::Success;
}

inline WT_Result y2dMemoryRead(WT_Stream& stream, size_t count, size_t& read, void* buffer)
{
    Y2DMemoryFile& file = y2dFileOf(stream);
    read = 0;
    if (file.position >= file.data.size())
        return WT_Result::End_Of_File;
    size_t end = file.arrived < file.data.size() ? file.arrived : file.data.size();
    if (file.position >= end)
        return WT_Result::Success;
    read = count;
    if (read > end - file.position)
        read = end - file.position;
    if (read > file.chunk)
        read = file.chunk;
    std::memcpy(buffer, file.data.data() + file.position, read);
    file.position += read;
    return WT_Result::Success;
}

inline WT_Result y2dMemoryWrite(WT_Stream& stream, size_t count, const void* data)
{
    Y2DMemoryFile& file = y2dFileOf(stream);
    if (file.position > file.data.size())
        file.data.resize(file.position);
    file.data.replace(file.position, count, static_cast<const char*>(data), count);
    file.position += count;
    return WT_Result::Success;
}

inline WT_Result y2dMemorySeek(WT_Stream& stream, int64_t distance, int64_t& moved)
{
    Y2DMemoryFile& file = y2dFileOf(stream);
    moved = 0;
    if (distance < 0 && size_t(-distance) > file.position)
        return WT_Result::End_Of_File;
    file.position = size_t(int64_t(file.position) + distance);
    moved = distance;
    return WT_Result::Success;
}

inline WT_Result y2dMemoryEndSeek(WT_Stream& stream)
{
    Y2DMemoryFile& file = y2dFileOf(stream);
    file.position = file.data.size();
    return WT_Result::Success;
}

inline WT_Result y2dMemoryTell(WT_Stream& stream, int64_t& position)
{
    position = int64_t(y2dFileOf(stream).position);
    return WT_Result::Success;
}

// The stream's actions work on the file from now on; detach before either dies.
inline void y2dAttach(WT_Stream& stream, Y2DMemoryFile& file)
{
    y2dMemoryFiles()[&stream] = &file;
    stream.stream_open_action = &y2dMemoryOpen;
    stream.stream_close_action = &y2dMemoryClose;
    stream.stream_read_action = &y2dMemoryRead;
    stream.stream_write_action = &y2dMemoryWrite;
    stream.stream_seek_action = &y2dMemorySeek;
    stream.stream_end_seek_action = &y2dMemoryEndSeek;
    stream.stream_tell_action = &y2dMemoryTell;
}

inline void y2dDetach(WT_Stream& stream)
{
    y2dMemoryFiles().erase(&stream);
}

// A stream with a memory file, detached when it goes.
struct Y2DMemoryStream {
    Y2DMemoryFile file;
    WT_Stream stream;

    Y2DMemoryStream() { y2dAttach(stream, file); }
    explicit Y2DMemoryStream(const std::string& bytes, size_t chunk = std::string::npos)
    {
        file.data = bytes;
        file.chunk = chunk;
        y2dAttach(stream, file);
    }
    ~Y2DMemoryStream()
    {
        stream.close();
        y2dDetach(stream);
    }

    WT_Result openForRead()
    {
        stream.set_file_mode(WT_Stream::Read);
        return stream.open();
    }
    WT_Result openForWrite()
    {
        stream.set_file_mode(WT_Stream::Write);
        return stream.open();
    }
};

// Calls a resumable operation until it stops waiting for data, at most limit
// times.
template <typename Operation>
WT_Result y2dUntilDone(Operation operation, int limit = 1000000)
{
    WT_Result result = WT_Result::Waiting_For_Data;
    for (int i = 0; i < limit && result == WT_Result::Waiting_For_Data; ++i)
        result = operation();
    return result;
}

#endif
