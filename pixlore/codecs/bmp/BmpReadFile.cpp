/*
 * Turns a parsed BMP header into the single frame of the file and chooses how its rows are
 * decoded. _createFrame() decides whether there is anything to read, and the frame's constructor
 * settles the palette, colour model and pixel tables once. getRowIterator() later hands those
 * tables to the iterator that suits the encoding and bit count. Uncompressed rows are put in order
 * by their iterator, so only run-length frames report a bottom-up orientation.
 */
#include "pixlore/codecs/bmp/BmpReadFile.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/bmp/BmpProperties.h"
#include "pixlore/codecs/bmp/BmpRLERowIterator.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/models/DataModel.h"

namespace Pixlore {

ReadImageFileFrameInterface* BmpReadFile::_createFrame(int32_t)
{
    BmpHeader header;
    if (!header.read(*_input))
        return nullptr;
    const int32_t check = header.check(_input->size());
    // Damaged files go on to the test below, because a picture cut short also gets that result.
    if (check != ImageFormatCodec::kRecognised && check != ImageFormatCodec::kDamaged)
        return nullptr;
    // Rows cut short are read as far as they go; a file without rows has no size to trust.
    if (!header.hasRows(_input->size()))
        return nullptr;
    return new BmpReadFileFrame(_input, header, _correlations);
}

BmpReadFileFrame::BmpReadFileFrame(std::shared_ptr<CodecInputFile> input, const BmpHeader& header,
                                   std::shared_ptr<FormatCodecPropertySetIterator> correlations)
    : OwnPropertyReadFrame(FormatCodecPropertyInterface::kDensity, std::move(correlations)), _input(std::move(input)),
      _header(header), _densityX(-1), _densityY(-1)
{
    _frameNumber = 1;
    _height = header.rows();
    _width = header.width;
    // 16-bit and 32-bit pixels are both delivered as eight bits each of red, green and blue, which
    // makes 24 used bits.
    _bitsUsedPerPixel = header.bitCount == 16 || header.bitCount == 32 ? 24 : header.bitCount;
    // Run-length rows come bottom row first unless the file says otherwise.
    _orientation = header.isRunLength() && !header.isTopDown() ? 2 : kAsStored;
    // Only the horizontal value is tested here, so _densityY may still be zero or negative.
    // Without a resolution both stay at -1.
    if (header.isInfoHeader() && header.xResolution > 0) {
        _densityX = header.xResolution;
        _densityY = header.yResolution;
    }
    if (_correlations) {
        // Side files start from the file's resolution, in pixels per metre.
        const bool known = _densityX > 0 && _densityY > 0;
        // The scale is the size of a pixel, the inverse of the resolution: 2835 pixels per metre
        // give about 0.00035 metres. Testing both densities first avoids dividing by zero.
        loadSideFileCorrelations(*_correlations, _height, _width,
                                 known ? Vector2d(1.0 / _densityX, 1.0 / _densityY) : Vector2d(1, 1), known ? 4 : 0);
    }
    const int32_t count = header.paletteCount();
    if (count > 0) {
        uint8_t rgb[3 * kMaxPaletteEntries];
        header.readPalette(*_input, rgb);
        // The palette has to be set before the colour model is chosen, since the tests below read
        // _palette.
        _setPalette(count, rgb);
    }
    if (header.bitCount == 1) {
        _dataType = kOneBit;
        _colorModelKind = kBitonalKind;
        const uint8_t* entries = _palette.data();
        const bool whiteThenBlack = entries[0] == 255 && entries[1] == 255 && entries[2] == 255 && entries[3] == 0 &&
                                    entries[4] == 0 && entries[5] == 0;
        // Stored bits are kept only for a palette of pure white then pure black. Black then white
        // is inverted, so that a set bit means black in both cases; other colour pairs are
        // inverted too.
        _tables.invert = !whiteThenBlack;
    } else if (header.bitCount == 4 || header.bitCount == 8) {
        _dataType = kEightBit;
        // The same ramp result picks the colour model and fills the nibble table, so the two
        // always agree on whether values are grays or palette indices.
        const bool ramp = _isGrayRamp(_palette.data(), count);
        _colorModelKind = ramp ? kGrayKind : kPaletteKind;
        _setNibbleValues(_tables.nibbles, ramp);
    } else {
        _dataType = kThirtyTwoBit;
        _colorModelKind = kRgbKind;
        if (header.bitCount == 16)
            _tables.setBitFields(header.masks);
    }
}

bool BmpReadFileFrame::supportsReadMode(int32_t mode) const
{
    return mode == kRowByRow || mode == 2;
}

RowIteratorInterface* BmpReadFileFrame::getRowIterator()
{
    // Compression is tested before the bit count, because run-length files have 4 or 8 bits as
    // well and would otherwise match the uncompressed cases.
    if (_header.isRunLength())
        return new BmpRLERowIterator(_input, _header, _tables.nibbles);
    switch (_header.bitCount) {
    case 1:
        return new BmpRowIterator_1_1(_input, _header, _tables);
    case 4:
        return new BmpRowIterator_4_8(_input, _header, _tables);
    case 8:
        return new BmpRowIterator_8_8(_input, _header, _tables);
    case 16:
        return new BmpRowIterator_bf16_32(_input, _header, _tables);
    case 24:
        return new BmpRowIterator_24_32(_input, _header, _tables);
    case 32:
        return new BmpRowIterator_32_32(_input, _header, _tables);
    default:
        return nullptr;
    }
}

FormatCodecPropertyInterface* BmpReadFileFrame::_newOwnProperty() const
{
    // Also catches the -1 that stands for no resolution, so that such a file offers no density
    // property.
    if (!(_densityX > 0))
        return nullptr;
    // From pixels per metre to pixels per centimetre: 2835 becomes 28.35.
    return new BmpDensityProperty(_densityX * 0.01, _densityY * 0.01);
}

} // namespace Pixlore
