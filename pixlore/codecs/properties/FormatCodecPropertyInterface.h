#ifndef PIXLORE_CODECS_PROPERTIES_FORMATCODECPROPERTYINTERFACE_H
#define PIXLORE_CODECS_PROPERTIES_FORMATCODECPROPERTYINTERFACE_H

#include "pixlore/runtime/StringBuffer.h"

namespace Pixlore {

// What every property of an image file has: an id that says what it is, a
// value type that says how its value is held, a name and a description for
// display, and a copy operation. Concrete properties set the id, the value
// type and whichever of the flags, the access mode and the status they
// carry. Properties that descriptors and frames hand out are new copies that
// the caller deletes.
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
        kNoValue = 0,
        kNameOnly = 1, // an enumeration member that only names a choice
        kBoolean = 2,
        kInteger = 3,
        kDouble = 4,
        kString = 5,
        kInclusiveSet = 6, // a list of properties
        kExclusiveSet = 7, // a list of which one is selected
        kStructured = 9,   // a class of its own
    };
    enum AccessMode : int32_t {
        kAccessNotSet = -1,
        kReportedOnly = 1,
        kReadAndWritten = 2,
        kWrittenOnly = 3, // encoder settings
    };
    enum Status : int32_t { kStatusNotSet = -1, kHasValue = 1 };

    virtual ~FormatCodecPropertyInterface();

    virtual FormatCodecPropertyInterface* clone() const = 0;
    virtual int32_t getId() const;
    virtual int32_t getValueType() const;
    virtual bool getFlagA() const;
    virtual bool getFlagB() const;
    virtual const StringBuffer& getDescription() const;
    virtual const StringBuffer& getName() const;
    virtual int32_t getAccessMode() const;
    virtual int32_t getStatus() const;

protected:
    FormatCodecPropertyInterface();
    FormatCodecPropertyInterface(const FormatCodecPropertyInterface& other);
    FormatCodecPropertyInterface& operator=(const FormatCodecPropertyInterface& other);

    // Name and description from the codec texts: the description's id
    // follows the name's.
    void _loadTexts(int32_t nameId);
    // A standard property of that id with a value of its own class.
    void _makeStructured(int32_t id);

    int32_t _id;
    int32_t _valueType;
    bool _flagA;
    bool _flagB;
    StringBuffer _name;
    StringBuffer _description;
    int32_t _accessMode;
    int32_t _status;
};

} // namespace Pixlore

#endif
