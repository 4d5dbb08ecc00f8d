/*
 * Keeps what a codec read from a file's header and answers every query about the file and its
 * frames from those stored values. The codec fills the protected fields and marks the file valid;
 * until then openFrame gives no frame. A frame's palette is a flat run of bytes, three per entry,
 * and its entry count is derived from that length.
 */
#include "pixlore/codecs/base/ReadImageFileBase.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

ReadImageFileBase::ReadImageFileBase(ImageFormatCodec* codec, const FileSpecifier& file)
    : _codec(codec), _file(file), _valid(false), _frameCount(1)
{
}

ImageFormatCodec* ReadImageFileBase::getCodec() const
{
    return _codec;
}

const FileSpecifier& ReadImageFileBase::getFileSpecifier() const
{
    return _file;
}

int32_t ReadImageFileBase::getFrameCount() const
{
    return _frameCount;
}

FileSpecifier ReadImageFileBase::copyFileSpecifier(int32_t) const
{
    return _file;
}

bool ReadImageFileBase::isValid() const
{
    return _valid;
}

ReadImageFileFrameInterface* ReadImageFileBase::openFrame(int32_t index)
{
    // The count is asked through the virtual getFrameCount, so a codec that overrides it also
    // moves this limit.
    if (!_valid || index < 0 || index >= getFrameCount())
        return nullptr;
    return _createFrame(index);
}

ReadImageFileFrameBase::ReadImageFileFrameBase()
    : _frameNumber(0), _height(0), _width(0), _colorModelKind(0), _dataType(0), _bitsUsedPerPixel(0),
      _orientation(kAsStored)
{
}

bool ReadImageFileFrameBase::supportsReadMode(int32_t mode) const
{
    return mode == kRowByRow;
}

int32_t ReadImageFileFrameBase::getFrameNumber() const
{
    return _frameNumber;
}

void ReadImageFileFrameBase::getSize(int32_t& height, int32_t& width) const
{
    height = _height;
    width = _width;
}

int32_t ReadImageFileFrameBase::getColorModelKind() const
{
    return _colorModelKind;
}

int32_t ReadImageFileFrameBase::getDataType() const
{
    return _dataType;
}

int32_t ReadImageFileFrameBase::getBitsUsedPerPixel() const
{
    return _bitsUsedPerPixel;
}

int32_t ReadImageFileFrameBase::getOrientation() const
{
    return _orientation;
}

int32_t ReadImageFileFrameBase::getPaletteCount() const
{
    return static_cast<int32_t>(_palette.size() / 3);
}

// Answers the bytes copied, not the entries: a palette of 16 with room for 4 copies and returns
// 12. Null or no room gives 0.
int32_t ReadImageFileFrameBase::getPalette(int32_t maxEntries, uint8_t* rgb) const
{
    int32_t count = getPaletteCount();
    if (count == 0)
        return 0;
    if (!rgb || maxEntries <= 0)
        return 0;
    int32_t bytes = 3 * std::min(count, maxEntries);
    std::memcpy(rgb, _palette.data(), static_cast<size_t>(bytes));
    return bytes;
}

bool ReadImageFileFrameBase::isTiled(int32_t, int32_t) const
{
    return false;
}

void ReadImageFileFrameBase::_setPalette(int32_t count, const uint8_t* rgb)
{
    // Clamping comes before the multiplication by 3, so a negative or huge count from a header can
    // neither overflow nor read backwards; 300 becomes 256.
    count = std::max(0, std::min(count, kMaxPaletteEntries));
    if (!rgb)
        count = 0;
    // With null the range is empty, which clears an earlier palette.
    _palette.assign(rgb, rgb + 3 * count);
}

bool ReadImageFileFrameBase::_isGrayRamp(const uint8_t* rgb, int32_t count)
{
    // A count of 0 passes as a ramp, and one above 256 never does, as no byte equals index 256.
    for (int32_t index = 0; index < count; ++index)
        if (rgb[3 * index] != index || rgb[3 * index + 1] != index || rgb[3 * index + 2] != index)
            return false;
    return true;
}

void ReadImageFileFrameBase::_setNibbleValues(uint8_t (&nibbles)[16], bool gray)
{
    // 17 maps 15 to 255 and 10 to 170, repeating the four bits in both halves of the byte.
    for (int value = 0; value < 16; ++value)
        nibbles[value] = static_cast<uint8_t>(gray ? value * 17 : value);
}

} // namespace Pixlore
