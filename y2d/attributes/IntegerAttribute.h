#ifndef Y2D_INTEGERATTRIBUTE_H
#define Y2D_INTEGERATTRIBUTE_H

#include "y2d/stream/Object.h"

// An attribute whose value is one signed 32-bit number.
class WT_Integer_Attribute : public WT_Attribute {
public:
    // The same kind with the same value.
    bool operator==(const WT_Attribute& other) const override
    {
        return other.object_id() == object_id() && static_cast<const WT_Integer_Attribute&>(other)._value == _value;
    }

protected:
    explicit WT_Integer_Attribute(int32_t value) : _value(value) {}

    int32_t _value;
};

#endif
