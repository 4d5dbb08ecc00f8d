#ifndef PIXLORE_CODECS_TIFF_TIFFROWITERATORS_H
#define PIXLORE_CODECS_TIFF_TIFFROWITERATORS_H

#include "pixlore/codecs/base/RegionRowIterator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct tiff TIFF;

namespace Pixlore {

// What a frame learned about its directory, as its rows need it.
struct TiffLayout {
    uint16_t directory = 0;
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t dataType = 0;     // of the delivered pixels: 0 one bit, 1 eight, 2 sixteen, 3 thirty-two
    int32_t bitsPerPixel = 0; // bits used
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t extraSamples = 0;
    int32_t alphaSample = -1; // the sample that is alpha, -1 for none
    uint16_t sampleFormat = 1;
    uint16_t photometric = 0;
    uint16_t compression = 1;
    bool minIsWhite = false;
    bool tiled = false;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
};

// The rows of one directory in the library's layouts: bitonal rows packed
// with 1 for black, 8-bit rows one byte a pixel with 0 for black (samples
// of 1 to 7 bits spread over the byte, palette indexes as they are), 16-bit
// and 32-bit samples as numbers, RGB as red, green, blue, alpha. Where the
// rows come from (scanlines, whole strips, rows of tiles, or libtiff's RGBA
// conversion for colour it has to convert) is chosen from the layout. Rows
// are read in order through the frame's handle, which must outlive it. A
// strip, tile or scanline that libtiff fails to read raises
// FormatCodecException "Corrupt image file" (8).
class TiffRowIterator : public RegionRowIterator {
public:
    enum Source { kScanlines, kStrips, kTiles, kRgbaStrips, kRgbaTiles };

    TiffRowIterator(TIFF* tiff, const TiffLayout& layout, Source source);

    // The iterator for the layout; null for layouts rows cannot be made of.
    static TiffRowIterator* Create(TIFF* tiff, const TiffLayout& layout);

protected:
    void _readRow(int32_t index, uint8_t* row) override;

private:
    enum Conversion { kPacked, kSpread, kBytes, kShorts, kLongs, kRgb, kRgba };

    static bool _conversionFor(const TiffLayout& layout, Conversion& conversion);
    const uint8_t* _storedRow(int32_t index);
    bool _loadTileRow(uint32_t tileRow);
    void _convert(const uint8_t* stored, uint8_t* row) const;

    TIFF* _tiff;
    TiffLayout _layout;
    Source _source;
    Conversion _conversion;
    uint32_t _rowsPerStrip;
    size_t _scanlineBytes;
    std::vector<uint8_t> _stored;   // one stored row
    std::vector<uint8_t> _block;    // a strip, or a row of tiles
    size_t _tileBytes;              // one tile's slot in _block
    int64_t _loadedBlock;           // strip or tile row in _block, -1 for none
    std::vector<uint8_t> _spread;   // values of the small samples
};

} // namespace Pixlore

#endif
