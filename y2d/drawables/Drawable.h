#ifndef Y2D_DRAWABLE_H
#define Y2D_DRAWABLE_H

#include "y2d/stream/Object.h"
#include "y2d/stream/Values.h"

class WT_Point_Set_Data;

// Base of the drawables. A drawable may be held back by the stream as its
// pending drawable, so that the next one of its kind can be merged into it
// before either is written.
class WT_Geometry : public WT_Object {
public:
    WT_Object_Type object_type() const override { return WT_Object_Type::Drawable; }

    // Makes a copy of this drawable the stream's pending drawable.
    virtual WT_Result delay(WT_Stream& stream) const;
    // Writes this drawable.
    virtual WT_Result dump(WT_Stream& stream) const;
    // Appends another drawable's data when the two can form one opcode;
    // a kind that does not merge throws Internal_Error.
    virtual bool merge(const WT_Geometry& other);
    virtual void update_bounds(WT_Stream* stream);

    // The box of the drawable, computed on first use and kept; with a
    // stream, widened by half its current line weight where the kind says.
    WT_Box bounds(WT_Stream* stream);
    // Widens the box by the point; when the stream's current line weight is
    // positive, by the point moved half the weight up and right and down and
    // left, clamped to the coordinate range.
    void extend_bounds(const WT_Point& point, WT_Stream* stream);
    void extend_bounds_by_points(int32_t count, const WT_Point* points, WT_Stream* stream);
    void extend_bounds_by_point_set(const WT_Point_Set_Data& points, WT_Stream* stream);

protected:
    WT_Box _bounds;
    bool _bounds_computed = false;
};

#endif
