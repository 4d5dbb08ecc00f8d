#ifndef Y2D_FILLPATTERN_H
#define Y2D_FILLPATTERN_H

#include "y2d/Object.h"

#include <cstdint>

// One of the named fill patterns, 1 (solid) by default, with an optional
// scale.
class WT_Fill_Pattern : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 21;

    explicit WT_Fill_Pattern(int32_t pattern_id = 1) : _pattern_id(pattern_id) {}

    int32_t pattern_id() const { return _pattern_id; }
    double scale() const { return _scale; }
    // Bit 0x1: the scale was read or set.
    int32_t options_set() const { return _options_set; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Fill_Pattern& fill_pattern, WT_Stream& stream);

private:
    int32_t _pattern_id;
    double _scale = 0.0;
    int32_t _options_set = 0;
};

#endif
