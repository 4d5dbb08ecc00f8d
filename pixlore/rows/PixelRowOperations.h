/*
 * Declares the templates that stitch tiles into rows, split rows into tiles and copy runs for
 * whole-byte pixels, together with the tests that decide which pixels a keyed member skips. Small
 * base classes hold the output or source row and the tile geometry, and the derived classes add
 * the loop for one direction. An object is set up through its setters before stitch, split or a
 * column copy runs, since its pointers start out null. A test offers the same decision for a
 * single pixel and for a 64-bit word of pixels, so that keyed runs can handle eight bytes at once.
 */
#ifndef PIXLORE_ROWS_PIXELROWOPERATIONS_H
#define PIXLORE_ROWS_PIXELROWOPERATIONS_H

#include "pixlore/rows/RowOperations.h"

#include <cstddef>
#include <cstdint>

namespace Pixlore {

// The row operations of 8-, 16-, 32- and 64-bit pixels: one template per
// role over the pixel type, and over the pixel test for the keyed members.
// The names the factories hand out follow below.
namespace PixelRows {

// Whole-lane masks of the lanes of a 64-bit word, each a pixel wide, that are zero.
template <class Pixel>
inline uint64_t zeroLanes(uint64_t word)
{
    // A lane as wide as the word is handled apart, because the shift by 64 bits below would be
    // undefined.
    if constexpr (sizeof(Pixel) == 8) {
        return word == 0 ? ~uint64_t(0) : 0;
    } else {
        // For 16-bit pixels laneMax is FFFF, ones is 0001 in every lane and belowTop is 7FFF in
        // every lane.
        const uint64_t laneMax = (uint64_t(1) << (8 * sizeof(Pixel))) - 1;
        const uint64_t ones = ~uint64_t(0) / laneMax;
        const uint64_t belowTop = ones * (laneMax >> 1);
        // A lane's top bit survives only when the lane is zero; no carry crosses lanes.
        uint64_t top = ~(((word & belowTop) + belowTop) | word | belowTop);
        // Each surviving top bit is moved to the bottom of its lane and multiplied up to a full
        // mask. With 16-bit lanes, 0000 0001 8000 0000 leaves top bits in the outer two and gives
        // FFFF 0000 0000 FFFF.
        return (top >> (8 * sizeof(Pixel) - 1)) * laneMax;
    }
}

// Whole pixels equal to the key (its low 8, 16, 32 or 64 bits) are skipped.
template <class Pixel>
struct KeyTest {
    // The key is cut to the pixel's width and then repeated by a multiplication: a low word of
    // 12345678 gives the 16-bit key 5678 and the keyWord 5678567856785678. The inner cast is
    // needed because ~ widens small types to int. For 64-bit pixels the factor is 1.
    explicit KeyTest(const PixelValue& key)
        : key(static_cast<Pixel>((uint64_t(key.highWord) << 32) | key.lowWord)),
          keyWord(uint64_t(this->key) * (~uint64_t(0) / (Pixel(~Pixel(0)))))
    {
    }
    // Must give the same answer as failing() does for a lane, since a keyed run uses both.
    bool passes(Pixel pixel) const { return pixel != key; }
    // The lanes of a word of pixels that are skipped.
    uint64_t failing(uint64_t word) const { return zeroLanes<Pixel>(word ^ keyWord); }
    // Has to stay declared before keyWord, whose initializer reads it; members are initialized in
    // order of declaration.
    Pixel key;
    uint64_t keyWord; // the key in every lane
};

// RGBA pixels whose fourth byte, the alpha, is zero are skipped.
struct AlphaTest {
    // The parameter is ignored; it is there so that the keyed classes can construct either test in
    // the same way.
    explicit AlphaTest(const PixelValue&) {}
    // The top eight bits are the fourth byte in memory on a little-endian machine. The pixel
    // 00FFFFFF is skipped, while 01000000 passes, however faint it is.
    bool passes(uint32_t pixel) const { return (pixel >> 24) != 0; }
    // Clearing the colour bits leaves a lane zero exactly when its alpha is zero.
    uint64_t failing(uint64_t word) const { return zeroLanes<uint32_t>(word & 0xFF000000FF000000ull); }
};

// What the row stitchers keep: the output row, the running position and the
// offset of the tile row, in pixels.
template <class Pixel>
class RowStitcherState : public RowStitcher {
public:
    // Leaves the output position alone, so the tile row can be changed between two runs of one
    // output row.
    void setTileRow(int rowBytes, int index) override;
    // Restarts the running position; call it for each output row before the first stitch.
    void setOutputRow(void* row, int start, int count) override;

protected:
    explicit RowStitcherState(bool mirrored) : _mirrored(mirrored) {}

