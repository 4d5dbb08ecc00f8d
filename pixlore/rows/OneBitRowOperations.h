#ifndef PIXLORE_ROWS_ONEBITROWOPERATIONS_H
#define PIXLORE_ROWS_ONEBITROWOPERATIONS_H

#include "pixlore/rows/RowOperations.h"

#include <cstddef>
#include <cstdint>

namespace Pixlore {

// The row operations of one-bit data. Every index, start and count is a bit
// index or a number of bits; tile rows are rowBytes bytes apart. Keyed
// members write only the 1 bits of their source: 0 bits are transparent.
// Runs of equal bits are written whole.

namespace OneBitRows {

// Kinds 0 and 1; only 1 bits with onesOnly.
class RowStitcherOf : public RowStitcher {
public:
    void setTileRow(int rowBytes, int index) override;
    void setOutputRow(void* row, int start, int count) override;
    void stitch(const void* tileData, int start, int count) override;

protected:
    RowStitcherOf(bool mirrored, bool onesOnly);

private:
    uint8_t* _out = nullptr;
    int64_t _position = 0;
    ptrdiff_t _rowOffset = 0;
    bool _mirrored;
    bool _onesOnly;
};

// Kinds 2 and 3: one column of the tile read downwards; no two-column mode.
class ColumnStitcherOf : public RowStitcher {
public:
    void setTileRow(int rowBytes, int index) override;
    void setOutputRow(void* row, int start, int count) override;
    void stitch(const void* tileData, int start, int count) override;

protected:
    ColumnStitcherOf(int kind, bool onesOnly);

private:
    uint8_t* _out = nullptr;
    int64_t _position = 0;
    ptrdiff_t _stride = 0;
    ptrdiff_t _columnByte = 0;
    uint8_t _mask = 0x80;
    bool _reversed;
    bool _onesOnly;
};

// Kinds 0 and 1.
class RowSplitterOf : public RowSplitter {
public:
    void setSourceRow(const void* row, int width) override;
    void setTileColumn(int stride, int column) override;
    void split(void* tileData, int tileIndex, int sourceIndex, int count) override;

protected:
    RowSplitterOf(int kind, bool onesOnly);

private:
    const uint8_t* _source = nullptr;
    int64_t _width = 0;
    bool _mirrored;
    bool _onesOnly;
};

// Kinds 2 and 3; the stride is given in pixels. No two-column mode.
class ColumnSplitterOf : public RowSplitter {
public:
    void setSourceRow(const void* row, int width) override;
    void setTileColumn(int stride, int column) override;
    void split(void* tileData, int tileIndex, int sourceIndex, int count) override;

protected:
    ColumnSplitterOf(int kind, bool onesOnly);

private:
    const uint8_t* _source = nullptr;
    int64_t _width = 0;
    ptrdiff_t _stride = 0;
    ptrdiff_t _columnByte = 0;
    uint8_t _mask = 0x80;
    bool _reversed;
    bool _onesOnly;
};

} // namespace OneBitRows

class OneBitLeftRightRowStitcher : public OneBitRows::RowStitcherOf {
public:
    OneBitLeftRightRowStitcher() : RowStitcherOf(false, false) {}
};

class OneBitRightLeftRowStitcher : public OneBitRows::RowStitcherOf {
public:
    OneBitRightLeftRowStitcher() : RowStitcherOf(true, false) {}
};

class OneBitTransparentRowRowStitcher : public OneBitRows::RowStitcherOf {
public:
    explicit OneBitTransparentRowRowStitcher(int kind) : RowStitcherOf(kind == kRightToLeft, true) {}
};

class OneBitColumnRowStitcher : public OneBitRows::ColumnStitcherOf {
public:
    explicit OneBitColumnRowStitcher(int kind) : ColumnStitcherOf(kind, false) {}
};

class OneBitTransparentColumnRowStitcher : public OneBitRows::ColumnStitcherOf {
public:
    explicit OneBitTransparentColumnRowStitcher(int kind) : ColumnStitcherOf(kind, true) {}
};

class OneBitRowSplitter : public OneBitRows::RowSplitterOf {
public:
    explicit OneBitRowSplitter(int kind) : RowSplitterOf(kind, false) {}
};

class OneBitTransparentRowSplitter : public OneBitRows::RowSplitterOf {
public:
    explicit OneBitTransparentRowSplitter(int kind) : RowSplitterOf(kind, true) {}
};

class OneBitColumnRowSplitter : public OneBitRows::ColumnSplitterOf {
public:
    explicit OneBitColumnRowSplitter(int kind) : ColumnSplitterOf(kind, false) {}
};

class OneBitTransparentColumnRowSplitter : public OneBitRows::ColumnSplitterOf {
public:
    explicit OneBitTransparentColumnRowSplitter(int kind) : ColumnSplitterOf(kind, true) {}
};

class OneBitPixelCopier : public PixelCopier {
public:
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
    // Sets the bits for a non-zero low byte, clears them otherwise.
    void fill(void* dst, int index, PixelValue value, int count) override;
};

class OneBitTransparentPixelCopier : public OneBitPixelCopier {
public:
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
};

// Rows strideBytes apart.
class OneBitColumnPixelCopier : public PixelColumnCopier {
public:
    explicit OneBitColumnPixelCopier(int kind);
    void setColumn(int strideBytes, int column) override;
    void copy(void* dst, int firstRow, const void* src, int srcIndex, int count) override;

private:
    ptrdiff_t _stride = 0;
    ptrdiff_t _columnByte = 0;
    uint8_t _mask = 0x80;
    bool _reversed;
};

// Finds, for pixels of a bitonal row taken from left to right, how far the
// run they lie in reaches.
class BitonalScanner {
public:
    virtual ~BitonalScanner();
    virtual void startRow(const void* row) = 0;
    // The pixels from x to the end of its run, with the run's bit in value;
    // 0 for an x before the current run (the scanner only moves forwards
    // within a row) or beyond the row.
    virtual int runAt(int x, int* value) = 0;
};

class OneBitScanner : public BitonalScanner {
public:
    explicit OneBitScanner(int width);
    void startRow(const void* row) override;
    int runAt(int x, int* value) override;

private:
    int _width;
    const uint8_t* _row = nullptr;
    int _runStart = 0;
    int _runEnd = 0;
    int _bitsLeft = 0;
    int _runValue = 0;
    int _cursorBit = 0;
};

// A new scanner for rows of width bits, or null when memory runs out.
BitonalScanner* createBitonalScanner(int width);

// The one-bit members of the factories.
RowStitcher* createOneBitRowStitcher(int kind, bool keyed);
RowSplitter* createOneBitRowSplitter(int kind, bool keyed);
PixelCopier* createOneBitPixelCopier(bool keyed);

} // namespace Pixlore

#endif
