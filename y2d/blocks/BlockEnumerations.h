#ifndef Y2D_BLOCKENUMERATIONS_H
#define Y2D_BLOCKENUMERATIONS_H

#include "y2d/blocks/BlockProperty.h"

#include <cstddef>
#include <cstdint>

// A value of one of the block enumerations and the name it is written as
// in ASCII; the blanks that pad the names are part of them.
struct WT_Block_Value_Name {
    int32_t value;
    const char* name;
};

// A block's meaning, encryption, orientation or alignment: one of a few
// values. Binary: code and uint16 value; ASCII: "(Name 'Value name')".
// The toolkit carries them; the encryption does not change how a stream
// is read or written.
class WT_Block_Enumeration : public WT_Block_Property {
public:
    int32_t value() const { return _value; }
    void set_value(int32_t value) { _value = value; }

    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    // A value the table does not hold is written "(Name )", or refused
    // before anything is written where the kind says so; in binary any
    // value of 16 bits.
    WT_Result write_form(WT_Stream& stream) const override;
    bool same_value(const WT_Block_Property& other) const override;

protected:
    explicit WT_Block_Enumeration(int32_t value) : _value(value) {}
    WT_Block_Enumeration(const WT_Block_Enumeration& other) : WT_Block_Property(other), _value(other._value) {}
    WT_Block_Enumeration& operator=(const WT_Block_Enumeration& other);

    virtual const WT_Block_Value_Name* names(size_t& count) const = 0;
    // An unknown name read is passed over, keeping the value, rather than
    // refused.
    virtual bool keeps_value_for_unknown_name() const { return false; }
    // A value without a name is refused in ASCII rather than written bare.
    virtual bool refuses_unnamed_value() const { return false; }

private:
    const char* name_of(int32_t value) const;
    bool known(int32_t value) const { return name_of(value) != nullptr; }

    int32_t _value;
    int32_t _stage = 0;
};

// Each row: class, object id, binary code, ASCII token, stream action,
// default value, whether an unknown name keeps the value, whether a value
// without a name is refused in ASCII.
#define WT_BLOCK_ENUMERATIONS(X)                                                             \
    X(WT_Block_Meaning, 89, 322, "(BlockMeaning", block_meaning_action, 1, true, false)     \
    X(WT_Encryption, 90, 323, "(Encryption", encryption_action, 1, false, false)            \
    X(WT_Orientation, 91, 325, "(Orientation", orientation_action, 1, false, false)         \
    X(WT_Alignment, 92, 327, "(Alignment", alignment_action, 1024, false, true)

#define WT_DECLARE_BLOCK_ENUMERATION(Kind, Id, Code, Token, action, Default, Keeps, Refuses) \
    class Kind : public WT_Block_Enumeration {                                              \
    public:                                                                                 \
        static constexpr int32_t Object_Id = Id;                                            \
        static constexpr uint16_t Binary_Code = Code;                                       \
        static constexpr int32_t Default_Value = Default;                                   \
        explicit Kind(int32_t value = Default) : WT_Block_Enumeration(value) {}             \
        Kind(const Kind& other) = default;                                                  \
        Kind& operator=(const Kind& other) = default;                                       \
        bool operator==(const Kind& other) const { return value() == other.value(); }       \
        bool operator!=(const Kind& other) const { return value() != other.value(); }       \
        int32_t object_id() const override { return Id; }                                  \
        WT_Result process(WT_Stream& stream) override;                                      \
        uint16_t binary_code() const override { return Code; }                              \
        const char* ascii_token() const override { return Token; }                          \
                                                                                            \
    protected:                                                                              \
        int32_t payload_size() const override { return 2; }                                 \
        const WT_Block_Value_Name* names(size_t& count) const override;                     \
        bool keeps_value_for_unknown_name() const override { return Keeps; }                \
        bool refuses_unnamed_value() const override { return Refuses; }                     \
    };
WT_BLOCK_ENUMERATIONS(WT_DECLARE_BLOCK_ENUMERATION)
#undef WT_DECLARE_BLOCK_ENUMERATION

#endif
