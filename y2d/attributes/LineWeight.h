#ifndef Y2D_LINEWEIGHT_H
#define Y2D_LINEWEIGHT_H

#include "y2d/stream/Object.h"

// The width of the lines that follow, in drawing units; neither scaled nor
// transformed. Binary 0x17 and an int32 from version 0.37 on, else
// "(LineWeight n)".
class WT_Line_Weight : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 35;

    explicit WT_Line_Weight(int32_t weight = 0) : _weight(weight) {}

    int32_t weight() const { return _weight; }
    void set_weight(int32_t weight) { _weight = weight; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Line_Weight& weight, WT_Stream& stream);

private:
    int32_t _weight;
    int32_t _stage = 0;
};

#endif
