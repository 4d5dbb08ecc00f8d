#ifndef Y2D_ELLIPSE_H
#define Y2D_ELLIPSE_H

#include "y2d/drawables/Drawable.h"

#include <cstdint>

// An elliptical arc: a centre, two radii, a start and an end angle and a
// tilt of the major axis, angles in 65,536ths of a turn. The end may run
// past a full turn (up to 0x1FFFF); a whole ellipse read from a stream has
// end = start + 65,536. The writer picks the shortest of its forms:
//   0x12 x y radius (16 bits), "r" x y radius, 0x92 x y radius start end,
//   "e" x y major minor start end tilt (32-bit values, centre relative);
//   "R x,y radius", "E x,y major,minor", "(Circle x,y radius start,end)",
//   "(Ellipse x,y major,minor start,end tilt)" (centre absolute).
// The circular forms carry no tilt: it is folded into the angles.
class WT_Ellipse : public WT_Geometry {
public:
    static constexpr uint32_t Full_Turn = 0x10000;

    WT_Ellipse() = default;
    WT_Ellipse(const WT_Point& center, int32_t major, int32_t minor, uint16_t start = 0, uint32_t end = Full_Turn,
               uint16_t tilt = 0)
        : _center(center), _major(major), _minor(minor), _start(start), _end(end), _tilt(tilt)
    {
    }

    const WT_Point& position() const { return _center; }
    int32_t major() const { return _major; }
    int32_t minor() const { return _minor; }
    uint16_t start() const { return _start; }
    uint32_t end() const { return _end; }
    uint16_t tilt() const { return _tilt; }
    void set_position(const WT_Point& center) { _center = center; }
    void set_radii(int32_t major, int32_t minor)
    {
        _major = major;
        _minor = minor;
    }
    void set_angles(uint16_t start, uint32_t end, uint16_t tilt)
    {
        _start = start;
        _end = end;
        _tilt = tilt;
    }

    // The stream transform, once: the centre mapped, the radii scaled and
    // made non-negative, the tilt turned with the rotation. Throws
    // Internal_Error for a rotation that is not a multiple of 90 degrees.
    void transform(const WT_Transform& transform);

    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    using WT_Geometry::serialize;
    // Brings the fill to the kind first: on for a filled ellipse, off for
    // an outline.
    WT_Result serialize(WT_Stream& stream, bool filled) const;
    // The start and end points and the extremes of the arc.
    void update_bounds(WT_Stream* stream) override;

private:
    // The values that are written, apart from the object.
    struct Arc {
        WT_Point center;
        int32_t major;
        int32_t minor;
        uint16_t start;
        uint32_t end;
        uint16_t tilt;
    };
    enum Form { Circle_ASCII, Ellipse_ASCII, Full_Circle_ASCII, Full_Ellipse_ASCII };
    static Arc transformed(const Arc& arc, const WT_Transform& transform);
    static WT_Result write_binary(WT_Stream& stream, const Arc& arc);
    static WT_Result write_ascii(WT_Stream& stream, const Arc& arc);
    WT_Result read_binary(uint8_t opcode, WT_Stream& stream);
    WT_Result read_ascii(const WT_Opcode& opcode, WT_Stream& stream);
    WT_Result finish_read(WT_Stream& stream);

    WT_Point _center;
    int32_t _major = 0;
    int32_t _minor = 0;
    uint16_t _start = 0;
    uint32_t _end = Full_Turn;
    uint16_t _tilt = 0;
    bool _transformed = false;

    int32_t _stage = 0;
    Form _form = Full_Circle_ASCII;
};

class WT_Filled_Ellipse : public WT_Ellipse {
public:
    static constexpr int32_t Object_Id = 22;
    static constexpr uint32_t Required_Attributes = 0x1C27210D;

    using WT_Ellipse::WT_Ellipse;

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override { return WT_Ellipse::serialize(stream, true); }
};

class WT_Outline_Ellipse : public WT_Ellipse {
public:
    static constexpr int32_t Object_Id = 49;
    static constexpr uint32_t Required_Attributes = 0x002FA53D;

    using WT_Ellipse::WT_Ellipse;

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override { return WT_Ellipse::serialize(stream, false); }
};

#endif
