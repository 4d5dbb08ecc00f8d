#ifndef PIXLORE_CODECS_PROPERTIES_FORMATCODECVALUEPROPERTY_H
#define PIXLORE_CODECS_PROPERTIES_FORMATCODECVALUEPROPERTY_H

#include "pixlore/codecs/properties/FormatCodecPropertyInterface.h"

#include <cstdint>

namespace Pixlore {

// A number kept within a range: the current value changes only to values
// from the minimum to the maximum (a NaN is never within).
template <class Number, int32_t kValueTypeOfNumber>
class FormatCodecRangedProperty : public FormatCodecPropertyInterface {
public:
    virtual void getDefaultValue(Number& value) const { value = _default; }
    virtual void getRange(Number& minimum, Number& maximum) const
    {
        minimum = _minimum;
        maximum = _maximum;
    }

protected:
    // The default and the current value both start at value.
    FormatCodecRangedProperty(Number minimum, Number maximum, Number value)
        : _default(value), _current(value), _minimum(minimum), _maximum(maximum)
    {
        _valueType = kValueTypeOfNumber;
        _status = kHasValue;
    }

    bool _store(Number value)
    {
        if (!(value >= _minimum && value <= _maximum))
            return false;
        _current = value;
        return true;
    }

    Number _default;
    Number _current;
    Number _minimum;
    Number _maximum;
};

class FormatCodecIntProperty : public FormatCodecRangedProperty<int32_t, FormatCodecPropertyInterface::kInteger> {
public:
    FormatCodecIntProperty(int32_t minimum, int32_t maximum, int32_t value);

    FormatCodecPropertyInterface* clone() const override;
    virtual int32_t getValue() const;
    // False, and nothing changes, outside the range.
    virtual bool setValue(int32_t value);
};

class FormatCodecDoubleProperty : public FormatCodecRangedProperty<double, FormatCodecPropertyInterface::kDouble> {
public:
    FormatCodecDoubleProperty(double minimum, double maximum, double value);

    FormatCodecPropertyInterface* clone() const override;
    // False, and nothing changes, outside the range or for a NaN.
    virtual bool setValue(const double& value);
    virtual void getValue(double& value) const;
};

class FormatCodecBooleanProperty : public FormatCodecPropertyInterface {
public:
    explicit FormatCodecBooleanProperty(bool value);

    FormatCodecPropertyInterface* clone() const override;
    void getValue(bool& value) const;
    void setValue(bool value);

protected:
    uint8_t _default;
    uint8_t _current;
};

class FormatCodecStringProperty : public FormatCodecPropertyInterface {
public:
    // The default and the current text both start as text.
    FormatCodecStringProperty(const StringBuffer& text, int32_t maxLength);

    FormatCodecPropertyInterface* clone() const override;
    virtual void getDefaultValue(StringBuffer& text) const;
    virtual void getValue(StringBuffer& text) const;
    // Stores a copy; answers whether the stored text holds any bytes.
    virtual bool setValue(const StringBuffer& text);
    virtual int32_t getMaxLength() const;
    virtual int32_t getExtra() const;

protected:
    StringBuffer _default;
    StringBuffer _current;
    int32_t _maxLength;
    int32_t _extra;
};

} // namespace Pixlore

#endif
