/*
 * Holds a pattern number with two sizes as one attribute, so that a change in any of the three
 * makes it a different value when it is synced.
 */
#ifndef Y2D_USERHATCHPATTERN_H
#define Y2D_USERHATCHPATTERN_H

#include "y2d/Object.h"

#include <cstdint>

// A hatch pattern the stream defines itself, named by a 16-bit id; -1 is
// none.
class WT_User_Hatch_Pattern : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 114;

    explicit WT_User_Hatch_Pattern(int16_t pattern_number = -1) : _pattern_number(pattern_number) {}

    int16_t pattern_number() const { return _pattern_number; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_User_Hatch_Pattern& user_hatch_pattern, WT_Stream& stream);

private:
    int16_t _pattern_number;
    // The constructor leaves both sizes at 0. They have no public accessor, but they take part in
    // operator==.
    uint16_t _first_size = 0;
    uint16_t _second_size = 0;
};

#endif
