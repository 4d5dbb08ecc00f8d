#ifndef Y2D_GOURAUDPOINTSET_H
#define Y2D_GOURAUDPOINTSET_H

#include "y2d/values/PointSet.h"

#include <vector>

// Vertices with a colour each, for the shaded drawables. The points are
// coded as in a point set, each followed by its colour: red, green, blue,
// alpha bytes in binary, "r,g,b,a" in ASCII, where the list stands inside
// "(name count ...)". A read that waits for data resumes at the vertex,
// and at the part of it, where it stopped.
class WT_Gouraud_Point_Set_Data : public WT_Point_Set_Data {
public:
    WT_Gouraud_Point_Set_Data() = default;
    // Throws Out_Of_Memory.
    WT_Gouraud_Point_Set_Data(int32_t count, const WT_Point* points, const WT_Color_Value* colors, bool copy);
    WT_Gouraud_Point_Set_Data(const WT_Gouraud_Point_Set_Data& other);
    WT_Gouraud_Point_Set_Data& operator=(const WT_Gouraud_Point_Set_Data& other);

    // As the point set's; the colours, one per point, likewise.
    void set(int32_t count, const WT_Point* points, const WT_Color_Value* colors, bool copy);

    const WT_Color_Value* colors() const { return _colors; }

    WT_Result serialize(WT_Stream& stream, const char* name, uint8_t opcode_32, uint8_t opcode_16) const;

    WT_Result materialize_32(WT_Stream& stream) { return read(stream, Bits_32, false); }
    WT_Result materialize_16(WT_Stream& stream) { return read(stream, Bits_16, false); }
    WT_Result materialize_ascii(WT_Stream& stream) { return read(stream, ASCII, false); }
    WT_Result skip_32(WT_Stream& stream) { return read(stream, Bits_32, true); }
    WT_Result skip_16(WT_Stream& stream) { return read(stream, Bits_16, true); }
    WT_Result skip_ascii(WT_Stream& stream) { return read(stream, ASCII, true); }

    // Where a read stands: 0 before the count, 1 at a vertex's point, 2 at
    // its colour; and the vertex it stands at.
    int32_t stage() const { return _stage; }
    int32_t vertex_index() const { return int32_t(_read_colors.size()); }

private:
    enum Form { Bits_32, Bits_16, ASCII };
    WT_Result read(WT_Stream& stream, Form form, bool skipping);
    WT_Result read_point(WT_Stream& stream, Form form);

    std::vector<WT_Color_Value> _owned_colors;
    const WT_Color_Value* _colors = nullptr;

    int32_t _stage = 0;
    int32_t _read_count = 0;
    int32_t _skipped = 0;
    WT_Point _point;
    Point_Storage _read_points;
    std::vector<WT_Color_Value> _read_colors;
};

#endif
