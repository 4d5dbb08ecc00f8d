/*
 * Answers the codec interface version from the constants of ImageFormatCodec, so subclasses that
 * don't override the getters follow them when this library is rebuilt.
 */
#include "pixlore/codecs/ImageFormatCodec.h"

namespace Pixlore {

ImageFormatCodec::~ImageFormatCodec() = default;

ImageFormatCodecStreamingInterface::~ImageFormatCodecStreamingInterface() = default;

FormatCodecApiVersionInterface::~FormatCodecApiVersionInterface() = default;

int32_t FormatCodecApiVersionInterface::getMajor() const
{
    return ImageFormatCodec::kApiMajor;
}

int32_t FormatCodecApiVersionInterface::getMinor() const
{
    return ImageFormatCodec::kApiMinor;
}

} // namespace Pixlore
