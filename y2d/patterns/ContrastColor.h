#ifndef Y2D_CONTRASTCOLOR_H
#define Y2D_CONTRASTCOLOR_H

#include "y2d/stream/Object.h"
#include "y2d/stream/Values.h"

// The colour that stands out against the background; transparent black by
// default. Extended binary opcode 386 with red, green, blue and alpha, or
// "(ContrastColor r,g,b,a)".
class WT_Contrast_Color : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 115;
    static constexpr uint16_t Binary_Code = 386;

    WT_Contrast_Color() = default;
    explicit WT_Contrast_Color(const WT_Color_Value& rgba) : _rgba(rgba) {}

    const WT_Color_Value& rgba() const { return _rgba; }
    void set(const WT_Color_Value& rgba) { _rgba = rgba; }

    int32_t object_id() const override { return Object_Id; }
    // A binary form not closed by "}" is corrupt data.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Contrast_Color& contrast_color, WT_Stream& stream);

private:
    WT_Color_Value _rgba = WT_Color_Value::from_argb(0);
    int32_t _stage = 0;
};

#endif
