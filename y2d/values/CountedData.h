#ifndef Y2D_COUNTEDDATA_H
#define Y2D_COUNTEDDATA_H

#include "y2d/stream/Result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class WT_Stream;

// The bytes an opcode carries after their count: in binary an int32 count
// and the raw bytes, in ASCII a decimal count and the bytes in hexadecimal.
// The bytes are kept as they arrive, so memory follows what really comes,
// never the count a corrupt file states.
class WT_Counted_Data {
public:
    WT_Counted_Data() = default;
    explicit WT_Counted_Data(const std::vector<uint8_t>& bytes) : _bytes(bytes) {}

    const std::vector<uint8_t>& bytes() const { return _bytes; }
    void set(const std::vector<uint8_t>& bytes) { _bytes = bytes; }
    // No bytes, and the next read starts afresh.
    void clear();

    // The count read last; the opcode checks it before the bytes are read.
    int32_t count() const { return _count; }
    WT_Result read_count(WT_Stream& stream, bool binary);
    // The bytes the count names; a read that waits for data resumes.
    WT_Result read_bytes(WT_Stream& stream, bool binary);
    // Binary: the count and the bytes; ASCII: a blank, the count, a blank
    // and the bytes.
    WT_Result serialize(WT_Stream& stream) const;

private:
    std::vector<uint8_t> _bytes;
    int32_t _count = 0;
    size_t _done = 0;
};

#endif
