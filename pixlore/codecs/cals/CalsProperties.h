#ifndef PIXLORE_CODECS_CALS_CALSPROPERTIES_H
#define PIXLORE_CODECS_CALS_CALSPROPERTIES_H

#include "pixlore/codecs/cals/CalsHeader.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"
#include "pixlore/codecs/properties/FormatCodecValueProperty.h"

#include <cstdint>
#include <string>

namespace Pixlore {

// The CALS codec's texts.
namespace CalsTextIds {
const int32_t kExtension = 1100; // 1101 to 1104 the next ones
const int32_t kFormatName = 1105;
const int32_t kCompatibilityName = 1106;
const int32_t kCompatibilityDescription = 1107;
const int32_t kFirstTextDescription = 1108; // srcdocid: to doccls:, then 1115 notes:
const int32_t kDensityDescription = 1114;
const int32_t kNotesDescription = 1115;
const int32_t kFormatDescription = 1116;
const int32_t kLibraryVersion = 1117;
const int32_t kSixthExtension = 1118;
const int32_t kDensityName = 1119;
} // namespace CalsTextIds

// A key such as "srcdocid:" as the UTF-16 name of a property.
StringBuffer calsKeyName(const char* key);
// A property name as 8-bit text, without its terminator.
std::string narrowName(const StringBuffer& name);

// One text record of the header (id 0, named by its key).
class CalsStringProperty : public FormatCodecStringProperty {
public:
    CalsStringProperty(CalsHeader::Record record, const std::string& value);

    FormatCodecPropertyInterface* clone() const override;
    // Takes only 8-bit text longer than one byte; answers whether a value is held.
    bool setValue(const StringBuffer& text) override;
    // The value as 8-bit text without its terminator.
    std::string text() const;
};

// The density in pixels per inch, one value for both directions.
class CalsDensityProperty : public FormatCodecDensity {
public:
    enum Made { kInSet, kByName, kById };

    CalsDensityProperty(int32_t density, Made made);

    FormatCodecPropertyInterface* clone() const override;
    // Whole numbers from 1 to 9999, the same for both directions.
    bool setResolution(double x, double y) override;
    bool setUnit(int32_t unit) override;
    int32_t getDensityKind() const override;
    int32_t density() const { return _density; }

private:
    int32_t _density;
};

// Stored and reported back; it changes nothing in the file.
class CalsCompatabilityProperty : public FormatCodecBooleanProperty {
public:
    explicit CalsCompatabilityProperty(bool value);

    FormatCodecPropertyInterface* clone() const override;
};

class CalsPropertySetIterator : public FormatCodecPropertySetIterator {};

// The properties of a header: its text records and its density.
void addHeaderProperties(const CalsHeader& header, FormatCodecPropertySetIterator& into);
// The text record or the density of that name, new; null for another name.
FormatCodecPropertyInterface* headerPropertyNamed(const CalsHeader& header, const StringBuffer& name);

} // namespace Pixlore

#endif
