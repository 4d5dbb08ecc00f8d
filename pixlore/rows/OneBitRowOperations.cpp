#include "pixlore/rows/OneBitRowOperations.h"

#include "pixlore/runtime/BitRun.h"

#include <new>

namespace Pixlore {

namespace {

// Calls place(offset, length, value) for each run of the count bits of the
// row from bit first; offsets count from the first bit.
template <class Place>
void forEachRowRun(const void* row, int64_t first, int count, bool onesOnly, Place place)
{
    BitCursor cursor(row, first);
    for (int offset = 0; offset < count;) {
        int value;
        int run = scanBitRun(cursor, count - offset, value);
        if (value || !onesOnly)
            place(offset, run, value);
        offset += run;
    }
}

// Bytes with their bits in the opposite order, worked out by the compiler
// so that loading the library runs nothing for it.
struct ReversedBytes {
    uint8_t table[256] = {};
    constexpr ReversedBytes()
    {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned r = 0;
            for (int b = 0; b < 8; ++b)
                r |= ((v >> b) & 1u) << (7 - b);
            table[v] = static_cast<uint8_t>(r);
        }
    }
};

constexpr ReversedBytes kReversed;

inline unsigned bitAt(const uint8_t* row, int64_t bit)
{
    return (row[bit >> 3] >> (7 - (bit & 7))) & 1u;
}

// Bits 0 to count - 1 of out become the row's bits last, last - 1, and so
// on; only bits of that range are read.
void gatherReversed(uint8_t* out, const uint8_t* row, int64_t last, int count)
{
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        int64_t first = last - k - 7;
        const uint8_t* p = row + (first >> 3);
        int o = static_cast<int>(first & 7);
        unsigned bits = o ? ((unsigned(p[0]) << o) | (unsigned(p[1]) >> (8 - o))) & 0xFFu : p[0];
        out[k >> 3] = kReversed.table[bits];
    }
    if (k < count) {
        unsigned byte = 0;
        for (int j = k; j < count; ++j)
            byte |= bitAt(row, last - j) << (7 - (j - k));
        out[k >> 3] = static_cast<uint8_t>(byte);
    }
}

// Bits 0 to count - 1 of out become the column bits of the rows from at,
// stride bytes apart (a negative stride walks upwards).
void gatherColumn(uint8_t* out, const uint8_t* at, ptrdiff_t stride, uint8_t mask, int count)
{
    for (int k = 0; k < count; k += 8) {
        unsigned byte = 0;
        int n = count - k < 8 ? count - k : 8;
        for (int b = 0; b < n; ++b, at += stride)
            byte |= unsigned((*at & mask) != 0) << (7 - b);
        out[k >> 3] = static_cast<uint8_t>(byte);
    }
}

// Writes count bits made by gather (gather(out, offset, n) makes bits
// offset to offset + n - 1 of the sequence) to dst from dstBit, a chunk at a
// time through a buffer on the stack; only their 1 bits with onesOnly.
template <class Gather>
void placeGathered(void* dst, int64_t dstBit, int count, bool onesOnly, Gather gather)
{
    const int kChunkBits = 512;
    uint8_t chunk[kChunkBits / 8];
    for (int done = 0; done < count;) {
        int n = count - done < kChunkBits ? count - done : kChunkBits;
        gather(chunk, done, n);
        if (onesOnly) {
            BitCursor cursor(chunk, 0);
            paintOneBits(cursor, dst, static_cast<int>(dstBit + done), n);
        } else {
            copyBits(dst, static_cast<int>(dstBit + done), chunk, 0, n);
        }
        done += n;
    }
}

// Sets or clears the column bit of count rows from the byte at.
void setColumnRun(uint8_t* at, ptrdiff_t stride, uint8_t mask, int count, int value)
{
    if (value) {
        for (int i = 0; i < count; ++i, at += stride)
            *at = static_cast<uint8_t>(*at | mask);
    } else {
        uint8_t keep = static_cast<uint8_t>(~mask);
        for (int i = 0; i < count; ++i, at += stride)
            *at = static_cast<uint8_t>(*at & keep);
    }
}

// The first of the length positions that a run at offset takes when the
// run is laid backwards from last.
inline int64_t backwards(int64_t last, int offset, int length)
{
    return last - offset - length + 1;
}

// Rows firstRow + i of the column take the source bits first + i, or with
// reversed the rows firstRow + count - 1 - i; run by run.
void writeColumn(uint8_t* column, ptrdiff_t stride, uint8_t mask, int64_t firstRow, bool reversed,
                 const uint8_t* source, int64_t first, int count, bool onesOnly)
{
    int64_t lastRow = firstRow + count - 1;
    forEachRowRun(source, first, count, onesOnly, [&](int offset, int run, int value) {
        int64_t row = reversed ? backwards(lastRow, offset, run) : firstRow + offset;
        setColumnRun(column + row * stride, stride, mask, run, value);
    });
}

