#ifndef Y2D_DELINEATE_H
#define Y2D_DELINEATE_H

#include "y2d/stream/Object.h"

// Whether closed figures are outlined. Only an on delineate is ever written
// ("(Delineate)", or extended binary code 380), from version 6.01 on; when
// read it switches the fill off, as a fill switches it off.
class WT_Delineate : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 112;
    static constexpr uint16_t Binary_Code = 380;

    explicit WT_Delineate(bool delineate = false) : _delineate(delineate ? 0xFF : 0) {}

    bool delineate() const { return _delineate != 0; }
    void set(bool delineate) { _delineate = delineate ? 0xFF : 0; }

    int32_t object_id() const override { return Object_Id; }
    // The ")" or "}" that closes the opcode right after its name or code.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Not_Valid_Here up to target version 6.00; nothing for an off delineate.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    // An off delineate is never written.
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    // Stores the delineate; an on delineate switches the current fill off.
    static WT_Result default_action(WT_Delineate& delineate, WT_Stream& stream);

private:
    uint8_t _delineate;
};

#endif
