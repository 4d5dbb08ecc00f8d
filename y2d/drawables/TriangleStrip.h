#ifndef Y2D_TRIANGLESTRIP_H
#define Y2D_TRIANGLESTRIP_H

#include "y2d/drawables/PointSetDrawable.h"
#include "y2d/drawables/RecycledBlock.h"

// Filled triangles, each made of a point and the two before it: "T", "t"
// (32-bit) and 0x14 (16-bit). Strips that share an edge are merged while
// the stream holds them back.
class WT_Triangle_Strip : public WT_Point_Set_Drawable, public WT_Recycled_Block<WT_Triangle_Strip> {
public:
    static constexpr int32_t Object_Id = 54;
    static constexpr uint32_t Required_Attributes = 0x1C2F210D;
    static constexpr Opcodes Forms = {'T', 't', 0x14};

    WT_Triangle_Strip() = default;
    WT_Triangle_Strip(int32_t count, const WT_Point* points, bool copy)
        : WT_Point_Set_Drawable(count, points, copy)
    {
    }

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    // Fewer than three points make no triangle: nothing is written.
    WT_Result serialize(WT_Stream& stream) const override;

    WT_Result delay(WT_Stream& stream) const override { return delay_copy<WT_Triangle_Strip>(stream); }
    WT_Result dump(WT_Stream& stream) const override { return dump_points(stream); }
    // Joins the other at an edge the two share; a single triangle is turned
    // so that it continues the strip. The other drawable is not changed.
    bool merge(const WT_Geometry& other) override;

protected:
    const Opcodes& forms() const override { return Forms; }
};

#endif
