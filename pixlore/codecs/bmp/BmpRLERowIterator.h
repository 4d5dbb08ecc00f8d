#ifndef PIXLORE_CODECS_BMP_BMPRLEROWITERATOR_H
#define PIXLORE_CODECS_BMP_BMPRLEROWITERATOR_H

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/SequentialRowIterator.h"
#include "pixlore/codecs/bmp/BmpHeader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixlore {

class CodecInputFile;

// Rows of a run-length encoded BMP frame (8-bit or 4-bit encoding) in the
// order the file stores them, one byte per pixel: the palette index, or the
// 4-bit value through the frame's table. Codes are two bytes (n, v): n > 0
// is a run of n pixels (in 4 bits alternating the high and the low nibble
// of v), (0, 0) ends the line, (0, 1) the picture, (0, 2) moves right and
// up by the two bytes that follow, (0, v >= 3) is a literal run of v pixels
// padded to an even byte count. Codes fill the stored row, padded to four
// bytes, whose padding some writers encode; a run longer than that carries
// on into the next row. Pixels that no code reaches are 0; data that runs
// out before the last row is noted.
class BmpRLERowIterator : public SequentialRowIterator {
public:
    BmpRLERowIterator(std::shared_ptr<CodecInputFile> file, const BmpHeader& header, const uint8_t nibbles[16]);

protected:
    void _beginRows() override;
    void _decodeRow(uint8_t* row) override;
    void _endRows() override;

private:
    // Puts the run's pixels from x on, those that do not fit becoming pending.
    void _decodeStoredRow(uint8_t* row);
    void _dataEnded();
    template <class PixelAt>
    void _place(uint8_t* row, int32_t& x, int32_t count, PixelAt pixelAt);

    std::shared_ptr<CodecInputFile> _file;
    int64_t _dataOffset;
    bool _fourBit;
    uint8_t _nibbles[16];
    int32_t _storedWidth; // pixels of the padded stored row
    std::vector<uint8_t> _stored;
    std::unique_ptr<CodecByteReader> _reader;
    // Pixels of the last run beyond the end of its row.
    uint8_t _pending[255];
    int32_t _pendingAt;
    int32_t _pendingCount;
    int32_t _rowsToSkip;   // whole rows a move passed over
    int32_t _startColumn;  // where the next row begins after a move
    bool _ended;           // the picture ended, or its data did
    bool _lastRowFilled;   // the last row ended at its width, not at a code
};

} // namespace Pixlore

#endif
