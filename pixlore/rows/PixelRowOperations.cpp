/*
 * Moves pixels between tile data and image rows, straight, mirrored, or turned between a row and a
 * column, for pixels of one to eight bytes. Stitchers first get a tile row or column and an output
 * row; each stitch call then writes one run and moves a running position, so consecutive calls
 * fill the row piece by piece. Splitters and copiers keep no position and take both indices with
 * every run. Keyed members test each pixel and leave the destination's value where the test fails.
 * The explicit instantiations at the end make the template definitions available to other sources.
 */
#include "pixlore/rows/PixelRowOperations.h"

#include "pixlore/runtime/BlockCopy.h"

#include <climits>
#include <cstring>

namespace Pixlore {
namespace PixelRows {

namespace {

// Rows and tiles may lie at any byte address, so pixels move through memcpy,
// which compiles to one plain load or store.
template <class Pixel>
inline Pixel load(const uint8_t* base, ptrdiff_t index)
{
    Pixel pixel;
    // The size is cast to ptrdiff_t so that the offset stays signed and a negative index moves
    // backwards from base.
    std::memcpy(&pixel, base + index * ptrdiff_t(sizeof(Pixel)), sizeof(Pixel));
    return pixel;
}

template <class Pixel>
inline void store(uint8_t* base, ptrdiff_t index, Pixel pixel)
{
    std::memcpy(base + index * ptrdiff_t(sizeof(Pixel)), &pixel, sizeof(Pixel));
}

// One block move of a run of pixels.
template <class Pixel>
inline void moveRun(uint8_t* dst, ptrdiff_t dstIndex, const uint8_t* src, ptrdiff_t srcIndex, int count)
{
    // A negative count would turn into a huge size here, so callers must rule it out first. The
    // product is formed in size_t because it can exceed an int: 300,000,000 pixels of 8 bytes take
    // 2,400,000,000 bytes.
    size_t bytes = size_t(unsigned(count)) * sizeof(Pixel);
    uint8_t* to = dst + dstIndex * ptrdiff_t(sizeof(Pixel));
    const uint8_t* from = src + srcIndex * ptrdiff_t(sizeof(Pixel));
    // The length of copyBytes is passed as an int, so longer runs go to memcpy, which requires
    // that the two ranges do not overlap.
    if (bytes <= size_t(INT_MAX))
        copyBytes(to, from, int(bytes));
    else
        std::memcpy(to, from, bytes);
}

// The pixels of a 64-bit word in the opposite order.
template <class Pixel>
inline uint64_t reversePixels(uint64_t word)
{
    if (sizeof(Pixel) == 8)
        return word;
    if (sizeof(Pixel) == 1)
        return __builtin_bswap64(word);
    // Swapping the halves is all that two 32-bit pixels need. For 16-bit pixels the neighbours
    // within each half are swapped as well: AAAABBBBCCCCDDDD becomes CCCCDDDDAAAABBBB and then
    // DDDDCCCCBBBBAAAA.
    word = (word >> 32) | (word << 32);
    if (sizeof(Pixel) == 2)
        word = ((word >> 16) & 0x0000FFFF0000FFFFull) | ((word & 0x0000FFFF0000FFFFull) << 16);
    return word;
}

// dst[dstLast - i] = src[srcFirst + i]: a mirrored run, eight bytes at a time.
template <class Pixel>
inline void reverseRun(uint8_t* dst, ptrdiff_t dstLast, const uint8_t* src, ptrdiff_t srcFirst, int count)
{
    const ptrdiff_t perWord = ptrdiff_t(8 / sizeof(Pixel));
    const ptrdiff_t size = ptrdiff_t(sizeof(Pixel));
    ptrdiff_t i = 0;
    // With 16-bit pixels, count 6 and dstLast 5, the first word takes source pixels 0 to 3 and
    // lands on destination pixels 2 to 5; the loop below then puts pixel 4 at 1 and pixel 5 at 0.
    // Reversing a run in place would not work, since the early stores overwrite pixels that are
    // still to be read.
    for (; i + perWord <= count; i += perWord) {
        uint64_t word;
        std::memcpy(&word, src + (srcFirst + i) * size, 8);
        word = reversePixels<Pixel>(word);
        // The word starts at its lowest destination pixel, which is perWord - 1 below the one that
        // takes source pixel i.
        std::memcpy(dst + (dstLast - i - perWord + 1) * size, &word, 8);
    }
    for (; i < count; ++i)
        store<Pixel>(dst, dstLast - i, load<Pixel>(src, srcFirst + i));
}

// Writes the pixel where it passes the test and the old value elsewhere:
// the same bytes as a skipped store, without a branch per pixel.
template <class Pixel, class Test>
inline void storeIfPasses(const Test& test, uint8_t* dst, ptrdiff_t index, Pixel pixel)
{
    store<Pixel>(dst, index, test.passes(pixel) ? pixel : load<Pixel>(dst, index));
}

// src[i] goes to dst[i] where it passes the test, a word of pixels at a time.
template <class Pixel, class Test>
inline void keyedRun(const Test& test, uint8_t* dst, const uint8_t* src, int count)
{
    const ptrdiff_t perWord = ptrdiff_t(8 / sizeof(Pixel));
    const ptrdiff_t size = ptrdiff_t(sizeof(Pixel));
    ptrdiff_t i = 0;
    // A count of zero or less enters neither loop, so callers need no check of their own.
    for (; i + perWord <= count; i += perWord) {
        uint64_t from, to;
        std::memcpy(&from, src + i * size, 8);
        std::memcpy(&to, dst + i * size, 8);
        // Lanes of skipped pixels are all ones in keep, so the merge takes the old destination
        // there and the source elsewhere. The whole word is written back, so the destination must
        // be readable even where nothing changes.
        uint64_t keep = test.failing(from);
        to = (from & ~keep) | (to & keep);
        std::memcpy(dst + i * size, &to, 8);
    }
    // The tail uses passes() where the words used failing(); the two must agree for every pixel,
    // or the result would depend on where in the run a pixel lies.
    for (; i < count; ++i)
        storeIfPasses<Pixel>(test, dst, i, load<Pixel>(src, i));
}

// Pixels per tile row of rowBytes bytes.
template <class Pixel>
inline ptrdiff_t pixelsPerRow(int rowBytes)
{
    // The division drops a remainder, so rowBytes has to be a multiple of the pixel size for row
    // offsets to be exact: 64 bytes hold 16 pixels of 32 bits.
    return ptrdiff_t(rowBytes) / ptrdiff_t(sizeof(Pixel));
}

// The pixel of source index i of a row of width pixels, as laid out by the
// splitters: from the left, or mirrored.
inline ptrdiff_t sourcePosition(bool mirrored, ptrdiff_t width, ptrdiff_t index)
{
    // In a mirrored row of width 10, index 3 is the pixel at 6 and index 9 the one at 0.
    return mirrored ? width - 1 - index : index;
}

// Fills count pixels with the value's low bits of the pixel's width.
template <class Pixel>
void fillPixels(void* dst, int index, const PixelValue& value, int count)
{
    uint8_t* at = static_cast<uint8_t*>(dst) + ptrdiff_t(index) * ptrdiff_t(sizeof(Pixel));
    // These tests are constants for a given Pixel, so one branch remains in effect. The count is
    // handed on unchecked.
    if (sizeof(Pixel) == 1)
        fillBytes(at, value.lowByte(), count);
    else if (sizeof(Pixel) == 2)
        fillShorts(at, static_cast<uint16_t>(value.lowWord), count);
    else if (sizeof(Pixel) == 4)
        fillWords(at, value.lowWord, count);
    else
        fillDoubleWords(at, value.lowWord, value.highWord, count);
}

} // namespace

// Row stitchers ---------------------------------------------------------------

template <class Pixel>
void RowStitcherState<Pixel>::setTileRow(int rowBytes, int index)
{
    // Kept in pixels rather than bytes, so that stitch can add its start directly: row 3 of
    // 64-byte rows of 16-bit pixels begins at 3 * 32 = 96.
    _rowOffset = ptrdiff_t(index) * pixelsPerRow<Pixel>(rowBytes);
}

template <class Pixel>
void RowStitcherState<Pixel>::setOutputRow(void* row, int start, int count)
{
    _out = static_cast<uint8_t*>(row);
    // A mirrored row is filled from its right end, so it begins at the last pixel of the span:
    // start 10 and count 5 give 14.
    _position = _mirrored ? ptrdiff_t(start) + count - 1 : start;
}

template <class Pixel>
void LeftRightRowStitcher<Pixel>::stitch(const void* tileData, int start, int count)
{
    // The guard also protects the running position, which a negative count would move backwards.
    if (count <= 0)
        return;
    moveRun<Pixel>(this->_out, this->_position, static_cast<const uint8_t*>(tileData), this->_rowOffset + start, count);
    // The next call continues right behind this run, whichever tile it reads from.
    this->_position += count;
}

template <class Pixel>
void RightLeftRowStitcher<Pixel>::stitch(const void* tileData, int start, int count)
{
    if (count <= 0)
        return;
    // The first tile pixel goes to the current position and the rest to its left. From position
    // 14, a run of 3 fills 14, 13 and 12, and the next run starts at 11.
    reverseRun<Pixel>(this->_out, this->_position, static_cast<const uint8_t*>(tileData), this->_rowOffset + start,
                      count);
    this->_position -= count;
}

template <class Pixel, class Test>
void TransparentRowRowStitcher<Pixel, Test>::stitch(const void* tileData, int start, int count)
{
    if (count <= 0)
        return;
    const uint8_t* tile = static_cast<const uint8_t*>(tileData);
    ptrdiff_t from = this->_rowOffset + start;
    const ptrdiff_t size = ptrdiff_t(sizeof(Pixel));
    if (!this->_mirrored) {
        // keyedRun takes pointers to the first pixel, so both indices are scaled to bytes here.
        // The position advances by the full count, whether or not pixels were skipped, which keeps
        // later runs aligned.
        keyedRun<Pixel>(_test, this->_out + this->_position * size, tile + from * size, count);
        this->_position += count;
        return;
    }
    // The mirrored direction has no word-wise form and tests one pixel at a time.
    for (ptrdiff_t i = 0; i < count; ++i)
        storeIfPasses<Pixel>(_test, this->_out, this->_position - i, load<Pixel>(tile, from + i));
    this->_position -= count;
}

// Column stitchers ------------------------------------------------------------

template <class Pixel, class Interface>
void ColumnStitcherState<Pixel, Interface>::setTileRow(int rowBytes, int index)
{
    // The stride is the distance in pixels between two tile pixels of the same column, so adding
    // it moves down one row.
    _stride = pixelsPerRow<Pixel>(rowBytes);
    _column = index;
}

template <class Pixel, class Interface>
void ColumnStitcherState<Pixel, Interface>::setOutputRow(void* row, int start, int count)
{
    _out = static_cast<uint8_t*>(row);
    // A reversed column is still read downwards; it is the output that runs from right to left,
    // beginning at the last pixel of the span.
    _position = _reversed ? ptrdiff_t(start) + count - 1 : start;
}

template <class Pixel>
void ColumnRowStitcher<Pixel>::setOutputRow(void* row, int start, int count)
{
    ColumnStitcherState<Pixel, ColumnStitcher>::setOutputRow(row, start, count);
    // Each new output row falls back to one column, so a second row has to be set again after this
    // call and before stitch.
    _out2 = nullptr;
}

template <class Pixel>
void ColumnRowStitcher<Pixel>::setSecondOutputRow(void* row2, int neighbour)
{
    _out2 = static_cast<uint8_t*>(row2);
    _neighbour = neighbour < 0 ? -1 : 1;
}

template <class Pixel>
void ColumnRowStitcher<Pixel>::stitch(const void* tileData, int start, int count)
{
    if (count <= 0)
        return;
    const uint8_t* tile = static_cast<const uint8_t*>(tileData);
    const ptrdiff_t stride = this->_stride, step = this->_reversed ? -1 : 1, at = this->_position;
    // Start counts tile rows here: with a stride of 32, start 2 and column 5 reading begins at
    // pixel 69 and goes on at 101.
    ptrdiff_t from = ptrdiff_t(start) * stride + this->_column;
    if (_out2) {
        // One pass down the tile fills two output rows, the second from the column next to the
        // first. Both use the same output position, so the second row must have room for the same
        // span.
        for (ptrdiff_t i = 0; i < count; ++i, from += stride) {
            store<Pixel>(this->_out, at + step * i, load<Pixel>(tile, from));
            store<Pixel>(_out2, at + step * i, load<Pixel>(tile, from + _neighbour));
        }
    } else {
        for (ptrdiff_t i = 0; i < count; ++i, from += stride)
            store<Pixel>(this->_out, at + step * i, load<Pixel>(tile, from));
    }
    // Moves left for a reversed column and right otherwise, ready for the tile that comes next.
    this->_position += step * count;
}

template <class Pixel, class Test>
void TransparentColumnRowStitcher<Pixel, Test>::stitch(const void* tileData, int start, int count)
{
    if (count <= 0)
        return;
    const uint8_t* tile = static_cast<const uint8_t*>(tileData);
    const ptrdiff_t stride = this->_stride, step = this->_reversed ? -1 : 1, at = this->_position;
    ptrdiff_t from = ptrdiff_t(start) * stride + this->_column;
    // A skipped pixel still uses up its place in the output, since the index follows i and not the
    // number of stores.
    for (ptrdiff_t i = 0; i < count; ++i, from += stride)
        storeIfPasses<Pixel>(_test, this->_out, at + step * i, load<Pixel>(tile, from));
    this->_position += step * count;
}

// Row splitters ---------------------------------------------------------------

template <class Pixel>
void RowSplitterOf<Pixel>::split(void* tileData, int tileIndex, int sourceIndex, int count)
{
    if (count <= 0)
        return;
    uint8_t* tile = static_cast<uint8_t*>(tileData);
    // The mirrored case is turned into a forward read of the source: for width 10, sourceIndex 2
    // and count 3 it reads pixels 5, 6 and 7 and stores them at tileIndex + 2, + 1 and + 0.
    if (!_reversed)
        moveRun<Pixel>(tile, tileIndex, _source, sourceIndex, count);
    else // tile pixel t + i takes source pixel width - 1 - s - i
        reverseRun<Pixel>(tile, ptrdiff_t(tileIndex) + count - 1, _source, _width - sourceIndex - count, count);
}

template <class Pixel, class Test>
void TransparentRowSplitter<Pixel, Test>::split(void* tileData, int tileIndex, int sourceIndex, int count)
{
    uint8_t* tile = static_cast<uint8_t*>(tileData);
    const ptrdiff_t size = ptrdiff_t(sizeof(Pixel));
    if (!_reversed) {
        // No check of count is needed, as keyedRun and the loop below do nothing for zero or less.
        keyedRun<Pixel>(_test, tile + tileIndex * size, _source + sourceIndex * size, count);
        return;
    }
    for (ptrdiff_t i = 0; i < count; ++i)
        storeIfPasses<Pixel>(_test, tile, tileIndex + i, load<Pixel>(_source, _width - 1 - sourceIndex - i));
}

// Column splitters ------------------------------------------------------------

template <class Pixel>
void ColumnRowSplitter<Pixel>::setSourceRow(const void* row, int width)
{
    SplitterState<ColumnSplitter>::setSourceRow(row, width);
    // A second source row lasts only until the next source row is set, so setSecondSourceRow must
    // follow this call.
    _source2 = nullptr;
}

template <class Pixel>
void ColumnRowSplitter<Pixel>::setSecondSourceRow(const void* row2, int neighbour)
{
    _source2 = static_cast<const uint8_t*>(row2);
    _neighbour = neighbour <= 0 ? -1 : 1;
}

template <class Pixel>
void ColumnRowSplitter<Pixel>::split(void* tileData, int tileIndex, int sourceIndex, int count)
{
    uint8_t* tile = static_cast<uint8_t*>(tileData);
    // Tile index counts rows of the tile and _stride is in pixels, so this is the pixel where the
    // run enters its column.
    ptrdiff_t to = ptrdiff_t(tileIndex) * _stride + _column;
    for (ptrdiff_t i = 0; i < count; ++i, to += _stride) {
        ptrdiff_t from = sourcePosition(_reversed, _width, sourceIndex + i);
        store<Pixel>(tile, to, load<Pixel>(_source, from));
        // The second row is read at the same position as the first, mirrored with the same width,
        // and goes to the column beside it.
        if (_source2)
            store<Pixel>(tile, to + _neighbour, load<Pixel>(_source2, from));
    }
}

template <class Pixel, class Test>
void TransparentColumnRowSplitter<Pixel, Test>::split(void* tileData, int tileIndex, int sourceIndex, int count)
{
    uint8_t* tile = static_cast<uint8_t*>(tileData);
    ptrdiff_t to = ptrdiff_t(tileIndex) * _stride + _column;
    // Tile rows advance for skipped pixels too, so each source pixel keeps its own row.
    for (ptrdiff_t i = 0; i < count; ++i, to += _stride)
        storeIfPasses<Pixel>(_test, tile, to, load<Pixel>(_source, sourcePosition(_reversed, _width, sourceIndex + i)));
}

// Copiers ---------------------------------------------------------------------

template <class Pixel>
void PixelCopierOf<Pixel>::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    // moveRun cannot take a negative count, hence the check.
    if (count > 0)
        moveRun<Pixel>(static_cast<uint8_t*>(dst), dstIndex, static_cast<const uint8_t*>(src), srcIndex, count);
}

template <class Pixel>
void PixelCopierOf<Pixel>::fill(void* dst, int index, PixelValue value, int count)
{
    fillPixels<Pixel>(dst, index, value, count);
}

template <class Pixel, class Test>
TransparentPixelCopier<Pixel, Test>::TransparentPixelCopier(const PixelValue& key) : _test(key)
{
}

template <class Pixel, class Test>
void TransparentPixelCopier<Pixel, Test>::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    const ptrdiff_t size = ptrdiff_t(sizeof(Pixel));
    // Pixels that fail the test keep the destination's value.
    keyedRun<Pixel>(_test, static_cast<uint8_t*>(dst) + dstIndex * size, static_cast<const uint8_t*>(src) + srcIndex * size,
                    count);
}

