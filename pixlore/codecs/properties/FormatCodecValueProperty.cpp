/*
 * Implements the integer, double, boolean and string properties, each holding a default beside a
 * current value. The numeric ones leave their range test to _store in the shared template base,
 * while the boolean and string ones set their type and status themselves. Setters touch only the
 * current value, so the default given at construction survives them, and a clone carries both.
 */
#include "pixlore/codecs/properties/FormatCodecValueProperty.h"

namespace Pixlore {

FormatCodecIntProperty::FormatCodecIntProperty(int32_t minimum, int32_t maximum, int32_t value)
    : FormatCodecRangedProperty(minimum, maximum, value)
{
}

FormatCodecPropertyInterface* FormatCodecIntProperty::clone() const
{
    return new FormatCodecIntProperty(*this);
}

int32_t FormatCodecIntProperty::getValue() const
{
    return _current;
}

bool FormatCodecIntProperty::setValue(int32_t value)
{
    // Both ends count as inside: with a range of 0 to 100, 100 is stored, while 101 answers false
    // and leaves the old value.
    return _store(value);
}

FormatCodecDoubleProperty::FormatCodecDoubleProperty(double minimum, double maximum, double value)
    : FormatCodecRangedProperty(minimum, maximum, value)
{
}

FormatCodecPropertyInterface* FormatCodecDoubleProperty::clone() const
{
    return new FormatCodecDoubleProperty(*this);
}

bool FormatCodecDoubleProperty::setValue(const double& value)
{
    return _store(value);
}

void FormatCodecDoubleProperty::getValue(double& value) const
{
    value = _current;
}

FormatCodecBooleanProperty::FormatCodecBooleanProperty(bool value) : _default(value), _current(value)
{
    _valueType = kBoolean;
    _status = kHasValue;
}

FormatCodecPropertyInterface* FormatCodecBooleanProperty::clone() const
{
    return new FormatCodecBooleanProperty(*this);
}

void FormatCodecBooleanProperty::getValue(bool& value) const
{
    // The flag is kept as a byte, so the comparison turns it back into a bool.
    value = _current != 0;
}

void FormatCodecBooleanProperty::setValue(bool value)
{
    _current = value;
}

FormatCodecStringProperty::FormatCodecStringProperty(const StringBuffer& text, int32_t maxLength)
    : _default(text), _current(text), _maxLength(maxLength), _extra(0)
{
    _valueType = kString;
    _status = kHasValue;
}

FormatCodecPropertyInterface* FormatCodecStringProperty::clone() const
{
    return new FormatCodecStringProperty(*this);
}

void FormatCodecStringProperty::getDefaultValue(StringBuffer& text) const
{
    text = _default;
}

void FormatCodecStringProperty::getValue(StringBuffer& text) const
{
    text = _current;
}

bool FormatCodecStringProperty::setValue(const StringBuffer& text)
{
    // The text is replaced before the answer is worked out. Unlike with the numeric setters, a
    // false answer doesn't mean that the old text is still there.
    _current = text;
    return _current.data() != nullptr;
}

int32_t FormatCodecStringProperty::getMaxLength() const
{
    return _maxLength;
}

int32_t FormatCodecStringProperty::getExtra() const
{
    return _extra;
}

} // namespace Pixlore
