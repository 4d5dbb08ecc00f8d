/*
 * Declares a property that carries one sample format twice, as the default it was built with and
 * as a current value that can be changed.
 */
#ifndef PIXLORE_CODECS_PROPERTIES_FORMATCODECSAMPLEFORMATPROPERTY_H
#define PIXLORE_CODECS_PROPERTIES_FORMATCODECSAMPLEFORMATPROPERTY_H

#include "pixlore/codecs/properties/FormatCodecPropertyInterface.h"

namespace Pixlore {

// How a file's samples are held. Readers take the current value.
class FormatCodecSampleFormatProperty : public FormatCodecPropertyInterface {
public:
    // Both values start out as sampleFormat, so they differ only after setSampleFormat.
    explicit FormatCodecSampleFormatProperty(int32_t sampleFormat);
    FormatCodecSampleFormatProperty(const FormatCodecSampleFormatProperty& other);

    FormatCodecPropertyInterface* clone() const override;

    int32_t getDefaultSampleFormat() const { return _defaultSampleFormat; }
    int32_t getSampleFormat() const { return _sampleFormat; }
    // Stores the number unchecked and keeps the default, which stays readable for comparison.
    void setSampleFormat(int32_t sampleFormat) { _sampleFormat = sampleFormat; }

private:
    int32_t _defaultSampleFormat;
    int32_t _sampleFormat;
};

} // namespace Pixlore

#endif
