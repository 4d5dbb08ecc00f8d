/*
 * Gives the integer attribute the meaning of a line pattern id, adding its object id and its own
 * action and rendition slot. The number itself is kept in the base's _value.
 */
#ifndef Y2D_LINEPATTERN_H
#define Y2D_LINEPATTERN_H

#include "y2d/IntegerAttribute.h"

// One of the named line patterns; 1 is solid.
class WT_Line_Pattern : public WT_Integer_Attribute {
public:
    static constexpr int32_t Object_Id = 32;

    explicit WT_Line_Pattern(int32_t pattern_id = 1) : WT_Integer_Attribute(pattern_id) {}

    int32_t pattern_id() const { return _value; }
    // Changes this object alone; the rendition is untouched until the pattern is synced or
    // processed.
    void set(int32_t pattern_id) { _value = pattern_id; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Line_Pattern& line_pattern, WT_Stream& stream);
};

#endif
