#ifndef Y2D_CONTOUR_H
#define Y2D_CONTOUR_H

#include "y2d/drawables/Drawable.h"
#include "y2d/stream/Values.h"

#include <cstdint>
#include <vector>

// A set of closed contours, each a run of points; a drawable of its own and
// the outline of a viewport. Binary: 0x0B with 16-bit or "k" with 32-bit
// differences from the current point; ASCII "(Contour n counts points)".
// A set holds at most 65,791 points, the largest count the binary form
// can carry.
class WT_Contour : public WT_Geometry {
public:
    static constexpr int32_t Object_Id = 9;
    static constexpr int32_t Max_Points = 65791;
    // All the attributes that decide how a contour set looks.
    static constexpr uint32_t Required_Attributes = 0x1E2CA51F;

    WT_Contour() = default;
    WT_Contour(const WT_Contour& other);
    WT_Contour& operator=(const WT_Contour& other);
    // Without copy the set refers to the caller's arrays, which must outlive
    // it and are never changed. Throws Internal_Error for negative counts.
    WT_Contour(int32_t contours, const int32_t* counts, int32_t point_count, const WT_Point* points, bool copy);
    // One contour of the points, copied; takes the stream's next incarnation.
    WT_Contour(WT_Stream& stream, int32_t point_count, const WT_Point* points);

    // Counts beyond what the points and the limit allow are trimmed, so the
    // per-contour counts always add up to the total. Internal_Error for
    // negative counts or missing arrays; the set is left as it was.
    WT_Result set(int32_t incarnation, int32_t contours, const int32_t* counts, int32_t point_count,
                  const WT_Point* points, bool copy);

    int32_t incarnation() const { return _incarnation; }
    int32_t contours() const { return _contours; }
    const int32_t* counts() const { return _counts; }
    int32_t total_points() const { return _total; }
    const WT_Point* points() const { return _points; }

    // The stream transform, once; positions into differences from the
    // stream's current point, once; and back.
    void transform(const WT_Transform& transform);
    void relativize(WT_Stream& stream);
    void derelativize(WT_Stream& stream);

    // Equal incarnations, or equal counts and points.
    bool operator==(const WT_Contour& other) const;

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override { return serialize(stream, false); }
    // Embedded in another opcode the set neither flushes nor syncs: its
    // container has done both. The set itself is not changed.
    WT_Result serialize(WT_Stream& stream, bool embedded) const;
    void update_bounds(WT_Stream* stream) override;

private:
    void own();
    WT_Result write_binary(WT_Stream& stream, std::vector<WT_Point>& points) const;
    WT_Result write_ascii(WT_Stream& stream, const std::vector<WT_Point>& points) const;

    int32_t _incarnation = -1;
    int32_t _contours = 0;
    int32_t _total = 0;
    const int32_t* _counts = nullptr;
    const WT_Point* _points = nullptr;
    std::vector<int32_t> _owned_counts;
    std::vector<WT_Point> _owned_points;
    bool _transformed = false;
    bool _relative = false;

    int32_t _stage = 0;
    int32_t _index = 0;
    int64_t _sum = 0;
    std::vector<int16_t> _short_points;
};

#endif
