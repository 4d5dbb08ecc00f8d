#ifndef PIXLORE_FORMATCODECPROPERTYINTERFACE_H
#define PIXLORE_FORMATCODECPROPERTYINTERFACE_H

#include "pixlore/StringBuffer.h"

namespace Pixlore {

// What every property of an image file has: an id that says what it is, a
// value type that says how its value is held, a name and a description for
// display, and a copy operation. Concrete properties set the id, the value
// type and whichever of the flags and attributes they carry. Properties that
// descriptors and frames hand out are new copies that the caller deletes.
class FormatCodecPropertyInterface {
public:
    enum PropertyId : int32_t {
        kCodecSpecific = 0, // identified by its name
        kCompression = 2,
        kDensity = 3,
        kDataOrganization = 4,
        kAssociation = 5,
        kTransparency = 6,
        kCorrelation = 7,
        kColor = 8,
        kSampleFormat = 14,
    };
    enum ValueType : int32_t {
        kBoolean = 2,
        kInteger = 3,
        kDouble = 4,
        kString = 5,
        kInclusiveSet = 6, // a list of properties
        kExclusiveSet = 7, // a list of which one is selected
        kStructured = 9,   // a class of its own
    };

    virtual ~FormatCodecPropertyInterface();

    virtual FormatCodecPropertyInterface* clone() const = 0;
    virtual int32_t getId() const;
    virtual int32_t getValueType() const;
    virtual bool getFirstFlag() const;
    virtual bool getSecondFlag() const;
    virtual const StringBuffer& getDescription() const;
    virtual const StringBuffer& getName() const;
    // The codecs' access mode (1, 2 or 3); -1 when not set.
    virtual int32_t getFirstAttribute() const;
    // The codecs' status; every concrete property sets it to 1.
    virtual int32_t getSecondAttribute() const;

protected:
    FormatCodecPropertyInterface();
    FormatCodecPropertyInterface(const FormatCodecPropertyInterface& other);
    FormatCodecPropertyInterface& operator=(const FormatCodecPropertyInterface& other);

    int32_t _id;
    int32_t _valueType;
    bool _firstFlag;
    bool _secondFlag;
    StringBuffer _name;
    StringBuffer _description;
    int32_t _firstAttribute;
    int32_t _secondAttribute;
};

} // namespace Pixlore

#endif
