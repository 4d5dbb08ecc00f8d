#ifndef Y2D_TEXTHALIGN_H
#define Y2D_TEXTHALIGN_H

#include "y2d/attributes/IntegerAttribute.h"

// The horizontal alignment of the texts that follow: 0 left, 1 center, 2 right.
class WT_Text_HAlign : public WT_Integer_Attribute {
public:
    static constexpr int32_t Object_Id = 109;
    static constexpr uint16_t Binary_Code = 371;
    enum Alignment : int32_t { Left = 0, Center = 1, Right = 2 };

    explicit WT_Text_HAlign(int32_t h_align = 0) : WT_Integer_Attribute(h_align) {}

    int32_t h_align() const { return _value; }
    void set(int32_t h_align) { _value = h_align; }

    int32_t object_id() const override { return Object_Id; }
    // A word that begins with none of the words, or a byte above the
    // values, reads as the default.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Text_HAlign& text_halign, WT_Stream& stream);

private:
    int32_t _stage = 0;
};

#endif
