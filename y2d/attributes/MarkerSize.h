#ifndef Y2D_MARKERSIZE_H
#define Y2D_MARKERSIZE_H

#include "y2d/attributes/IntegerAttribute.h"

// The size of the polymarkers that follow (streams up to version 6.00):
// 's' and an int32, or "S " and the decimal value in ASCII.
class WT_Marker_Size : public WT_Integer_Attribute {
public:
    static constexpr int32_t Object_Id = 36;

    explicit WT_Marker_Size(int32_t size = 0) : WT_Integer_Attribute(size) {}

    int32_t size() const { return _value; }
    void set(int32_t size) { _value = size; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Marker_Size& marker_size, WT_Stream& stream);
};

#endif
