#ifndef Y2D_DRAWABLE_H
#define Y2D_DRAWABLE_H

#include "y2d/Object.h"
#include "y2d/Values.h"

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

protected:
    WT_Box _bounds;
    bool _bounds_computed = false;
};

#endif