template <class Pixel, class Test>
void TransparentPixelCopier<Pixel, Test>::fill(void* dst, int index, PixelValue value, int count)
{
    fillPixels<Pixel>(dst, index, value, count);
}

template <class Pixel>
ColumnPixelCopier<Pixel>::ColumnPixelCopier(int kind) : _reversed(kind == kColumnReversed)
{
}

template <class Pixel>
void ColumnPixelCopier<Pixel>::setColumn(int stride, int column)
{
    // Both values are in pixels; copy scales them by the pixel size when it loads and stores.
    _stride = stride;
    _column = column;
}

template <class Pixel>
void ColumnPixelCopier<Pixel>::copy(void* dst, int firstRow, const void* src, int srcIndex, int count)
{
    uint8_t* to = static_cast<uint8_t*>(dst);
    const uint8_t* from = static_cast<const uint8_t*>(src);
    ptrdiff_t at = ptrdiff_t(firstRow) * _stride + _column;
    for (ptrdiff_t i = 0; i < count; ++i, at += _stride) {
        // Reversal happens within the run: srcIndex 4 and count 3 send source pixels 6, 5 and 4 to
        // successive rows. A reversed column copied in pieces therefore needs its source pieces in
        // opposite order.
        ptrdiff_t index = _reversed ? srcIndex + count - 1 - i : srcIndex + i;
        store<Pixel>(to, at, load<Pixel>(from, index));
    }
}

