#ifndef Y2D_MACROSCALE_H
#define Y2D_MACROSCALE_H

#include "y2d/attributes/IntegerAttribute.h"

// The scale of the macro draws that follow (streams from version 6.01), in
// the marker size's forms; targets up to 6.00 are Not_Valid_Here.
class WT_Macro_Scale : public WT_Integer_Attribute {
public:
    static constexpr int32_t Object_Id = 106;

    explicit WT_Macro_Scale(int32_t scale = 0) : WT_Integer_Attribute(scale) {}

    int32_t scale() const { return _value; }
    void set(int32_t scale) { _value = scale; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Macro_Scale& macro_scale, WT_Stream& stream);
};

#endif
