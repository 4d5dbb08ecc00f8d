#ifndef Y2D_INKEDAREA_H
#define Y2D_INKEDAREA_H

#include "y2d/stream/Object.h"
#include "y2d/stream/Values.h"

// The four corners of the part of the sheet that holds ink, or none.
// "(InkedArea x,y x,y x,y x,y)", only below target version 6.00.
class WT_Inked_Area : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 26;

    WT_Inked_Area() = default;
    explicit WT_Inked_Area(const WT_Point corners[4]) { set_bounds(corners); }

    // None, or four points.
    const WT_Point* bounds() const { return _has_corners ? _corners : nullptr; }
    // None clears the corners.
    void set_bounds(const WT_Point* corners);

    int32_t object_id() const override { return Object_Id; }
    // Once an inked area is complete, another read answers Internal_Error.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Without corners nothing is written. The stream transform is applied
    // to a copy: writing twice writes the same corners.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    // The four points; two without corners are equal.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Inked_Area& area, WT_Stream& stream);

private:
    WT_Point _corners[4];
    bool _has_corners = false;
    int32_t _stage = 0;
    int32_t _point = 0;
};

#endif
