#ifndef Y2D_ORIGIN_H
#define Y2D_ORIGIN_H

#include "y2d/stream/Object.h"
#include "y2d/stream/Values.h"

// An absolute point that becomes the stream's current point, so that the
// relative coordinates after it are small: "O" and two int32.
class WT_Origin : public WT_Object {
public:
    static constexpr int32_t Object_Id = 48;

    WT_Origin() = default;
    explicit WT_Origin(const WT_Point& point) : _point(point) {}

    const WT_Point& origin() const { return _point; }
    void set_origin(const WT_Point& point) { _point = point; }

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawable; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override { return serialize(stream, true); }
    // A point list that starts with an origin has moved the current point
    // already and asks the origin to leave it.
    WT_Result serialize(WT_Stream& stream, bool update_current_point) const;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

    // Makes the point the current point.
    static WT_Result default_action(WT_Origin& origin, WT_Stream& stream);

private:
    WT_Point _point;
};

#endif
