#ifndef Y2D_LINESOVERWRITE_H
#define Y2D_LINESOVERWRITE_H

#include "y2d/attributes/IntegerAttribute.h"

// How overlapping lines are painted: 309 opaque, 310 merge, 311
// transparent. Only in ASCII: "(LinesOverwrite 'merge')".
class WT_Lines_Overwrite : public WT_Integer_Attribute {
public:
    static constexpr int32_t Object_Id = 38;
    enum Mode : int32_t { Opaque = 309, Merge = 310, Transparent = 311 };

    explicit WT_Lines_Overwrite(int32_t mode = Opaque) : WT_Integer_Attribute(mode) {}

    int32_t mode() const { return _value; }
    void set(int32_t mode) { _value = mode; }

    int32_t object_id() const override { return Object_Id; }
    // An unknown word keeps the mode held.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // An unknown mode is written without a word.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Lines_Overwrite& lines_overwrite, WT_Stream& stream);

private:
    int32_t _stage = 0;
};

#endif
