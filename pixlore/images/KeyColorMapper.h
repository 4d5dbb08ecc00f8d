#ifndef PIXLORE_IMAGES_KEYCOLORMAPPER_H
#define PIXLORE_IMAGES_KEYCOLORMAPPER_H

#include "pixlore/models/ImageFilter.h"

namespace Pixlore {

// Whether a paste of rows of the model can leave pixels untouched: RGB with
// 32 bits used, or a gray level (bitonal: 0 or 1) or palette entry whose
// alpha is 0.
bool hasTransparency(const DataModel& model);

// Turns the transparency of its input into one key colour, so that a keyed
// paste can skip it. RGB (32 bits used): transparent pixels become the key
// 0x00000100, every other pixel opaque, an opaque pixel equal to the key
// becoming 0xFF000000. Gray and palette: every transparent level becomes the
// first transparent one. Other rows pass unchanged.
class KeyColorMapper : public ImageFilter {
public:
    // Takes the input.
    explicit KeyColorMapper(RowProviderInterface* input);

    void getNextRow(DataBuffer& row) override;
    int32_t rowsRemaining() override;
    PixelValue* convertPixelValue(PixelValue& value) override;

    PixelValue getKeyColor() const { return _key; }
    PixelValue getReplacementColor() const { return _replacement; }
    bool isMappingActive() const { return _active; }

private:
    void _map(PixelValue& value) const;

    int32_t _sourceHeight;
    int32_t _sourceWidth;
    int32_t _rowsDelivered;
    PixelValue _key;
    PixelValue _replacement;
    int32_t _kind;
    bool _active;
    uint8_t _indexMap[256];
};

} // namespace Pixlore

#endif