    // Not owned; it points to the beginning of the row, and _position supplies the offset.
    uint8_t* _out = nullptr;
    // The pixel that the next run writes first. It is signed because a mirrored row starting at
    // pixel 0 ends with -1.
    ptrdiff_t _position = 0;
    ptrdiff_t _rowOffset = 0;
    // Fixed at construction, since it decides both where setOutputRow starts and which way stitch
    // moves.
    bool _mirrored;
};

template <class Pixel>
class LeftRightRowStitcher : public RowStitcherState<Pixel> {
public:
    LeftRightRowStitcher() : RowStitcherState<Pixel>(false) {}
    void stitch(const void* tileData, int start, int count) override;
};

template <class Pixel>
class RightLeftRowStitcher : public RowStitcherState<Pixel> {
public:
    RightLeftRowStitcher() : RowStitcherState<Pixel>(true) {}
    void stitch(const void* tileData, int start, int count) override;
};

// Kinds 0 and 1.
template <class Pixel, class Test>
class TransparentRowRowStitcher : public RowStitcherState<Pixel> {
public:
    // Any kind other than kRightToLeft runs from left to right.
    TransparentRowRowStitcher(int kind, const PixelValue& key)
        : RowStitcherState<Pixel>(kind == kRightToLeft), _test(key)
    {
    }
    void stitch(const void* tileData, int start, int count) override;

private:
    // Built once from the key, so the repeated key word is not worked out again for every run.
    Test _test;
};

// What the column stitchers keep: the output row, the running position, the
// tile stride in pixels and the column.
template <class Pixel, class Interface>
class ColumnStitcherState : public Interface {
public:
    // Takes the row length in bytes and turns it into a pixel stride; index is the column to read,
    // not a row.
    void setTileRow(int rowBytes, int index) override;
    void setOutputRow(void* row, int start, int count) override;

protected:
    // Any kind other than kColumnReversed fills the output from left to right.
    explicit ColumnStitcherState(int kind) : _reversed(kind == kColumnReversed) {}

    uint8_t* _out = nullptr;
    ptrdiff_t _position = 0;
    ptrdiff_t _stride = 0;
    ptrdiff_t _column = 0;
    // Turns round the output, not the tile: the column is read downwards in both cases.
    bool _reversed;
};

// Kinds 2 and 3, with the two-column mode.
template <class Pixel>
class ColumnRowStitcher : public ColumnStitcherState<Pixel, ColumnStitcher> {
public:
    // Built on the ColumnStitcher interface, which has the call for a second row; the keyed column
    // class uses the plain RowStitcher with the same base.
    explicit ColumnRowStitcher(int kind) : ColumnStitcherState<Pixel, ColumnStitcher>(kind) {}
    // Hides the base version in order to drop the second output row as well.
    void setOutputRow(void* row, int start, int count) override;
    void stitch(const void* tileData, int start, int count) override;
    // Call after setOutputRow, which would otherwise clear the row again.
    void setSecondOutputRow(void* row2, int neighbour) override;

private:
    // Null means one column per pass.
    uint8_t* _out2 = nullptr;
    // The step from the main column to the second one, 1 or -1: beside column 4 that is column 5
    // or 3. Nothing checks that this column lies inside the tile.
    ptrdiff_t _neighbour = 1;
};

template <class Pixel, class Test>
class TransparentColumnRowStitcher : public ColumnStitcherState<Pixel, RowStitcher> {
public:
    // The key goes only to the test; with AlphaTest it has no effect.
    TransparentColumnRowStitcher(int kind, const PixelValue& key)
        : ColumnStitcherState<Pixel, RowStitcher>(kind), _test(key)
    {
    }
    void stitch(const void* tileData, int start, int count) override;

private:
    Test _test;
};

// What the splitters keep: the source row and its width, and for the column
// kinds the tile stride in pixels and the column (ignored by the row kinds).
template <class Interface>
class SplitterState : public Interface {
public:
    // The width matters only for reversed kinds, which count from the row's end, so it must then
    // be the real width of the row in pixels.
    void setSourceRow(const void* row, int width) override
    {
        _source = static_cast<const uint8_t*>(row);
        _width = width;
    }
    // The stride is already in pixels and is stored as it is, unlike the stitchers' setTileRow,
    // which takes bytes.
    void setTileColumn(int stride, int column) override
    {
        _stride = stride;
        _column = column;
    }

protected:
    explicit SplitterState(bool reversed) : _reversed(reversed) {}

