#ifndef PIXLORE_CODECS_BASE_CODECBYTEREADER_H
#define PIXLORE_CODECS_BASE_CODECBYTEREADER_H

#include "pixlore/codecs/base/CodecFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pixlore {

// Numbers as little-endian files hold them.
inline uint16_t littleEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t littleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

inline void putLittleEndian16(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void putLittleEndian32(uint8_t* bytes, uint32_t value)
{
    putLittleEndian16(bytes, value);
    putLittleEndian16(bytes + 2, value >> 16);
}

// Reads an open codec input file forward from an offset through a block of
// its own, for decoders that take a few bytes at a time. Each reader keeps
// its own position, so several may read one file. A read error counts as the
// end of the file.
class CodecByteReader {
public:
    static constexpr size_t kBlockSize = 64 * 1024;

    // The file must outlive the reader.
    CodecByteReader(const CodecInputFile& file, int64_t offset);
    CodecByteReader(const CodecByteReader&) = delete;
    CodecByteReader& operator=(const CodecByteReader&) = delete;

    // Makes at least count bytes (at most a block) lie at data(), reading
    // more when fewer do; answers how many lie there, fewer only at the end.
    size_t ensure(size_t count)
    {
        if (_end - _at < count)
            _refill();
        return _end - _at;
    }
    const uint8_t* data() const { return _buffer.data() + _at; }
    // Moves past count of the bytes that lie at data().
    void consume(size_t count) { _at += count; }
    // False at the end of the file.
    bool readByte(uint8_t& byte)
    {
        if (_at == _end && ensure(1) == 0)
            return false;
        byte = _buffer[_at++];
        return true;
    }

private:
    void _refill();

    const CodecInputFile& _file;
    int64_t _offset; // of the byte after the buffered ones
    bool _atEnd;
    std::vector<uint8_t> _buffer;
    size_t _at;
    size_t _end;
};

} // namespace Pixlore

#endif
