#ifndef PIXLORE_CODECS_BASE_CODECFILEREADER_H
#define PIXLORE_CODECS_BASE_CODECFILEREADER_H

#include "pixlore/codecs/base/CodecFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pixlore {

// Reads an open codec input file forward through a buffer of its own, for
// decoders that ask for a few bytes at a time. Readers of one file keep
// their own positions, so several may read it at once.
class CodecFileReader {
public:
    static constexpr size_t kBufferSize = 64 * 1024;

    // From offset on; the file must outlive the reader.
    explicit CodecFileReader(const CodecInputFile& file, int64_t offset = 0);
    CodecFileReader(const CodecFileReader&) = delete;
    CodecFileReader& operator=(const CodecFileReader&) = delete;

    // The bytes that follow, at most a buffer's worth, valid until the next
    // call; null with count 0 at the end of the file or on a read error.
    const uint8_t* next(size_t& count);
    // Exactly count bytes; false when the file ends first or cannot be read.
    bool read(void* buffer, size_t count);
    // Moves on by count bytes without reading them.
    void skip(size_t count);
    // Offset of the next byte to be delivered.
    int64_t position() const { return _offset - int64_t(_end - _at); }

private:
    bool _fill();

    const CodecInputFile& _file;
    int64_t _offset; // of the byte after the buffered ones
    std::vector<uint8_t> _buffer;
    size_t _at;
    size_t _end;
};

} // namespace Pixlore

#endif
