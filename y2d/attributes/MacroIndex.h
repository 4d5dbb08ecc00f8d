#ifndef Y2D_MACROINDEX_H
#define Y2D_MACROINDEX_H

#include "y2d/attributes/IntegerAttribute.h"

// The macro that the macro draws that follow place (streams from version
// 6.01), in the marker glyph's form; targets up to 6.00 are Not_Valid_Here.
class WT_Macro_Index : public WT_Integer_Attribute {
public:
    static constexpr int32_t Object_Id = 107;

    explicit WT_Macro_Index(int32_t index = 0) : WT_Integer_Attribute(index) {}

    int32_t index() const { return _value; }
    void set(int32_t index) { _value = index; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Macro_Index& macro_index, WT_Stream& stream);
};

#endif
