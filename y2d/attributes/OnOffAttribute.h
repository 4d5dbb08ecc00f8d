#ifndef Y2D_ONOFFATTRIBUTE_H
#define Y2D_ONOFFATTRIBUTE_H

#include "y2d/stream/Object.h"

// An attribute that is on or off and is carried by a single opcode byte of
// its own for each state, in binary and ASCII output alike.
class WT_On_Off_Attribute : public WT_Attribute {
public:
    bool on() const { return _on != 0; }
    void set(bool on) { _on = on ? 0xFF : 0; }

    // Only the kind's two bytes.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    // The byte is the whole opcode.
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    // The same kind, both on or both off.
    bool operator==(const WT_Attribute& other) const override;

protected:
    WT_On_Off_Attribute(bool on, uint8_t on_byte, uint8_t off_byte)
        : _on(on ? 0xFF : 0), _on_byte(on_byte), _off_byte(off_byte)
    {
    }

private:
    uint8_t _on;
    uint8_t _on_byte;
    uint8_t _off_byte;
};

#endif
