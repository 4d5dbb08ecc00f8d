#ifndef Y2D_BLOCKPROPERTY_H
#define Y2D_BLOCKPROPERTY_H

#include "y2d/stream/Object.h"

#include <cstdint>

// What the small values that describe a block share: the time stamp, the
// block's meaning, encryption, orientation and alignment, the password and
// the GUID. Each is an opcode of its own and also a member of the block
// reference record, which writes and reads them as nested opcodes.
// Binary: "{", the int32 size, the code, the value, "}"; ASCII, on a line
// of its own: "(" name " " the value ")".
class WT_Block_Property : public WT_Object {
public:
    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }

    // The pending drawable goes first; then the opcode.
    WT_Result serialize(WT_Stream& stream) const override;
    // The opcode alone, as a record writes it inside itself.
    virtual WT_Result write_form(WT_Stream& stream) const = 0;
    // Binary by the opcode's size, ASCII up to the matching ")".
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

    // Whether the opcode just read is one of this kind, in either form.
    bool is_form_of(const WT_Opcode& opcode) const;
    // The length of the whole binary form.
    int32_t binary_length() const { return payload_size() + 8; }
    // The same kind holding the same value.
    virtual bool same_value(const WT_Block_Property& other) const = 0;

    virtual uint16_t binary_code() const = 0;
    // "(" and the name.
    virtual const char* ascii_token() const = 0;

protected:
    WT_Block_Property() = default;
    WT_Block_Property(const WT_Block_Property&) = default;
    WT_Block_Property& operator=(const WT_Block_Property&) = default;

    // Bytes of the value in the binary form.
    virtual int32_t payload_size() const = 0;
    // "{", the size, the code, the payload and "}".
    WT_Result write_binary(WT_Stream& stream, const uint8_t* payload) const;
    // A new line with indentation, then the name and its blank.
    WT_Result begin_ascii(WT_Stream& stream) const;
};

#endif
