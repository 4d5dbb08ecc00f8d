#ifndef Y2D_LINEPATTERN_H
#define Y2D_LINEPATTERN_H

#include "y2d/attributes/IntegerAttribute.h"

// One of the 36 named line patterns; 1 is solid. Binary: 0xCC and the id
// in the count coding; ASCII: "(LinePattern name)". Choosing a line pattern
// ends any dash pattern.
class WT_Line_Pattern : public WT_Integer_Attribute {
public:
    static constexpr int32_t Object_Id = 32;
    static constexpr int32_t Count = 36;
    enum Pattern_ID : int32_t { Solid = 1, Dashed = 2, Dotted = 3, Dash_Dot = 4 };

    explicit WT_Line_Pattern(int32_t pattern_id = Solid) : WT_Integer_Attribute(pattern_id) {}

    int32_t pattern_id() const { return _value; }
    void set(int32_t pattern_id) { _value = pattern_id; }
    // The name written for an id, none outside 0 to 35.
    static const char* name(int32_t pattern_id);

    int32_t object_id() const override { return Object_Id; }
    // A name that is neither a pattern's name nor its second name is
    // solid; a binary id above 35 is corrupt data.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Patterns from 2 on write a changed line style first. An id outside 0
    // to 35 answers Internal_Error; 0, which the count coding cannot hold,
    // is written by name also in binary output.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Line_Pattern& line_pattern, WT_Stream& stream);

private:
    int32_t _stage = 0;
};

#endif