uint8_t columnMask(int column)
{
    return static_cast<uint8_t>(0x80u >> (column & 7));
}


} // namespace

namespace OneBitRows {

// Row stitchers ---------------------------------------------------------------

RowStitcherOf::RowStitcherOf(bool mirrored, bool onesOnly) : _mirrored(mirrored), _onesOnly(onesOnly)
{
}

void RowStitcherOf::setTileRow(int rowBytes, int index)
{
    _rowOffset = ptrdiff_t(index) * rowBytes;
}

void RowStitcherOf::setOutputRow(void* row, int start, int count)
{
    _out = static_cast<uint8_t*>(row);
    _position = _mirrored ? int64_t(start) + count - 1 : start;
}

void RowStitcherOf::stitch(const void* tileData, int start, int count)
{
    if (count <= 0)
        return;
    const uint8_t* tileRow = static_cast<const uint8_t*>(tileData) + _rowOffset;
    if (!_mirrored) {
        if (_onesOnly) {
            BitCursor cursor(tileRow, start);
            paintOneBits(cursor, _out, static_cast<int>(_position), count);
        } else {
            copyBits(_out, static_cast<int>(_position), tileRow, start, count);
        }
        _position += count;
        return;
    }
    // Output bit P - i takes tile bit s + i: the tile bits reversed, laid from P - n + 1.
    int64_t last = int64_t(start) + count - 1;
    placeGathered(_out, _position - count + 1, count, _onesOnly, [&](uint8_t* out, int offset, int n) {
        gatherReversed(out, tileRow, last - offset, n);
    });
    _position -= count;
}

// Column stitchers ------------------------------------------------------------

ColumnStitcherOf::ColumnStitcherOf(int kind, bool onesOnly) : _reversed(kind == kColumnReversed), _onesOnly(onesOnly)
{
}

void ColumnStitcherOf::setTileRow(int rowBytes, int index)
{
    _stride = rowBytes;
    _columnByte = index >> 3;
    _mask = columnMask(index);
}

void ColumnStitcherOf::setOutputRow(void* row, int start, int count)
{
    _out = static_cast<uint8_t*>(row);
    _position = _reversed ? int64_t(start) + count - 1 : start;
}

void ColumnStitcherOf::stitch(const void* tileData, int start, int count)
{
    if (count <= 0)
        return;
    const uint8_t* at = static_cast<const uint8_t*>(tileData) + ptrdiff_t(start) * _stride + _columnByte;
    if (_reversed) {
        // Output bit P - i takes row s + i: the rows read upwards, laid from P - n + 1.
        const uint8_t* bottom = at + ptrdiff_t(count - 1) * _stride;
        placeGathered(_out, _position - count + 1, count, _onesOnly, [&](uint8_t* out, int offset, int n) {
            gatherColumn(out, bottom - ptrdiff_t(offset) * _stride, -_stride, _mask, n);
        });
        _position -= count;
    } else {
        placeGathered(_out, _position, count, _onesOnly, [&](uint8_t* out, int offset, int n) {
            gatherColumn(out, at + ptrdiff_t(offset) * _stride, _stride, _mask, n);
        });
        _position += count;
    }
}

// Row splitters ---------------------------------------------------------------

RowSplitterOf::RowSplitterOf(int kind, bool onesOnly) : _mirrored(kind == kRightToLeft), _onesOnly(onesOnly)
{
}

void RowSplitterOf::setSourceRow(const void* row, int width)
{
    _source = static_cast<const uint8_t*>(row);
    _width = width;
}

void RowSplitterOf::setTileColumn(int, int)
{
}

void RowSplitterOf::split(void* tileData, int tileIndex, int sourceIndex, int count)
{
    if (count <= 0)
        return;
    if (!_mirrored) {
        if (_onesOnly) {
            BitCursor cursor(_source, sourceIndex);
            paintOneBits(cursor, tileData, tileIndex, count);
        } else {
            copyBits(tileData, tileIndex, _source, sourceIndex, count);
        }
        return;
    }
    // Tile bit t + i takes source bit width - 1 - s - i.
    int64_t last = _width - 1 - sourceIndex;
    placeGathered(tileData, tileIndex, count, _onesOnly, [&](uint8_t* out, int offset, int n) {
        gatherReversed(out, _source, last - offset, n);
    });
}

// Column splitters ------------------------------------------------------------

ColumnSplitterOf::ColumnSplitterOf(int kind, bool onesOnly) : _reversed(kind == kColumnReversed), _onesOnly(onesOnly)
{
}

void ColumnSplitterOf::setSourceRow(const void* row, int width)
{
    _source = static_cast<const uint8_t*>(row);
    _width = width;
}

void ColumnSplitterOf::setTileColumn(int stride, int column)
{
    _stride = (ptrdiff_t(stride) + 7) >> 3;
    _columnByte = column >> 3;
    _mask = columnMask(column);
}

void ColumnSplitterOf::split(void* tileData, int tileIndex, int sourceIndex, int count)
{
    if (count <= 0)
        return;
    int64_t first = _reversed ? _width - sourceIndex - count : sourceIndex;
    writeColumn(static_cast<uint8_t*>(tileData) + _columnByte, _stride, _mask, tileIndex, _reversed, _source, first,
                count, _onesOnly);
}

} // namespace OneBitRows

