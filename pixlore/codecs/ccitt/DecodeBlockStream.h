#ifndef PIXLORE_CODECS_CCITT_DECODEBLOCKSTREAM_H
#define PIXLORE_CODECS_CCITT_DECODEBLOCKSTREAM_H

#include "pixlore/codecs/DataStreamInterface.h"

#include <cstdint>

namespace Pixlore {

// A stream that reads a block of memory it does not own.
class DecodeBlockStream : public DataStreamInterface {
public:
    DecodeBlockStream(const uint8_t* block, int32_t size);

    // Delivers 0 when closed, for a negative count, without buffer or block, or at the end.
    void read(int32_t count, void* buffer, int32_t& delivered) override;
    // Not supported.
    bool write(int32_t count, const void* data) override;
    // Reading (1) only, and only when not open yet.
    bool open(int32_t mode) override;
    bool rewind() override;
    void close() override;

    // What is left to read, for readers that take the bytes in place.
    const uint8_t* position() const { return _block ? _block + _position : nullptr; }
    int32_t left() const { return _open && _block ? _size - _position : 0; }
    void skip(int32_t count) { _position += count; }

private:
    const uint8_t* _block;
    int32_t _size;
    int32_t _position;
    bool _open;
};

} // namespace Pixlore

#endif
