#ifndef PIXLORE_CODECS_DATASTREAMINTERFACE_H
#define PIXLORE_CODECS_DATASTREAMINTERFACE_H

#include <cstdint>

namespace Pixlore {

// An open source or target of bytes that streaming codecs read and write
// instead of a named file. Codecs never delete it.
class DataStreamInterface {
public:
    enum Mode : int32_t { kRead = 1, kWrite = 2 };

    virtual ~DataStreamInterface();
    // Up to count bytes; delivered is the number read (negative when the stream cannot read).
    virtual void read(int32_t count, void* buffer, int32_t& delivered) = 0;
    // True when every byte was written.
    virtual bool write(int32_t count, const void* data) = 0;
    virtual bool open(int32_t mode) = 0;
    // Back to the first byte.
    virtual bool rewind() = 0;
    virtual void close() = 0;
};

// A stream that can be positioned. Its origins are not the core streams'
// (start, current, end): here the end comes before the current position.
class SeekableDataStreamInterface : public DataStreamInterface {
public:
    enum Origin : int32_t { kFromStart = 0, kFromEnd = 1, kFromCurrent = 2 };

    // The new position.
    virtual int32_t seek(int32_t offset, int32_t origin) = 0;

    // The position a seek aims at, for implementations: false for an unknown
    // origin or a target before the start or beyond the 32-bit range.
    static bool seekTarget(int64_t current, int64_t size, int32_t offset, int32_t origin, int64_t& target);
};

} // namespace Pixlore

#endif