// Member functions are defined in this source file, so a template or width left out of these lists
// fails to link where it is used elsewhere.
#define PIXLORE_FOR_EACH_WIDTH(Template)                                                                   \
    template class Template<uint8_t>;                                                                      \
    template class Template<uint16_t>;                                                                     \
    template class Template<uint32_t>;                                                                     \
    template class Template<uint64_t>;

#define PIXLORE_FOR_EACH_KEYED_WIDTH(Template)                                                             \
    template class Template<uint8_t, KeyTest<uint8_t>>;                                                    \
    template class Template<uint16_t, KeyTest<uint16_t>>;                                                  \
    template class Template<uint32_t, KeyTest<uint32_t>>;                                                  \
    template class Template<uint64_t, KeyTest<uint64_t>>;

PIXLORE_FOR_EACH_WIDTH(LeftRightRowStitcher)
PIXLORE_FOR_EACH_WIDTH(RightLeftRowStitcher)
PIXLORE_FOR_EACH_WIDTH(ColumnRowStitcher)
PIXLORE_FOR_EACH_WIDTH(RowSplitterOf)
PIXLORE_FOR_EACH_WIDTH(ColumnRowSplitter)
PIXLORE_FOR_EACH_WIDTH(PixelCopierOf)
PIXLORE_FOR_EACH_WIDTH(ColumnPixelCopier)
PIXLORE_FOR_EACH_KEYED_WIDTH(TransparentRowRowStitcher)
PIXLORE_FOR_EACH_KEYED_WIDTH(TransparentColumnRowStitcher)
PIXLORE_FOR_EACH_KEYED_WIDTH(TransparentRowSplitter)
PIXLORE_FOR_EACH_KEYED_WIDTH(TransparentColumnRowSplitter)
PIXLORE_FOR_EACH_KEYED_WIDTH(TransparentPixelCopier)
template class TransparentRowRowStitcher<uint32_t, AlphaTest>;
// AlphaTest works on 32-bit pixels, so the keyed templates are paired with it for that width
// alone.
template class TransparentColumnRowStitcher<uint32_t, AlphaTest>;
template class TransparentPixelCopier<uint32_t, AlphaTest>;
template class TransparentRowSplitter<uint32_t, AlphaTest>;
template class TransparentColumnRowSplitter<uint32_t, AlphaTest>;

#undef PIXLORE_FOR_EACH_WIDTH
#undef PIXLORE_FOR_EACH_KEYED_WIDTH

} // namespace PixelRows
} // namespace Pixlore
