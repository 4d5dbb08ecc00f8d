#ifndef PIXLORE_CODECS_JFIF_JFIFPROPERTIES_H
#define PIXLORE_CODECS_JFIF_JFIFPROPERTIES_H

#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"
#include "pixlore/codecs/properties/FormatCodecValueProperty.h"

#include <cstdint>

namespace Pixlore {

// String ids of the JPEG/JFIF codec's texts; a property's description
// follows its name.
namespace JfifTextIds {
const int32_t kFormatName = 7100;
const int32_t kFormatDescription = 7101;
const int32_t kLibraryVersion = 7102;
const int32_t kExtension = 7103;
const int32_t kDensity = 7104;
const int32_t kComment = 7106;
const int32_t kProgressiveOutput = 7108;
const int32_t kCompression = 7110;
} // namespace JfifTextIds

// The second base of the codec's own properties.
class JfifProperty {
public:
    virtual ~JfifProperty();
    virtual int32_t getPropertyKind() const;
};

// The JFIF density in whole dots per inch or per centimetre, or a unitless
// ratio. Values are kept whole and as given: the writer leaves out what its
// sixteen-bit fields cannot hold rather than cutting it.
class JfifDensity : public FormatCodecDensity {
public:
    JfifDensity();

    FormatCodecPropertyInterface* clone() const override;
    int32_t getDensityKind() const override;
    // Cut to whole numbers; false when a value had to be held to the 32-bit
    // range (a NaN counts as 0), or does not fit the header's fields.
    bool setResolution(double x, double y) override;
    // Kept as given; false when a value does not fit the header's sixteen
    // bits, so that it will not be written.
    bool setIntegerResolution(int32_t x, int32_t y);
    // None, per centimetre and per inch only.
    bool setUnit(int32_t unit) override;
};

// The encoder's quality, 0 to 100.
class JfifCompression : public FormatCodecIntProperty {
public:
    JfifCompression();

    FormatCodecPropertyInterface* clone() const override;
};

// Whether the encoder writes a progressive file.
class JfifProgressiveOutput : public FormatCodecBooleanProperty, public JfifProperty {
public:
    JfifProgressiveOutput();

    FormatCodecPropertyInterface* clone() const override;
};

// A COM marker's bytes.
class JfifComment : public FormatCodecStringProperty, public JfifProperty {
public:
    static constexpr int32_t kMaxLength = 65530;
    static constexpr int32_t kMaxReadLength = 65500;
    // What one marker can carry.
    static constexpr int32_t kMaxMarkerBytes = 65533;

    explicit JfifComment(const StringBuffer& text, int32_t maxLength = kMaxLength);

    FormatCodecPropertyInterface* clone() const override;
};

// The list in which the codec hands out properties.
class JfifPropertySetIterator : public FormatCodecPropertySetIterator {
public:
    using FormatCodecPropertySetIterator::FormatCodecPropertySetIterator;
};

} // namespace Pixlore

#endif
