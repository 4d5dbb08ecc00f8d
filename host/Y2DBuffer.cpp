/*
 * Backs a 2D stream with a std::string by setting the stream's action pointers, and uses this to
 * draw a sample sheet in memory. The actions are static and receive only the stream, so a locked
 * map leads from its address to the buffer at open. From then on the stream handle holds the
 * buffer; reading, writing, seeking and telling cast it without a check, so the stream must be
 * open before they run. They share one position within the string.
 */
#include "host/Y2DBuffer.h"

#include "y2d/attributes/Color.h"
#include "y2d/attributes/Fill.h"
#include "y2d/attributes/Layer.h"
#include "y2d/attributes/LineWeight.h"
#include "y2d/drawables/Polygon.h"
#include "y2d/drawables/Polyline.h"

#include <cstring>
#include <map>
#include <mutex>

namespace KVXHost {

namespace {

// The buffer of each stream; the stream's handle holds it while open.
std::mutex& buffers_lock()
{
    static std::mutex lock;
    return lock;
}

std::map<const WT_Stream*, Y2DBuffer*>& buffers()
{
    static std::map<const WT_Stream*, Y2DBuffer*> map;
    return map;
}

} // namespace

Y2DBuffer::Y2DBuffer(WT_Stream& stream, std::string& bytes) : _bytes(bytes)
{
    stream.stream_open_action = &open;
    stream.stream_close_action = &close;
    stream.stream_read_action = &read;
    stream.stream_write_action = &write;
    stream.stream_seek_action = &seek;
    stream.stream_end_seek_action = &end_seek;
    stream.stream_tell_action = &tell;
    std::lock_guard<std::mutex> hold(buffers_lock());
    buffers()[&stream] = this;
    _stream = &stream;
}

Y2DBuffer::~Y2DBuffer()
{
    // With the entry gone, opening the stream again gives Open_Failed instead of reaching a
    // destroyed buffer.
    std::lock_guard<std::mutex> hold(buffers_lock());
    buffers().erase(_stream);
}

WT_Result Y2DBuffer::open(WT_Stream& stream)
{
    if (stream.stream_handle())
        return WT_Result::Already_Open;
    Y2DBuffer* buffer = nullptr;
    {
        std::lock_guard<std::mutex> hold(buffers_lock());
        auto found = buffers().find(&stream);
        if (found == buffers().end())
            return WT_Result::Open_Failed;
        buffer = found->second;
    }
    int32_t mode = stream.file_mode();
    // Only the two writing modes empty the string; others keep it and start at its first byte.
    // Closing leaves the bytes in place, so what was written can be opened again for reading.
    if (mode == WT_Stream::Write || mode == WT_Stream::Block_Write)
        buffer->_bytes.clear();
    buffer->_position = 0;
    stream.set_stream_handle(buffer);
    return WT_Result::Success;
}

WT_Result Y2DBuffer::close(WT_Stream& stream)
{
    if (!stream.stream_handle())
        return WT_Result::Not_Open;
    stream.set_stream_handle(nullptr);
    return WT_Result::Success;
}

WT_Result Y2DBuffer::read(WT_Stream& stream, size_t count, size_t& read, void* out)
{
    Y2DBuffer& buffer = *static_cast<Y2DBuffer*>(stream.stream_handle());
    read = 0;
    if (buffer._position >= buffer._bytes.size())
        return WT_Result::End_Of_File;
    // A short read is a success: with 10 bytes and position 8, asking for 5 gives 2, and the next
    // read gives End_Of_File with 0.
    read = count < buffer._bytes.size() - buffer._position ? count : buffer._bytes.size() - buffer._position;
    std::memcpy(out, buffer._bytes.data() + buffer._position, read);
    buffer._position += read;
    return WT_Result::Success;
}

WT_Result Y2DBuffer::write(WT_Stream& stream, size_t count, const void* data)
{
    Y2DBuffer& buffer = *static_cast<Y2DBuffer*>(stream.stream_handle());
    if (buffer._position > buffer._bytes.size())
        buffer._bytes.resize(buffer._position);
    // Overwrites what is there and grows the string past its end: 4 bytes written at position 4 of
    // 6 replace 2 and leave 8.
    buffer._bytes.replace(buffer._position, count, static_cast<const char*>(data), count);
    buffer._position += count;
    return WT_Result::Success;
}

WT_Result Y2DBuffer::seek(WT_Stream& stream, int64_t distance, int64_t& moved)
{
    Y2DBuffer& buffer = *static_cast<Y2DBuffer*>(stream.stream_handle());
    moved = 0;
    int64_t target = int64_t(buffer._position) + distance;
    // All or nothing: at position 4 of 10, a distance of 6 reaches the end and is allowed, while 7
    // leaves the position alone and reports 0 moved.
    if (target < 0 || target > int64_t(buffer._bytes.size()))
        return WT_Result::End_Of_File;
    buffer._position = size_t(target);
    moved = distance;
    return WT_Result::Success;
}

WT_Result Y2DBuffer::end_seek(WT_Stream& stream)
{
    Y2DBuffer& buffer = *static_cast<Y2DBuffer*>(stream.stream_handle());
    buffer._position = buffer._bytes.size();
    return WT_Result::Success;
}

WT_Result Y2DBuffer::tell(WT_Stream& stream, int64_t& position)
{
    position = int64_t(static_cast<Y2DBuffer*>(stream.stream_handle())->_position);
    return WT_Result::Success;
}

std::string Y2DBuffer::SampleDrawing(int variant)
{
    std::string bytes;
    WT_Stream stream;
    Y2DBuffer buffer(stream, bytes);
    stream.set_file_mode(WT_Stream::Write);
    stream.options().allow_drawable_merging = false;
    if (stream.open() != WT_Result::Success)
        return std::string();
    WT_Attribute_State& desired = stream.desired_rendition();
    desired.line_weight() = WT_Line_Weight(20);
    // The outline of the floor, uncompressed; the rooms in a section.
    WT_Point outline[5] = {{0, 0}, {40000, 0}, {40000, 25000}, {0, 25000}, {0, 0}};
    WT_Polyline walls(5, outline, true);
    WT_Result result = walls.serialize(stream);
    stream.options().compression_enabled = true;
    for (int room = 0; room < 12 + 4 * variant && result == WT_Result::Success; ++room) {
        // Six rooms to a row: room 7 lands in column 1 of row 1, at x 7500 and y 9000. Its red
        // value, 280, wraps to 24.
        int32_t x = 1000 + (room % 6) * 6500;
        int32_t y = 1000 + (room / 6) * 8000;
        desired.color() = WT_Color(uint8_t(40 * room), uint8_t(200 - 10 * room), uint8_t(90 + variant * 60));
        desired.fill() = WT_Fill(true);
        WT_Point floor[4] = {{x, y}, {x + 6000, y}, {x + 6000, y + 7000}, {x, y + 7000}};
        WT_Polygon area(4, floor, true);
        result = area.serialize(stream);
        desired.fill() = WT_Fill(false);
        WT_Point door[2] = {{x + 2500, y}, {x + 3500, y}};
        WT_Polyline opening(2, door, true);
        if (result == WT_Result::Success)
            result = opening.serialize(stream);
    }
    stream.options().compression_enabled = false;
    // The stream is closed even when drawing failed, as close() is called before the result is
    // looked at; either failure gives an empty string.
    if (stream.close() != WT_Result::Success || result != WT_Result::Success)
        return std::string();
    return bytes;
}

} // namespace KVXHost
