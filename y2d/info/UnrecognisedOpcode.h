#ifndef Y2D_UNRECOGNISEDOPCODE_H
#define Y2D_UNRECOGNISEDOPCODE_H

#include "y2d/stream/Object.h"

#include <cstdint>
#include <vector>

// An extended opcode the factory does not know. It keeps the whole opcode,
// as read, so that it can be written again unchanged.
class WT_Unrecognised_Opcode : public WT_Object {
public:
    static constexpr int32_t Object_Id = 0;

    WT_Object_Type object_type() const override { return WT_Object_Type::Unknown; }
    int32_t object_id() const override { return Object_Id; }
    // Extended ASCII: the token and every byte up to the matching ")";
    // extended binary: the seven header bytes and the size - 2 after them.
    // Other forms: Wrong_Opcode_Form.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Writes the kept bytes with compression off.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

    const std::vector<uint8_t>& bytes() const { return _bytes; }

private:
    int32_t _stage = 0;
    int64_t _remaining = 0;
    std::vector<uint8_t> _bytes;
};

#endif
