/*
 * Picks and allocates the strategy object for a data type, a direction and a keyed flag. One-bit
 * data branches off first; for the wider types forPixelType turns the runtime number into an
 * unsigned integer type, and a generic lambda passes that type to the matching make function.
 * There the flag and the key's pixel type decide between plain, key-comparing and alpha-testing
 * classes. The calls share no state.
 */
#include "pixlore/rows/RowOperations.h"

#include "pixlore/models/DataModel.h"
#include "pixlore/rows/OneBitRowOperations.h"
#include "pixlore/rows/PixelRowOperations.h"

#include <new>

namespace Pixlore {

RowStitcher::~RowStitcher() = default;
RowSplitter::~RowSplitter() = default;
PixelCopier::~PixelCopier() = default;
PixelColumnCopier::~PixelColumnCopier() = default;

namespace {

using namespace PixelRows;

// Gives the make functions something to bind their reference to when the caller passes no key,
// keyed or not.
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
    // Checked up front because the last unkeyed return takes whatever is neither of the two row
    // kinds for a column kind.
    if (kind < kLeftToRight || kind > kColumnReversed)
        return nullptr;
    if (!keyed) {
        if (kind == kLeftToRight)
            return new (std::nothrow) LeftRightRowStitcher<Pixel>();
        if (kind == kRightToLeft)
            return new (std::nothrow) RightLeftRowStitcher<Pixel>();
        return new (std::nothrow) ColumnRowStitcher<Pixel>(kind);
    }
    // 32-bit data is keyed only as plain data; RGBA is tested by its alpha.
    if (sizeof(Pixel) == 4 && key.pixelType != kThirtyTwoBit) {
        // The size check is an ordinary if, so this branch is compiled for every Pixel. Naming
        // uint32_t keeps AlphaTest from being instantiated with the other widths.
        if (isColumnKind(kind))
            return new (std::nothrow) TransparentColumnRowStitcher<uint32_t, AlphaTest>(kind, key);
        return new (std::nothrow) TransparentRowRowStitcher<uint32_t, AlphaTest>(kind, key);
    }
    if (isColumnKind(kind))
        return new (std::nothrow) TransparentColumnRowStitcher<Pixel, KeyTest<Pixel>>(kind, key);
    return new (std::nothrow) TransparentRowRowStitcher<Pixel, KeyTest<Pixel>>(kind, key);
}

template <class Pixel>
RowSplitter* makeSplitter(int kind, bool keyed, const PixelValue& key)
{
    // Keyed splitters compare with the key at every width, 32-bit included; there is no alpha
    // branch as in makeStitcher.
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
    // Here only a kRgbPixel key selects the alpha test, whereas makeStitcher selects it for every
    // type but kThirtyTwoBit. Other 32-bit keys are compared as whole pixels.
    if (sizeof(Pixel) == 4 && key.pixelType == kRgbPixel)
        return new (std::nothrow) TransparentPixelCopier<uint32_t, AlphaTest>(key);
    return new (std::nothrow) TransparentPixelCopier<Pixel, KeyTest<Pixel>>(key);
}

// make(Pixel()) for the pixel type of data types 1 to 4; null for any other.
template <class Make>
auto forPixelType(int dataType, Make make) -> decltype(make(uint8_t()))
{
    // The zero passed to make only carries its type, which the lambdas recover with decltype. The
    // return type comes from the uint8_t call, so make must return one common pointer type for all
    // widths.
    switch (dataType) {
    case kEightBit:
        return make(uint8_t());
    case kSixteenBit:
        return make(uint16_t());
    case kThirtyTwoBit:
        return make(uint32_t());
    case kSixtyFourBit:
        return make(uint64_t());
    default:
        return nullptr;
    }
}

} // namespace

RowStitcher* createRowStitcher(int dataType, int kind, bool keyed, const PixelValue* key)
{
    // Has to come before forPixelType, which has no case for one-bit data and would return null.
    if (dataType == kOneBit)
        return createOneBitRowStitcher(kind, keyed);
    PixelValue k = keyOrZero(key);
    return forPixelType(dataType, [&](auto pixel) { return makeStitcher<decltype(pixel)>(kind, keyed, k); });
}

RowSplitter* createRowSplitter(int dataType, int kind, bool keyed, const PixelValue* key)
{
    if (dataType == kOneBit)
        return createOneBitRowSplitter(kind, keyed);
    PixelValue k = keyOrZero(key);
    return forPixelType(dataType, [&](auto pixel) { return makeSplitter<decltype(pixel)>(kind, keyed, k); });
}

PixelCopier* createPixelCopier(int dataType, bool keyed, const PixelValue* key)
{
    if (dataType == kOneBit)
        return createOneBitPixelCopier(keyed);
    PixelValue k = keyOrZero(key);
    return forPixelType(dataType, [&](auto pixel) { return makeCopier<decltype(pixel)>(keyed, k); });
}

PixelColumnCopier* createPixelColumnCopier(int dataType, int kind)
{
    if (dataType == kOneBit)
        return new (std::nothrow) OneBitColumnPixelCopier(kind);
    // The return type is spelled out because each width would otherwise yield a different class
    // pointer, which forPixelType could not return as one type.
    return forPixelType(dataType, [&](auto pixel) -> PixelColumnCopier* {
        return new (std::nothrow) ColumnPixelCopier<decltype(pixel)>(kind);
    });
}

} // namespace Pixlore
