/*
 * Holds the state that codec properties have in common and answers the getters from it. Concrete
 * classes build on the protected constructor, which sets neutral defaults, and then fill in the
 * fields themselves.
 */
#include "pixlore/FormatCodecPropertyInterface.h"

namespace Pixlore {

FormatCodecPropertyInterface::FormatCodecPropertyInterface()
    : _id(kCodecSpecific),
      _valueType(0),
      _firstFlag(false),
      _secondFlag(false),
      _firstAttribute(-1),
      _secondAttribute(-1)
{
}

// Copies member by member. It is protected, so a bare base cannot be copied from outside, while a
// derived clone can still rely on it.
FormatCodecPropertyInterface::FormatCodecPropertyInterface(const FormatCodecPropertyInterface& other) = default;

FormatCodecPropertyInterface& FormatCodecPropertyInterface::operator=(const FormatCodecPropertyInterface& other) =
    default;

FormatCodecPropertyInterface::~FormatCodecPropertyInterface() = default;

int32_t FormatCodecPropertyInterface::getId() const
{
    return _id;
}

int32_t FormatCodecPropertyInterface::getValueType() const
{
    return _valueType;
}

bool FormatCodecPropertyInterface::getFirstFlag() const
{
    return _firstFlag;
}

bool FormatCodecPropertyInterface::getSecondFlag() const
{
    return _secondFlag;
}

// The reference is to the property's own buffer, so it must not be used after the property is
// deleted.
const StringBuffer& FormatCodecPropertyInterface::getDescription() const
{
    return _description;
}

const StringBuffer& FormatCodecPropertyInterface::getName() const
{
    return _name;
}

int32_t FormatCodecPropertyInterface::getFirstAttribute() const
{
    return _firstAttribute;
}

int32_t FormatCodecPropertyInterface::getSecondAttribute() const
{
    return _secondAttribute;
}

} // namespace Pixlore
