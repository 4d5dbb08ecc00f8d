#ifndef PIXLORE_ROWS_RGBABLENDING_H
#define PIXLORE_ROWS_RGBABLENDING_H

#include "pixlore/rows/RowOperations.h"

#include <cstdint>

namespace Pixlore {

// The weighting of a channel value v by w/255, as blends have always
// computed it: trunc(((v c) (w c)) 255) with c the double nearest 1/255.
// That is floor(v w / 255) except for 280 pairs whose product is a multiple
// of 255, which come out one lower.
class BlendTables {
public:
    // The opacity is clamped to 0..255.
    explicit BlendTables(int opacity);
    static uint8_t weighted(int value, int weight);

    // d[k] = min(255, source[s[k]] + destination[d[k]]) for the three colour
    // bytes of an RGBA pixel; the destination's alpha byte stays.
    void blend(uint8_t* dst, const uint8_t* src) const
    {
        for (int k = 0; k < 3; ++k) {
            unsigned sum = unsigned(_source[src[k]]) + _destination[dst[k]];
            dst[k] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
        }
    }

private:
    uint8_t _source[256];
    uint8_t _destination[256];
};

// Blends runs of RGBA pixels into a buffer with a constant opacity.
class RgbaBlender : public PixelCopier {
public:
    explicit RgbaBlender(int opacity);
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
    // The colour is the value's low word.
    void fill(void* dst, int index, PixelValue value, int count) override;

protected:
    BlendTables _tables;
};

// Blends only source pixels whose alpha byte is non-zero.
class RgbaTransparentBlender : public RgbaBlender {
public:
    explicit RgbaTransparentBlender(int opacity);
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
};

// Lays blended source rows into tiles, mirrored or not, as the row splitters do.
class RgbaBlendRowSplitter : public RowSplitter {
public:
    RgbaBlendRowSplitter(int mirrored, int opacity);
    void setSourceRow(const void* row, int width) override;
    void setTileColumn(int stride, int column) override;
    void split(void* tileData, int tileIndex, int sourceIndex, int count) override;

protected:
    template <bool AlphaTested>
    void _split(uint8_t* tile, int tileIndex, int sourceIndex, int count) const;

    BlendTables _tables;
    bool _mirrored;
    const uint8_t* _source = nullptr;
    int64_t _width = 0;
};

class RgbaTransparentBlendRowSplitter : public RgbaBlendRowSplitter {
public:
    RgbaTransparentBlendRowSplitter(int mirrored, int opacity);
    void split(void* tileData, int tileIndex, int sourceIndex, int count) override;
};

// New objects that the caller deletes, or null when memory runs out. The key is not used.
PixelCopier* createBlender(int opacity, bool alphaTested, const PixelValue* key);
RowSplitter* createBlendRowSplitter(int mirrored, int opacity, bool alphaTested, const PixelValue* key);

} // namespace Pixlore

#endif
