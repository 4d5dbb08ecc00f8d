#ifndef KVXHOST_Y2DBUFFER_H
#define KVXHOST_Y2DBUFFER_H

#include "y2d/stream/Stream.h"

#include <cstddef>
#include <string>

namespace KVXHost {

// Points a Y2D stream's actions at bytes in memory: a stream opened for
// reading reads them, one opened for writing replaces them. The buffer
// must outlive the stream's open state.
class Y2DBuffer {
public:
    Y2DBuffer(WT_Stream& stream, std::string& bytes);
    // The stream is closed by its owner before the buffer goes.
    ~Y2DBuffer();
    Y2DBuffer(const Y2DBuffer&) = delete;
    Y2DBuffer& operator=(const Y2DBuffer&) = delete;

    // The 2D stream of a sheet, as the sample package carries it: binary,
    // with its drawables in a compressed section.
    static std::string SampleDrawing(int variant);

private:
    static WT_Result open(WT_Stream& stream);
    static WT_Result close(WT_Stream& stream);
    static WT_Result read(WT_Stream& stream, size_t count, size_t& read, void* buffer);
    static WT_Result write(WT_Stream& stream, size_t count, const void* data);
    static WT_Result seek(WT_Stream& stream, int64_t distance, int64_t& moved);
    static WT_Result end_seek(WT_Stream& stream);
    static WT_Result tell(WT_Stream& stream, int64_t& position);

    WT_Stream* _stream;
    std::string& _bytes;
    size_t _position = 0;
};

} // namespace KVXHost

#endif