    const uint8_t* _source = nullptr;
    ptrdiff_t _width = 0;
    ptrdiff_t _stride = 0;
    ptrdiff_t _column = 0;
    bool _reversed; // mirrored rows, or a column laid from the row's end
};

// Kinds 0 and 1.
template <class Pixel>
class RowSplitterOf : public SplitterState<RowSplitter> {
public:
    // The base needs no pixel type because it holds only indices; the width of a pixel comes in
    // with split.
    explicit RowSplitterOf(int kind) : SplitterState<RowSplitter>(kind == kRightToLeft) {}
    void split(void* tileData, int tileIndex, int sourceIndex, int count) override;
};

template <class Pixel, class Test>
class TransparentRowSplitter : public SplitterState<RowSplitter> {
public:
    TransparentRowSplitter(int kind, const PixelValue& key)
        : SplitterState<RowSplitter>(kind == kRightToLeft), _test(key)
    {
    }
    // Mirrored rows go pixel by pixel, straight ones a word at a time.
    void split(void* tileData, int tileIndex, int sourceIndex, int count) override;

private:
    Test _test;
};

// Kinds 2 and 3, with the two-column mode.
template <class Pixel>
class ColumnRowSplitter : public SplitterState<ColumnSplitter> {
public:
    explicit ColumnRowSplitter(int kind) : SplitterState<ColumnSplitter>(kind == kColumnReversed) {}
    // Also ends the two-column mode of the row before.
    void setSourceRow(const void* row, int width) override;
    void split(void* tileData, int tileIndex, int sourceIndex, int count) override;
    // Valid for the current source row only. The second row is read with the width given for the
    // first.
    void setSecondSourceRow(const void* row2, int neighbour) override;

private:
    // Null means that split writes one column.
    const uint8_t* _source2 = nullptr;
    // Offset in pixels from the main tile column to the one that takes the second row, 1 or -1.
    ptrdiff_t _neighbour = 1;
};

template <class Pixel, class Test>
class TransparentColumnRowSplitter : public SplitterState<RowSplitter> {
public:
    TransparentColumnRowSplitter(int kind, const PixelValue& key)
        : SplitterState<RowSplitter>(kind == kColumnReversed), _test(key)
    {
    }
    // Here tileIndex is a tile row and sourceIndex a pixel of the source row, counted from its end
    // for the reversed kind.
    void split(void* tileData, int tileIndex, int sourceIndex, int count) override;

private:
    Test _test;
};

template <class Pixel>
class PixelCopierOf : public PixelCopier {
public:
    // Does nothing for a count of zero or less.
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
    void fill(void* dst, int index, PixelValue value, int count) override;
};

// Fills unconditionally, as the plain copier does.
template <class Pixel, class Test>
class TransparentPixelCopier : public PixelCopier {
public:
    explicit TransparentPixelCopier(const PixelValue& key);
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
    // The test is not consulted, so even a value equal to the key is written.
    void fill(void* dst, int index, PixelValue value, int count) override;

private:
    Test _test;
};

template <class Pixel>
class ColumnPixelCopier : public PixelColumnCopier {
public:
    explicit ColumnPixelCopier(int kind);
    // The stride is in pixels, whereas OneBitColumnPixelCopier takes bytes through the same call,
    // so a caller must know which kind it holds.
    void setColumn(int stride, int column) override;
    // Lays a run of a row down a column, beginning at firstRow. The reversed kind takes the run
    // from its last pixel to its first.
    void copy(void* dst, int firstRow, const void* src, int srcIndex, int count) override;

private:
    ptrdiff_t _stride = 0;
    ptrdiff_t _column = 0;
    bool _reversed;
};

} // namespace PixelRows

using EightBitLeftRightRowStitcher = PixelRows::LeftRightRowStitcher<uint8_t>;
using SixteenBitLeftRightRowStitcher = PixelRows::LeftRightRowStitcher<uint16_t>;
using ThirtyTwoBitLeftRightRowStitcher = PixelRows::LeftRightRowStitcher<uint32_t>;
using SixtyFourBitLeftRightRowStitcher = PixelRows::LeftRightRowStitcher<uint64_t>;

using EightBitRightLeftRowStitcher = PixelRows::RightLeftRowStitcher<uint8_t>;
using SixteenBitRightLeftRowStitcher = PixelRows::RightLeftRowStitcher<uint16_t>;
using ThirtyTwoBitRightLeftRowStitcher = PixelRows::RightLeftRowStitcher<uint32_t>;
using SixtyFourBitRightLeftRowStitcher = PixelRows::RightLeftRowStitcher<uint64_t>;

using EightBitTransparentRowRowStitcher = PixelRows::TransparentRowRowStitcher<uint8_t, PixelRows::KeyTest<uint8_t>>;
using SixteenBitTransparentRowRowStitcher =
    PixelRows::TransparentRowRowStitcher<uint16_t, PixelRows::KeyTest<uint16_t>>;
using ThirtyTwoBitTransparentRowRowStitcher =
    PixelRows::TransparentRowRowStitcher<uint32_t, PixelRows::KeyTest<uint32_t>>;
using SixtyFourBitTransparentRowRowStitcher =
    PixelRows::TransparentRowRowStitcher<uint64_t, PixelRows::KeyTest<uint64_t>>;
using RgbaTransparentRowRowStitcher = PixelRows::TransparentRowRowStitcher<uint32_t, PixelRows::AlphaTest>;

using EightBitColumnRowStitcher = PixelRows::ColumnRowStitcher<uint8_t>;
using SixteenBitColumnRowStitcher = PixelRows::ColumnRowStitcher<uint16_t>;
using ThirtyTwoBitColumnRowStitcher = PixelRows::ColumnRowStitcher<uint32_t>;
using SixtyFourBitColumnRowStitcher = PixelRows::ColumnRowStitcher<uint64_t>;

using EightBitTransparentColumnRowStitcher =
    PixelRows::TransparentColumnRowStitcher<uint8_t, PixelRows::KeyTest<uint8_t>>;
using SixteenBitTransparentColumnRowStitcher =
    PixelRows::TransparentColumnRowStitcher<uint16_t, PixelRows::KeyTest<uint16_t>>;
using ThirtyTwoBitTransparentColumnRowStitcher =
    PixelRows::TransparentColumnRowStitcher<uint32_t, PixelRows::KeyTest<uint32_t>>;
using SixtyFourBitTransparentColumnRowStitcher =
    PixelRows::TransparentColumnRowStitcher<uint64_t, PixelRows::KeyTest<uint64_t>>;
using RgbaTransparentColumnRowStitcher = PixelRows::TransparentColumnRowStitcher<uint32_t, PixelRows::AlphaTest>;

using EightBitRowSplitter = PixelRows::RowSplitterOf<uint8_t>;
using SixteenBitRowSplitter = PixelRows::RowSplitterOf<uint16_t>;
using ThirtyTwoBitRowSplitter = PixelRows::RowSplitterOf<uint32_t>;
using SixtyFourBitRowSplitter = PixelRows::RowSplitterOf<uint64_t>;

using EightBitTransparentRowSplitter = PixelRows::TransparentRowSplitter<uint8_t, PixelRows::KeyTest<uint8_t>>;
using SixteenBitTransparentRowSplitter = PixelRows::TransparentRowSplitter<uint16_t, PixelRows::KeyTest<uint16_t>>;
using ThirtyTwoBitTransparentRowSplitter = PixelRows::TransparentRowSplitter<uint32_t, PixelRows::KeyTest<uint32_t>>;
using SixtyFourBitTransparentRowSplitter = PixelRows::TransparentRowSplitter<uint64_t, PixelRows::KeyTest<uint64_t>>;

using RgbaTransparentRowSplitter = PixelRows::TransparentRowSplitter<uint32_t, PixelRows::AlphaTest>;

using EightBitColumnRowSplitter = PixelRows::ColumnRowSplitter<uint8_t>;
using SixteenBitColumnRowSplitter = PixelRows::ColumnRowSplitter<uint16_t>;
using ThirtyTwoBitColumnRowSplitter = PixelRows::ColumnRowSplitter<uint32_t>;
using SixtyFourBitColumnRowSplitter = PixelRows::ColumnRowSplitter<uint64_t>;

using EightBitTransparentColumnRowSplitter =
    PixelRows::TransparentColumnRowSplitter<uint8_t, PixelRows::KeyTest<uint8_t>>;
using SixteenBitTransparentColumnRowSplitter =
    PixelRows::TransparentColumnRowSplitter<uint16_t, PixelRows::KeyTest<uint16_t>>;
using ThirtyTwoBitTransparentColumnRowSplitter =
    PixelRows::TransparentColumnRowSplitter<uint32_t, PixelRows::KeyTest<uint32_t>>;
using SixtyFourBitTransparentColumnRowSplitter =
    PixelRows::TransparentColumnRowSplitter<uint64_t, PixelRows::KeyTest<uint64_t>>;

using RgbaTransparentColumnRowSplitter = PixelRows::TransparentColumnRowSplitter<uint32_t, PixelRows::AlphaTest>;

using EightBitPixelCopier = PixelRows::PixelCopierOf<uint8_t>;
using SixteenBitPixelCopier = PixelRows::PixelCopierOf<uint16_t>;
using ThirtyTwoBitPixelCopier = PixelRows::PixelCopierOf<uint32_t>;
using SixtyFourBitPixelCopier = PixelRows::PixelCopierOf<uint64_t>;

using EightBitTransparentPixelCopier = PixelRows::TransparentPixelCopier<uint8_t, PixelRows::KeyTest<uint8_t>>;
using SixteenBitTransparentPixelCopier = PixelRows::TransparentPixelCopier<uint16_t, PixelRows::KeyTest<uint16_t>>;
using ThirtyTwoBitTransparentPixelCopier = PixelRows::TransparentPixelCopier<uint32_t, PixelRows::KeyTest<uint32_t>>;
using SixtyFourBitTransparentPixelCopier = PixelRows::TransparentPixelCopier<uint64_t, PixelRows::KeyTest<uint64_t>>;
using RgbaTransparentPixelCopier = PixelRows::TransparentPixelCopier<uint32_t, PixelRows::AlphaTest>;

using EightBitColumnPixelCopier = PixelRows::ColumnPixelCopier<uint8_t>;
using SixteenBitColumnPixelCopier = PixelRows::ColumnPixelCopier<uint16_t>;
using ThirtyTwoBitColumnPixelCopier = PixelRows::ColumnPixelCopier<uint32_t>;
using SixtyFourBitColumnPixelCopier = PixelRows::ColumnPixelCopier<uint64_t>;

} // namespace Pixlore

#endif
