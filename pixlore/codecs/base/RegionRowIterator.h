#ifndef PIXLORE_CODECS_BASE_REGIONROWITERATOR_H
#define PIXLORE_CODECS_BASE_REGIONROWITERATOR_H

#include "pixlore/codecs/RowIteratorInterface.h"

#include <cstdint>
#include <vector>

namespace Pixlore {

// The calling order and the region of a frame's row iterator, for codecs to
// derive from: they read whole rows of the frame, and this class crops them
// to the region. A pass runs from start to finish over the region's rows;
// within a pass rows are read in increasing order, each at most once, and
// only when asked for. Calls out of order raise FormatCodecException
// "Invalid parameter" (6) instead of touching anything: getRow without a
// current row (before start, past the last row, after finish, after the
// region changed) or into a buffer shorter than a row.
class RegionRowIterator : public SubRegionRowIteratorInterface {
public:
    int32_t getBytesPerRow() const override;
    void getRow(DataBuffer& row) override;
    // True while the pass runs, including the step past the last row; false
    // outside a pass and for steps beyond the end.
    bool next() override;
    int32_t getRowCount() const override;
    int32_t getWidth() const override;
    void start() override;
    void finish() override;
    void resetRegion() override;
    void setFirst(int32_t row, int32_t column) override;
    void getFirst(int32_t& row, int32_t& column) const override;
    void setLast(int32_t row, int32_t column) override;
    void getLast(int32_t& row, int32_t& column) const override;

protected:
    // The frame's height and width and the bits of one delivered pixel (1, 8,
    // 16, 32 or 64). Negative sizes, other bits, or rows beyond the 32-bit
    // byte range raise "Invalid parameter".
    RegionRowIterator(int32_t height, int32_t width, int32_t bitsPerPixel);

    // Bytes of one whole row of the frame.
    int32_t _frameRowBytes() const { return _frameRowByteCount; }
    // The pass has stepped past its last row.
    bool _pastLastRow() const { return _state == kPastEnd; }

    // A pass over the region begins (again); the first row it reads is at
    // least the region's first.
    virtual void _beginRows() {}
    // Fills row (_frameRowBytes bytes) with the frame's row index.
    virtual void _readRow(int32_t index, uint8_t* row) = 0;
    // The frame's row index: by default read into own with _readRow; a
    // codec that already holds the row as delivered answers where, saving
    // a copy. Valid until the next call or the end of the pass.
    virtual const uint8_t* _frameRow(int32_t index, uint8_t* own)
    {
        _readRow(index, own);
        return own;
    }
    // The pass ends; free what it held.
    virtual void _endRows() {}

private:
    enum State { kIdle, kRunning, kPastEnd };

    // Last before first in either direction: no rows at all.
    bool _isEmpty() const;
    void _endPass();
    void _copyRegion(const uint8_t* source, uint8_t* target) const;

    int32_t _height;
    int32_t _width;
    int32_t _bitsPerPixel;
    int32_t _frameRowByteCount;
    int32_t _firstRow;
    int32_t _firstColumn;
    int32_t _lastRow;
    int32_t _lastColumn;
    State _state;
    bool _passOpen; // _beginRows was called and _endRows not yet
    int32_t _currentRow;
    int32_t _loadedRow; // the frame row at _loaded, -1 for none
    const uint8_t* _loaded;
    std::vector<uint8_t> _row;
};

} // namespace Pixlore

#endif
