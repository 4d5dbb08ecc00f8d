#ifndef Y2D_OPTION_H
#define Y2D_OPTION_H

#include "y2d/stream/Object.h"

#include <cstdint>

class WT_Optioncode;

// An option of a compound opcode (a font's name, its height...). Options
// are read and written only through the opcode that holds them, so the
// plain object operations refuse.
class WT_Option : public WT_Object {
public:
    WT_Object_Type object_type() const override { return WT_Object_Type::Option; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;

    // Reads the option's operand once its option code has been read.
    virtual WT_Result materialize(WT_Object& owner, WT_Optioncode& optioncode, WT_Stream& stream) = 0;
    virtual WT_Result serialize(const WT_Object& owner, WT_Stream& stream) const = 0;
    // An option whose token begins with "(" is passed over up to its ")";
    // a bare word has nothing after it.
    virtual WT_Result skip(WT_Optioncode& optioncode, WT_Stream& stream);
};

// An option that holds one value of its kind, which names the value type,
// the default and the option's bit in its owner's option mask. Copies take
// the value only: a read in progress is not carried over.
template <typename Kind>
class WT_Kind_Option : public WT_Option {
public:
    using Value = typename Kind::Value;
    static constexpr uint16_t Option_Bit = Kind::Option_Bit;

    WT_Kind_Option() : _value(Kind::default_value()) {}
    explicit WT_Kind_Option(const Value& value) : _value(value) {}
    WT_Kind_Option(const WT_Kind_Option& other) : WT_Option(other), _value(other._value) {}
    WT_Kind_Option& operator=(const WT_Kind_Option& other)
    {
        WT_Option::operator=(other);
        _value = other._value;
        return *this;
    }

    const Value& value() const { return _value; }
    void set(const Value& value) { _value = value; }
    bool operator==(const WT_Kind_Option& other) const { return _value == other._value; }
    bool operator!=(const WT_Kind_Option& other) const { return !(_value == other._value); }

protected:
    Value _value;
    int32_t _stage = 0;
};

#endif
