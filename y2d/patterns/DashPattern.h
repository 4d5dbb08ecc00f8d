#ifndef Y2D_DASHPATTERN_H
#define Y2D_DASHPATTERN_H

#include "y2d/stream/Object.h"

#include <cstdint>
#include <vector>

// An application-defined run of dash and gap lengths with an id; id -1 is
// no dash pattern. Only in ASCII: "(DashPattern id d,g,d,g...)".
class WT_Dash_Pattern : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 13;
    static constexpr int32_t No_Pattern = -1;
    // The count and the room for the values are 16-bit, the room one more
    // than the count.
    static constexpr int32_t Max_Values = 32766;

    WT_Dash_Pattern() = default;
    // Throws as set does.
    WT_Dash_Pattern(int32_t dash_id, int32_t count, const int16_t* values);
    // The id and the values; a read in progress is not carried over.
    WT_Dash_Pattern(const WT_Dash_Pattern& other);
    WT_Dash_Pattern& operator=(const WT_Dash_Pattern& other);

    int32_t dash_id() const { return _dash_id; }
    const std::vector<int16_t>& values() const { return _values; }
    int32_t value_count() const { return int32_t(_values.size()); }

    // A copy of the values; a count of 0 or no values leaves none. Throws
    // Not_Valid_Here for an odd, negative or too large count, Out_Of_Memory.
    void set(int32_t dash_id, int32_t count, const int16_t* values);
    // The id alone, without values.
    void set(int32_t dash_id);

    int32_t object_id() const override { return Object_Id; }
    // Values outside the 16-bit range, or more than Max_Values of them,
    // are corrupt data. An odd count is read as it stands.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Writes a changed line style first; the ASCII form in every output.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    // The id and the values in order.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Dash_Pattern& dash_pattern, WT_Stream& stream);

private:
    int32_t _dash_id = No_Pattern;
    std::vector<int16_t> _values;
    int32_t _stage = 0;
};

#endif
