#ifndef Y2D_TEXTVALIGN_H
#define Y2D_TEXTVALIGN_H

#include "y2d/attributes/IntegerAttribute.h"

// The vertical alignment of the texts that follow: 0 descent line, 1 base
// line, 2 half line, 3 cap line, 4 ascent line.
class WT_Text_VAlign : public WT_Integer_Attribute {
public:
    static constexpr int32_t Object_Id = 110;
    static constexpr uint16_t Binary_Code = 373;
    enum Alignment : int32_t { Descentline = 0, Baseline = 1, Halfline = 2, Capline = 3, Ascentline = 4 };

    explicit WT_Text_VAlign(int32_t v_align = 1) : WT_Integer_Attribute(v_align) {}

    int32_t v_align() const { return _value; }
    void set(int32_t v_align) { _value = v_align; }

    int32_t object_id() const override { return Object_Id; }
    // A word that begins with none of the words, or a byte above the
    // values, reads as the default.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Text_VAlign& text_valign, WT_Stream& stream);

private:
    int32_t _stage = 0;
};

#endif
