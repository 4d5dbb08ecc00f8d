/*
 * Builds and clones the property that tells how a file's samples are held.
 */
#include "pixlore/codecs/properties/FormatCodecSampleFormatProperty.h"

namespace Pixlore {

FormatCodecSampleFormatProperty::FormatCodecSampleFormatProperty(int32_t sampleFormat)
    : _defaultSampleFormat(sampleFormat), _sampleFormat(sampleFormat)
{
    // The same id, type and status that _makeStructured would store; the status 1 is kHasValue.
    _id = kSampleFormat;
    _valueType = kStructured;
    _status = 1;
}

FormatCodecSampleFormatProperty::FormatCodecSampleFormatProperty(const FormatCodecSampleFormatProperty& other) = default;

FormatCodecPropertyInterface* FormatCodecSampleFormatProperty::clone() const
{
    return new FormatCodecSampleFormatProperty(*this);
}

} // namespace Pixlore
