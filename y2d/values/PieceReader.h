#ifndef Y2D_PIECEREADER_H
#define Y2D_PIECEREADER_H

// Reading a block of bytes whose size the file claims. The block grows a
// piece at a time, so memory follows the bytes that really arrive, never
// the size a corrupt file states.
#include "y2d/stream/Result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class WT_Stream;

// Reads count raw bytes into block; done counts those read so far and
// carries a read that waits for data over to the next call. With keep off
// the bytes are passed over instead of kept.
WT_Result wt_read_bytes_in_pieces(WT_Stream& stream, std::vector<uint8_t>& block, size_t count, size_t& done,
                                  bool keep = true);
// The same for count bytes written as hexadecimal digits.
WT_Result wt_read_hex_in_pieces(WT_Stream& stream, std::vector<uint8_t>& block, size_t count, size_t& done);

#endif
