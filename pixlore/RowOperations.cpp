/*
 * Builds the objects that stitch, split and copy pixels. Each create function turns the data type
 * into a pixel width, and the make templates then pick a class by kind and by whether a key
 * applies; one-bit data has classes of its own. Objects made here are allocated without throwing,
 * so callers must expect null when memory runs out as well as for an unknown data type, and they
 * own what they get.
 */
#include "pixlore/RowOperations.h"

#include "pixlore/DataModel.h"
#include "pixlore/OneBitRowOperations.h"
#include "pixlore/PixelRowOperations.h"

#include <new>

namespace Pixlore {

RowStitcher::~RowStitcher() = default;
RowSplitter::~RowSplitter() = default;
PixelCopier::~PixelCopier() = default;
PixelColumnCopier::~PixelColumnCopier() = default;

namespace {

using namespace PixelRows;

// A null key becomes a zero value of pixel type 0, so the templates can take a reference without
// testing for null.
PixelValue keyOrZero(const PixelValue* key)
{
    return key ? *key : PixelValue(0);
}

bool isColumnKind(int kind)
{
    return kind == kColumnForward || kind == kColumnReversed;
}

template <class Pixel>
RowStitcher* makeStitcher(int kind, bool keyed, const PixelValue& key)
{
    // The test treats the kinds as one unbroken range from kLeftToRight to kColumnReversed; a new
    // kind outside it would be refused here.
    if (kind < kLeftToRight || kind > kColumnReversed)
        return nullptr;
    if (!keyed) {
        if (kind == kLeftToRight)
            return new (std::nothrow) LeftRightRowStitcher<Pixel>();
        if (kind == kRightToLeft)
            return new (std::nothrow) RightLeftRowStitcher<Pixel>();
        // Whatever passed the range test and is neither horizontal kind lands here, and the class
        // gets the kind itself.
        return new (std::nothrow) ColumnRowStitcher<Pixel>(kind);
    }
    // 32-bit data is keyed only as plain data; RGBA is tested by its alpha.
    if (sizeof(Pixel) == 4 && key.pixelType != kThirtyTwoBit) {
        // This is an ordinary if, compiled for every Pixel, so the class is named with uint32_t
        // and not with Pixel, whose width may differ.
        if (isColumnKind(kind))
            return new (std::nothrow) TransparentColumnRowStitcher<uint32_t, AlphaTest>(kind, key);
        return new (std::nothrow) TransparentRowRowStitcher<uint32_t, AlphaTest>(kind, key);
    }
    if (isColumnKind(kind))
        return new (std::nothrow) TransparentColumnRowStitcher<Pixel, KeyTest<Pixel>>(kind, key);
    return new (std::nothrow) TransparentRowRowStitcher<Pixel, KeyTest<Pixel>>(kind, key);
}

// Keyed splitters use KeyTest at every width; unlike makeStitcher, there is no alpha test for
// 32-bit pixels. Any kind that is not a column kind goes to the row classes.
template <class Pixel>
RowSplitter* makeSplitter(int kind, bool keyed, const PixelValue& key)
{
    if (isColumnKind(kind)) {
        if (keyed)
            return new (std::nothrow) TransparentColumnRowSplitter<Pixel, KeyTest<Pixel>>(kind, key);
        return new (std::nothrow) ColumnRowSplitter<Pixel>(kind);
    }
    if (keyed)
        return new (std::nothrow) TransparentRowSplitter<Pixel, KeyTest<Pixel>>(kind, key);
    return new (std::nothrow) RowSplitterOf<Pixel>(kind);
}

template <class Pixel>
PixelCopier* makeCopier(bool keyed, const PixelValue& key)
{
    if (!keyed)
        return new (std::nothrow) PixelCopierOf<Pixel>();
    // The alpha test is taken only for a key of type kRgbPixel. Other 32-bit keys go to KeyTest,
    // whereas makeStitcher sends every type but kThirtyTwoBit to the alpha test.
    if (sizeof(Pixel) == 4 && key.pixelType == kRgbPixel)
        return new (std::nothrow) TransparentPixelCopier<uint32_t, AlphaTest>(key);
    return new (std::nothrow) TransparentPixelCopier<Pixel, KeyTest<Pixel>>(key);
}

} // namespace

RowStitcher* createRowStitcher(int dataType, int kind, bool keyed, const PixelValue* key)
{
    PixelValue k = keyOrZero(key);
    switch (dataType) {
    case kOneBit:
        // One-bit factories get only the keyed flag; the key value is not passed on.
        return createOneBitRowStitcher(kind, keyed);
    case kEightBit:
        return makeStitcher<uint8_t>(kind, keyed, k);
    case kSixteenBit:
        return makeStitcher<uint16_t>(kind, keyed, k);
    case kThirtyTwoBit:
        return makeStitcher<uint32_t>(kind, keyed, k);
    case kSixtyFourBit:
        return makeStitcher<uint64_t>(kind, keyed, k);
    default:
        return nullptr;
    }
}

RowSplitter* createRowSplitter(int dataType, int kind, bool keyed, const PixelValue* key)
{
    PixelValue k = keyOrZero(key);
    switch (dataType) {
    case kOneBit:
        return createOneBitRowSplitter(kind, keyed);
    case kEightBit:
        return makeSplitter<uint8_t>(kind, keyed, k);
    case kSixteenBit:
        return makeSplitter<uint16_t>(kind, keyed, k);
    case kThirtyTwoBit:
        return makeSplitter<uint32_t>(kind, keyed, k);
    case kSixtyFourBit:
        return makeSplitter<uint64_t>(kind, keyed, k);
    default:
        return nullptr;
    }
}

// Copiers have no kind: the width, the keyed flag and the key's pixel type settle the class.
PixelCopier* createPixelCopier(int dataType, bool keyed, const PixelValue* key)
{
    PixelValue k = keyOrZero(key);
    switch (dataType) {
    case kOneBit:
        return createOneBitPixelCopier(keyed);
    case kEightBit:
        return makeCopier<uint8_t>(keyed, k);
    case kSixteenBit:
        return makeCopier<uint16_t>(keyed, k);
    case kThirtyTwoBit:
        return makeCopier<uint32_t>(keyed, k);
    case kSixtyFourBit:
        return makeCopier<uint64_t>(keyed, k);
    default:
        return nullptr;
    }
}

// Takes no key, so the width alone picks the class and the kind goes to its constructor.
PixelColumnCopier* createPixelColumnCopier(int dataType, int kind)
{
    switch (dataType) {
    case kOneBit:
        return new (std::nothrow) OneBitColumnPixelCopier(kind);
    case kEightBit:
        return new (std::nothrow) ColumnPixelCopier<uint8_t>(kind);
    case kSixteenBit:
        return new (std::nothrow) ColumnPixelCopier<uint16_t>(kind);
    case kThirtyTwoBit:
        return new (std::nothrow) ColumnPixelCopier<uint32_t>(kind);
    case kSixtyFourBit:
        return new (std::nothrow) ColumnPixelCopier<uint64_t>(kind);
    default:
        return nullptr;
    }
}

} // namespace Pixlore
