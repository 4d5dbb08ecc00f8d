#ifndef Y2D_FILETIME_H
#define Y2D_FILETIME_H

#include "y2d/blocks/BlockProperty.h"

#include <cstdint>

// A 64-bit time stamp held as two unsigned halves, low first, which the
// toolkit carries without reading it: "(Time low high)" with each half in
// eleven digits, or code 333 with the two halves.
class WT_FileTime : public WT_Block_Property {
public:
    static constexpr int32_t Object_Id = 95;
    static constexpr uint16_t Binary_Code = 333;

    WT_FileTime() = default;
    WT_FileTime(uint32_t low, uint32_t high) : _low(low), _high(high) {}
    // The value only; a copy has no read under way.
    WT_FileTime(const WT_FileTime& other) : WT_Block_Property(other), _low(other._low), _high(other._high) {}
    WT_FileTime& operator=(const WT_FileTime& other);

    uint32_t low() const { return _low; }
    uint32_t high() const { return _high; }
    void set(uint32_t low, uint32_t high)
    {
        _low = low;
        _high = high;
    }
    bool operator==(const WT_FileTime& other) const { return _low == other._low && _high == other._high; }
    bool operator!=(const WT_FileTime& other) const { return !(*this == other); }

    WT_Object_Type object_type() const override { return WT_Object_Type::Informational_Text; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // A changed block reference and the changed drawing settings go first.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result write_form(WT_Stream& stream) const override;
    bool same_value(const WT_Block_Property& other) const override;
    uint16_t binary_code() const override { return Binary_Code; }
    const char* ascii_token() const override { return "(Time"; }

protected:
    int32_t payload_size() const override { return 8; }

private:
    uint32_t _low = 0;
    uint32_t _high = 0;
    int32_t _stage = 0;
};

#endif
