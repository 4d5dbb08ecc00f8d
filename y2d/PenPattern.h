/*
 * Keeps a pen pattern id and its parameter together as one attribute, which is compared, synced
 * and handed to the stream through the calls that WT_Attribute declares.
 */
#ifndef Y2D_PENPATTERN_H
#define Y2D_PENPATTERN_H

#include "y2d/Object.h"

#include <cstdint>

// One of the numbered pen patterns (1 to 112), 1 by default, with a
// parameter for patterns 1 to 5.
class WT_Pen_Pattern : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 99;

    // The id is stored as given, with no range check, so the caller keeps it within 1 to 112.
    explicit WT_Pen_Pattern(int32_t pen_pattern_id = 1) : _pen_pattern_id(pen_pattern_id) {}

    int32_t pen_pattern_id() const { return _pen_pattern_id; }
    uint32_t pattern_parameter() const { return _pattern_parameter; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Pen_Pattern& pen_pattern, WT_Stream& stream);

private:
    int32_t _pen_pattern_id;
    // Starts at 0; the class has no public setter for it.
    uint32_t _pattern_parameter = 0;
};

#endif
