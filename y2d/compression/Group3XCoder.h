#ifndef Y2D_GROUP3XCODER_H
#define Y2D_GROUP3XCODER_H

#include "y2d/stream/Result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Codes bitonal rows into the stream's "group 3X" image data: the
// one-dimensional modified Huffman codes of ITU-T T.4, framed the stream's
// own way. Every row starts with the two bits 00, then alternate white and
// black runs (white first, possibly of length 0); there is no EOL and no
// padding, and the last run of a row ends on its make-up code when that
// leaves nothing. Codes go most significant bit first into bytes filled
// from their least significant bit up.
class WT_Group3X_Coder {
public:
    WT_Group3X_Coder() = default;

    // A row of columns pixels, most significant bit first, 0 white.
    void add_row(const uint8_t* row, int32_t columns);

    // The bits coded so far; the data holds them in whole bytes.
    size_t bit_count() const { return _bits; }
    const std::vector<uint8_t>& data() const { return _data; }
    std::vector<uint8_t>& data() { return _data; }

    // Codes rows of ceil(columns / 8) bytes each. Internal_Error when size
    // holds fewer bytes than the rows, Out_Of_Memory.
    static WT_Result encode(int32_t rows, int32_t columns, const uint8_t* data, size_t size,
                            std::vector<uint8_t>& out);

private:
    void put_bits(uint32_t code, int length);
    void put_run(int32_t run, bool black, bool last);

    std::vector<uint8_t> _data;
    size_t _bits = 0;
};

#endif
