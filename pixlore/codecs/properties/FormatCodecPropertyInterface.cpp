/*
 * Supplies the state shared by the property classes: construction gives neutral values, and
 * derived constructors then fill in what applies to them, often through the two protected helpers.
 * The getters only report those fields.
 */
#include "pixlore/codecs/properties/FormatCodecPropertyInterface.h"

#include "pixlore/codecs/CodecText.h"

namespace Pixlore {

FormatCodecPropertyInterface::FormatCodecPropertyInterface()
    : _id(kCodecSpecific),
      _valueType(kNoValue),
      _flagA(false),
      _flagB(false),
      _accessMode(kAccessNotSet),
      _status(kStatusNotSet)
{
}

FormatCodecPropertyInterface::FormatCodecPropertyInterface(const FormatCodecPropertyInterface& other) = default;

FormatCodecPropertyInterface& FormatCodecPropertyInterface::operator=(const FormatCodecPropertyInterface& other) =
    default;

FormatCodecPropertyInterface::~FormatCodecPropertyInterface() = default;

// The two texts must have consecutive ids: a nameId of 40 takes the name from 40 and the
// description from 41.
void FormatCodecPropertyInterface::_loadTexts(int32_t nameId)
{
    loadCodecString(nameId, _name);
    loadCodecString(nameId + 1, _description);
}

// Sets three fields together and leaves the flags, access mode and texts as they were, so a
// derived constructor sets those itself.
void FormatCodecPropertyInterface::_makeStructured(int32_t id)
{
    _id = id;
    _valueType = kStructured;
    _status = kHasValue;
}

int32_t FormatCodecPropertyInterface::getId() const
{
    return _id;
}

int32_t FormatCodecPropertyInterface::getValueType() const
{
    return _valueType;
}

bool FormatCodecPropertyInterface::getFlagA() const
{
    return _flagA;
}

bool FormatCodecPropertyInterface::getFlagB() const
{
    return _flagB;
}

const StringBuffer& FormatCodecPropertyInterface::getDescription() const
{
    return _description;
}

const StringBuffer& FormatCodecPropertyInterface::getName() const
{
    return _name;
}

int32_t FormatCodecPropertyInterface::getAccessMode() const
{
    return _accessMode;
}

int32_t FormatCodecPropertyInterface::getStatus() const
{
    return _status;
}

} // namespace Pixlore
