#ifndef Y2D_LINESTYLE_H
#define Y2D_LINESTYLE_H

#include "y2d/Object.h"

#include <cstdint>

// How lines are stroked: pattern adaptation and scale, joins, caps and
// miter limits, each marked in the options set when read or set.
class WT_Line_Style : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 33;

    WT_Line_Style() = default;

    uint16_t options_set() const { return _options_set; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Line_Style& line_style, WT_Stream& stream);

private:
    uint16_t _options_set = 0;
    bool _adapt_patterns = false;
    double _pattern_scale = 0.0;
    int32_t _line_join = 0;
    int32_t _dash_start_cap = 0;
    int32_t _dash_end_cap = 0;
    int32_t _line_start_cap = 0;
    int32_t _line_end_cap = 0;
    uint16_t _miter_angle = 10;
    uint16_t _miter_length = 6;
};

#endif
