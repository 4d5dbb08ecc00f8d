#ifndef PIXLORE_ROWS_ROWOPERATIONS_H
#define PIXLORE_ROWS_ROWOPERATIONS_H

#include "pixlore/models/PixelValue.h"

namespace Pixlore {

// Every transfer between a row of a region and the tiles it crosses goes
// through these strategies, one implementation per pixel width and
// direction. Indices, starts and counts are in pixels (bits for one-bit
// data); nothing is written for a count of 0 or less. The operations check
// no indices: callers keep them inside the buffers they pass.

// The direction of an operation.
enum RowOperationKind : int32_t {
    kLeftToRight = 0,
    kRightToLeft = 1, // the whole row is mirrored
    kColumnForward = 2, // output pixel i comes from (or goes to) tile row i of one column
    kColumnReversed = 3,
};

// Assembles one output row from the tiles it crosses: setOutputRow once per
// row, then for each tile from left to right setTileRow and stitch. The
// running output position carries on from tile to tile.
class RowStitcher {
public:
    virtual ~RowStitcher();
    // Row kinds: the row r of tiles whose rows hold rowBytes bytes. Column
    // kinds: the column r of such tiles.
    virtual void setTileRow(int rowBytes, int index) = 0;
    virtual void setOutputRow(void* row, int start, int count) = 0;
    virtual void stitch(const void* tileData, int start, int count) = 0;
};

// A column stitcher that can fill a second output row, from the neighbouring
// column (-1 or +1), in the same pass, until the next setOutputRow.
class ColumnStitcher : public RowStitcher {
public:
    virtual void setSecondOutputRow(void* row2, int neighbour) = 0;
};

// Distributes one source row over the tiles it crosses: setSourceRow once per
// row, then split for each tile from left to right with the index into the
// tile, the index into the source row (from its left end) and the count.
class RowSplitter {
public:
    virtual ~RowSplitter();
    virtual void setSourceRow(const void* row, int width) = 0;
    // Column kinds: the tile stride in pixels and the column; nothing otherwise.
    virtual void setTileColumn(int stride, int column) = 0;
    virtual void split(void* tileData, int tileIndex, int sourceIndex, int count) = 0;
};

// A column splitter that also writes a second source row into the
// neighbouring column (-1 for zero or negative, +1 for positive) until the next setSourceRow.
class ColumnSplitter : public RowSplitter {
public:
    virtual void setSecondSourceRow(const void* row2, int neighbour) = 0;
};

// Copies or fills a run of pixels between two buffers.
class PixelCopier {
public:
    virtual ~PixelCopier();
    virtual void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) = 0;
    virtual void fill(void* dst, int index, PixelValue value, int count) = 0;
};

// Copies a run of pixels into one column of a buffer, rows stride pixels
// (bytes for one-bit data) apart; kind 3 reverses the run.
class PixelColumnCopier {
public:
    virtual ~PixelColumnCopier();
    virtual void setColumn(int stride, int column) = 0;
    virtual void copy(void* dst, int firstRow, const void* src, int srcIndex, int count) = 0;
};

// The factories return a new object that the caller deletes, or null for a
// data type outside 0 to 4 or when memory runs out. A keyed member skips
// source pixels equal to the key (whole pixels of the data type's width);
// for 32-bit data it may test the alpha byte instead (Rgba members). A keyed
// request without a key uses a zero key of pixel type 0. One-bit keyed
// members ignore the key: their 0 bits are transparent.

// Kinds 0 to 3; null for any other.
RowStitcher* createRowStitcher(int dataType, int kind, bool keyed, const PixelValue* key);
// Kinds 2 and 3 give column splitters; kind 1 mirrors, any other kind does not.
RowSplitter* createRowSplitter(int dataType, int kind, bool keyed, const PixelValue* key);
PixelCopier* createPixelCopier(int dataType, bool keyed, const PixelValue* key);
// Kind 3 reverses; any other kind copies forward.
PixelColumnCopier* createPixelColumnCopier(int dataType, int kind);

} // namespace Pixlore

#endif
