#ifndef Y2D_POLYMARKER_H
#define Y2D_POLYMARKER_H

#include "y2d/drawables/PointSetDrawable.h"
#include "y2d/drawables/RecycledBlock.h"

// Points at which something is drawn: "M", "m" (32-bit) and 0x8D (16-bit).
// Streams up to version 6.00 draw the current marker there (the
// polymarker), later ones the current macro (the macro draw). Consecutive
// ones are appended to one another while the stream holds them back.
class WT_Marker_Point_Set : public WT_Point_Set_Drawable {
public:
    static constexpr Opcodes Forms = {'M', 'm', 0x8D};

    WT_Result dump(WT_Stream& stream) const override { return dump_points(stream); }
    bool merge(const WT_Geometry& other) override;

protected:
    const Opcodes& forms() const override { return Forms; }

    WT_Marker_Point_Set() = default;
    WT_Marker_Point_Set(int32_t count, const WT_Point* points, bool copy)
        : WT_Point_Set_Drawable(count, points, copy)
    {
    }
};

class WT_Polymarker : public WT_Marker_Point_Set, public WT_Recycled_Block<WT_Polymarker> {
public:
    static constexpr int32_t Object_Id = 53;
    // Without the marker glyph, which counts only for markers of a size.
    static constexpr uint32_t Required_Attributes = 0x002C214D;

    WT_Polymarker() = default;
    WT_Polymarker(int32_t count, const WT_Point* points, bool copy) : WT_Marker_Point_Set(count, points, copy) {}

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    // Not_Valid_Here for target versions from 6.01 on.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result delay(WT_Stream& stream) const override { return delay_copy<WT_Polymarker>(stream); }
};

class WT_Macro_Draw : public WT_Marker_Point_Set, public WT_Recycled_Block<WT_Macro_Draw> {
public:
    static constexpr int32_t Object_Id = 105;

    WT_Macro_Draw() = default;
    WT_Macro_Draw(int32_t count, const WT_Point* points, bool copy) : WT_Marker_Point_Set(count, points, copy) {}

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    // Not_Valid_Here for target versions up to 6.00.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result delay(WT_Stream& stream) const override { return delay_copy<WT_Macro_Draw>(stream); }
};

#endif
