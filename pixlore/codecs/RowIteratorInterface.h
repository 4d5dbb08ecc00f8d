#ifndef PIXLORE_CODECS_ROWITERATORINTERFACE_H
#define PIXLORE_CODECS_ROWITERATORINTERFACE_H

#include "pixlore/models/PixelRegion.h"
#include "pixlore/runtime/DataBuffer.h"

#include <cstdint>

namespace Pixlore {

// Pixel rows, top of the image first. Consumers call getRowCount and
// getWidth, then start, then for every row getRow and next, then finish.
// Rows are laid out as the library's data types: 1-bit pixels eight to a
// byte with the first in the most significant bit, 8-bit pixels one byte
// each, RGB pixels four bytes red, green, blue, alpha.
class RowIteratorInterface {
public:
    virtual ~RowIteratorInterface();
    virtual int32_t getBytesPerRow() const = 0;
    // Copies the current row into row, which holds at least getBytesPerRow bytes.
    virtual void getRow(DataBuffer& row) = 0;
    // Advances to the following row; false asks the consumer to stop. A call
    // after the last row does no harm.
    virtual bool next() = 0;
    virtual int32_t getRowCount() const = 0;
    virtual int32_t getWidth() const = 0;
    // Positions on the first row.
    virtual void start() = 0;
    // Ends the iteration and frees what it holds.
    virtual void finish() = 0;
};

// A row iterator that can be held to a region of its frame, corners
// inclusive and clamped into the frame. While a region is set the row count,
// the width and the rows are the region's.
class SubRegionRowIteratorInterface : public RowIteratorInterface {
public:
    // The whole frame.
    virtual void resetRegion() = 0;
    virtual void setFirst(int32_t row, int32_t column) = 0;
    virtual void getFirst(int32_t& row, int32_t& column) const = 0;
    virtual void setLast(int32_t row, int32_t column) = 0;
    virtual void getLast(int32_t& row, int32_t& column) const = 0;
};

// A region iterator that delivers its rows scaled down to a target size.
class SubSamplingRowIteratorInterface : public SubRegionRowIteratorInterface {
public:
    virtual void setTargetSize(const Size& target) = 0;
};

} // namespace Pixlore

#endif