// Copiers ---------------------------------------------------------------------

void OneBitPixelCopier::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    copyBits(dst, dstIndex, src, srcIndex, count);
}

void OneBitPixelCopier::fill(void* dst, int index, PixelValue value, int count)
{
    setBitRun(dst, value.lowByte() != 0, index, count);
}

void OneBitTransparentPixelCopier::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    BitCursor cursor(src, srcIndex);
    paintOneBits(cursor, dst, dstIndex, count);
}

OneBitColumnPixelCopier::OneBitColumnPixelCopier(int kind) : _reversed(kind == kColumnReversed)
{
}

void OneBitColumnPixelCopier::setColumn(int strideBytes, int column)
{
    _stride = strideBytes;
    _columnByte = column >> 3;
    _mask = columnMask(column);
}

void OneBitColumnPixelCopier::copy(void* dst, int firstRow, const void* src, int srcIndex, int count)
{
    if (count <= 0)
        return;
    writeColumn(static_cast<uint8_t*>(dst) + _columnByte, _stride, _mask, firstRow, _reversed,
                static_cast<const uint8_t*>(src), srcIndex, count, false);
}

// The run scanner -------------------------------------------------------------

BitonalScanner::~BitonalScanner() = default;

OneBitScanner::OneBitScanner(int width) : _width(width > 0 ? width : 0)
{
}

void OneBitScanner::startRow(const void* row)
{
    _row = static_cast<const uint8_t*>(row);
    _cursorBit = 0;
    _runStart = _runEnd = 0;
    _runValue = 0;
    _bitsLeft = _row ? _width : 0;
}

int OneBitScanner::runAt(int x, int* value)
{
    while (x >= _runEnd && _bitsLeft > 0) {
        BitCursor cursor(_row, _cursorBit);
        int run = scanBitRun(cursor, _bitsLeft, _runValue);
        _cursorBit += run;
        _runStart = _runEnd;
        _runEnd += run;
        _bitsLeft -= run;
    }
    if (x < _runStart || x >= _runEnd)
        return 0;
    if (value)
        *value = _runValue;
    return _runEnd - x;
}

BitonalScanner* createBitonalScanner(int width)
{
    return new (std::nothrow) OneBitScanner(width);
}

// Factories -------------------------------------------------------------------

RowStitcher* createOneBitRowStitcher(int kind, bool keyed)
{
    switch (kind) {
    case kLeftToRight:
    case kRightToLeft:
        if (keyed)
            return new (std::nothrow) OneBitTransparentRowRowStitcher(kind);
        if (kind == kLeftToRight)
            return new (std::nothrow) OneBitLeftRightRowStitcher();
        return new (std::nothrow) OneBitRightLeftRowStitcher();
    case kColumnForward:
    case kColumnReversed:
        if (keyed)
            return new (std::nothrow) OneBitTransparentColumnRowStitcher(kind);
        return new (std::nothrow) OneBitColumnRowStitcher(kind);
    default:
        return nullptr;
    }
}

RowSplitter* createOneBitRowSplitter(int kind, bool keyed)
{
    if (kind == kColumnForward || kind == kColumnReversed) {
        if (keyed)
            return new (std::nothrow) OneBitTransparentColumnRowSplitter(kind);
        return new (std::nothrow) OneBitColumnRowSplitter(kind);
    }
    if (keyed)
        return new (std::nothrow) OneBitTransparentRowSplitter(kind);
    return new (std::nothrow) OneBitRowSplitter(kind);
}

PixelCopier* createOneBitPixelCopier(bool keyed)
{
    if (keyed)
        return new (std::nothrow) OneBitTransparentPixelCopier();
    return new (std::nothrow) OneBitPixelCopier();
}

} // namespace Pixlore
