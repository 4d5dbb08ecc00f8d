#ifndef Y2D_POLYGON_H
#define Y2D_POLYGON_H

#include "y2d/drawables/PointSetDrawable.h"

// A filled area: the polyline's opcodes "P", "p" and 0x10, read while the
// fill is on. A polygon is written at once, never held back or merged.
class WT_Polygon : public WT_Point_Set_Drawable {
public:
    static constexpr int32_t Object_Id = 51;
    static constexpr uint32_t Required_Attributes = 0x1E2F210D;
    static constexpr Opcodes Forms = {'P', 'p', 0x10};

    WT_Polygon() = default;
    WT_Polygon(int32_t count, const WT_Point* points, bool copy) : WT_Point_Set_Drawable(count, points, copy) {}

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    // Switches the fill on first.
    WT_Result serialize(WT_Stream& stream) const override;

protected:
    const Opcodes& forms() const override { return Forms; }
};

#endif
