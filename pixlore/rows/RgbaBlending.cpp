/*
 * Blends RGBA rows at one constant opacity through two 256-entry tables, so a colour byte costs
 * two lookups and a capped addition. The tables are filled at construction and only read
 * afterwards. Copiers and splitters share the same per-pixel blend, with the alpha test fixed as a
 * template argument. A splitter needs setSourceRow before split, because it works from the row
 * pointer kept there.
 */
#include "pixlore/rows/RgbaBlending.h"

#include <cstddef>
#include <new>

namespace Pixlore {

namespace {

int clampOpacity(int opacity)
{
    return opacity < 0 ? 0 : opacity > 255 ? 255 : opacity;
}

template <bool AlphaTested>
void blendRun(const BlendTables& tables, uint8_t* dst, const uint8_t* src, int count)
{
    for (int i = 0; i < count; ++i, dst += 4, src += 4)
        if (!AlphaTested || src[3] != 0)
            tables.blend(dst, src);
}

} // namespace

BlendTables::BlendTables(int opacity)
{
    // Clamping first keeps 255 - weight within 0 to 255 too. An opacity of 300 acts as 255, which
    // leaves nothing of the destination's colour.
    int weight = clampOpacity(opacity);
    for (int v = 0; v < 256; ++v) {
        _source[v] = weighted(v, weight);
        _destination[v] = weighted(v, 255 - weight);
    }
}

uint8_t BlendTables::weighted(int value, int weight)
{
    const double c = 1.0 / 255.0;
    // Each share is truncated on its own. At weight 128 a source of 200 gives 100, and a
    // destination of 100 under 127 gives 49, so the blend is 149 although the unrounded sum is
    // about 150.2.
    double scaled = ((value * c) * (weight * c)) * 255.0;
    int result = static_cast<int>(scaled);
    return static_cast<uint8_t>(result < 0 ? 0 : result > 255 ? 255 : result);
}

RgbaBlender::RgbaBlender(int opacity) : _tables(opacity)
{
}

void RgbaBlender::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    blendRun<false>(_tables, static_cast<uint8_t*>(dst) + 4 * ptrdiff_t(dstIndex),
                    static_cast<const uint8_t*>(src) + 4 * ptrdiff_t(srcIndex), count);
}

void RgbaBlender::fill(void* dst, int index, PixelValue value, int count)
{
    // The lowest byte comes first: 0x80FF4020 becomes 20, 40, FF, 80. The fourth byte takes no
    // part, as blend reads three.
    const uint8_t colour[4] = {uint8_t(value.lowWord), uint8_t(value.lowWord >> 8), uint8_t(value.lowWord >> 16),
                               uint8_t(value.lowWord >> 24)};
    uint8_t* at = static_cast<uint8_t*>(dst) + 4 * ptrdiff_t(index);
    for (int i = 0; i < count; ++i, at += 4)
        _tables.blend(at, colour);
}

RgbaTransparentBlender::RgbaTransparentBlender(int opacity) : RgbaBlender(opacity)
{
}

// Alpha only decides whether a pixel takes part: 1 blends as strongly as 255. The inherited fill
// makes no such test.
void RgbaTransparentBlender::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    blendRun<true>(_tables, static_cast<uint8_t*>(dst) + 4 * ptrdiff_t(dstIndex),
                   static_cast<const uint8_t*>(src) + 4 * ptrdiff_t(srcIndex), count);
}

RgbaBlendRowSplitter::RgbaBlendRowSplitter(int mirrored, int opacity) : _tables(opacity), _mirrored(mirrored != 0)
{
}

void RgbaBlendRowSplitter::setSourceRow(const void* row, int width)
{
    // Only the pointer is kept, so the row must stay alive until its last split.
    _source = static_cast<const uint8_t*>(row);
    _width = width;
}

void RgbaBlendRowSplitter::setTileColumn(int, int)
{
}

template <bool AlphaTested>
void RgbaBlendRowSplitter::_split(uint8_t* tile, int tileIndex, int sourceIndex, int count) const
{
    uint8_t* dst = tile + 4 * ptrdiff_t(tileIndex);
    if (!_mirrored) {
        blendRun<AlphaTested>(_tables, dst, _source + 4 * ptrdiff_t(sourceIndex), count);
        return;
    }
    // Mirrored, sourceIndex counts from the right end: with a width of 10, index 3 starts at pixel
    // 6 and the loop walks left.
    const uint8_t* src = _source + 4 * (_width - 1 - sourceIndex);
    for (int i = 0; i < count; ++i, dst += 4, src -= 4)
        if (!AlphaTested || src[3] != 0)
            _tables.blend(dst, src);
}

void RgbaBlendRowSplitter::split(void* tileData, int tileIndex, int sourceIndex, int count)
{
    _split<false>(static_cast<uint8_t*>(tileData), tileIndex, sourceIndex, count);
}

RgbaTransparentBlendRowSplitter::RgbaTransparentBlendRowSplitter(int mirrored, int opacity)
    : RgbaBlendRowSplitter(mirrored, opacity)
{
}

void RgbaTransparentBlendRowSplitter::split(void* tileData, int tileIndex, int sourceIndex, int count)
{
    _split<true>(static_cast<uint8_t*>(tileData), tileIndex, sourceIndex, count);
}

PixelCopier* createBlender(int opacity, bool alphaTested, const PixelValue*)
{
    if (alphaTested)
        return new (std::nothrow) RgbaTransparentBlender(opacity);
    return new (std::nothrow) RgbaBlender(opacity);
}

RowSplitter* createBlendRowSplitter(int mirrored, int opacity, bool alphaTested, const PixelValue*)
{
    if (alphaTested)
        return new (std::nothrow) RgbaTransparentBlendRowSplitter(mirrored, opacity);
    return new (std::nothrow) RgbaBlendRowSplitter(mirrored, opacity);
}

} // namespace Pixlore
