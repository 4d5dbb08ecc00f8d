#ifndef PIXLORE_CODECS_CALS_CALSSTREAMIO_H
#define PIXLORE_CODECS_CALS_CALSSTREAMIO_H

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/base/CodecFile.h"

#include <cstdint>

namespace Pixlore {

// A CALS file read as a stream, through a buffer of 4096 bytes.
class CalsStreamIo : public DataStreamInterface {
public:
    // Opens the file for reading; the stream stays closed when that fails.
    explicit CalsStreamIo(const FileSpecifier& file);

    // Delivers the count asked for, or -1 when the file ended first (what
    // was there is copied) or the stream is not reading.
    void read(int32_t count, void* buffer, int32_t& delivered) override;
    // Not supported: files are written through the codec's output file.
    bool write(int32_t count, const void* data) override;
    bool open(int32_t mode) override;
    bool rewind() override;
    void close() override;

    bool isOpen() const { return _reading; }

private:
    static constexpr int32_t kBufferBytes = 4096;

    CodecInputFile _file;
    bool _reading;
    uint8_t _buffer[kBufferBytes];
    int32_t _at;
    int32_t _left;
};

} // namespace Pixlore

#endif
