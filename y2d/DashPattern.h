/*
 * Holds an id and a run of 16-bit lengths as one attribute, which can be compared, processed and
 * synced against the stream's rendition. A default object has the no-pattern id and an empty run.
 */
#ifndef Y2D_DASHPATTERN_H
#define Y2D_DASHPATTERN_H

#include "y2d/Object.h"

#include <cstdint>
#include <vector>

// An application-defined run of dash and gap lengths with an id; id -1 is
// no dash pattern.
class WT_Dash_Pattern : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 13;

    static constexpr int32_t No_Pattern = -1;

    WT_Dash_Pattern() = default;

    int32_t dash_id() const { return _dash_id; }
    // Refers to the object's own vector, so assigning another pattern to this object changes what
    // the caller sees.
    const std::vector<int16_t>& values() const { return _values; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Dash_Pattern& dash_pattern, WT_Stream& stream);

private:
    int32_t _dash_id = No_Pattern;
    std::vector<int16_t> _values;
};

#endif
