#include "pixlore/codecs/pcx/PcxReadFile.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/pcx/PcxProperties.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/models/DataModel.h"

#include <cstring>

namespace Pixlore {

ReadImageFileFrameInterface* PcxReadFile::_createFrame(int32_t)
{
    PcxHeader header;
    if (!header.read(*_input) || header.check() != ImageFormatCodec::kRecognised || header.width() == 0 ||
        header.height() == 0)
        return nullptr;
    return new PcxReadFileFrame(_input, header, _correlations);
}

PcxReadFileFrame::PcxReadFileFrame(std::shared_ptr<CodecInputFile> input, const PcxHeader& header,
                                   std::shared_ptr<FormatCodecPropertySetIterator> correlations)
    : OwnPropertyReadFrame(FormatCodecPropertyInterface::kDensity, std::move(correlations)), _input(std::move(input)),
      _header(header), _endPaletteRead(false)
{
    _frameNumber = 1;
    _height = header.height();
    _width = header.width();
    const int32_t bits = header.pixelBits();
    _bitsUsedPerPixel = bits;
    if (_correlations) {
        // Side files start from the file's resolution, in dots per inch.
        const uint16_t x = header.horizontalDpi(), y = header.verticalDpi();
        loadSideFileCorrelations(*_correlations, _height, _width,
                                 x && y ? Vector2d(1.0 / x, 1.0 / y) : Vector2d(1, 1), 6);
    }
    // 256 entries, those the file does not give black.
    uint8_t palette[3 * 256] = {};
    if (bits == 8 && header.version() == 5) {
        const int64_t at = _input->size() - PcxHeader::kEndPaletteBytes;
        _endPaletteRead = at > PcxHeader::kBytes &&
                          _input->readAt(at, palette, PcxHeader::kEndPaletteBytes) == PcxHeader::kEndPaletteBytes;
        if (!_endPaletteRead)
            std::memset(palette, 0, sizeof palette);
    }
    if (!_endPaletteRead)
        std::memcpy(palette, header.headerColorMap(), 3 * PcxHeader::kHeaderEntries);
    if (bits == 1) {
        _dataType = kOneBit;
        _colorModelKind = kBitonalKind;
        // An all-alike map reads as black and white.
        if (std::memcmp(palette, palette + 3, 3) == 0)
            for (int channel = 0; channel < 3; ++channel)
                palette[3 + channel] = static_cast<uint8_t>(palette[channel] - 1);
        _setPalette(2, palette);
    } else if (bits == 4 || bits == 8) {
        _dataType = kEightBit;
        const int32_t count = 1 << bits;
        const bool gray = header.saysGray() || _isGrayRamp(palette, count);
        _colorModelKind = gray ? kGrayKind : kPaletteKind;
        _setPalette(count, palette);
        _setNibbleValues(_tables.nibbles, gray);
        _tables.gray = gray && bits == 8;
        for (int value = 0; value < 256; ++value)
            _tables.grayMap[value] = palette[3 * value];
    } else {
        _dataType = kThirtyTwoBit;
        _colorModelKind = kRgbKind;
    }
}

RowIteratorInterface* PcxReadFileFrame::getRowIterator()
{
    switch (_header.pixelBits()) {
    case 1:
        return new PcxRowIterator_1_1(_input, _header, _tables);
    case 4:
        return new PcxRowIterator_4_8(_input, _header, _tables);
    case 8:
        return new PcxRowIterator_8_8(_input, _header, _tables);
    case 24:
        return new PcxRowIterator_24_32(_input, _header, _tables);
    default:
        return nullptr;
    }
}

FormatCodecPropertyInterface* PcxReadFileFrame::_newOwnProperty() const
{
    if (_header.horizontalDpi() == 0 || _header.verticalDpi() == 0)
        return nullptr;
    return new PcxDensityProperty(_header.horizontalDpi(), _header.verticalDpi());
}

} // namespace Pixlore
