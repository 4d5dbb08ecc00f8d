#ifndef Y2D_POINTSETDRAWABLE_H
#define Y2D_POINTSETDRAWABLE_H

#include "y2d/drawables/Drawable.h"
#include "y2d/stream/Stream.h"
#include "y2d/values/PointSet.h"

#include <cstdint>
#include <memory>
#include <new>

// What the drawables that are plain lists of points share: the point set,
// the three forms of its opcode, and the bounds of the points.
class WT_Point_Set_Drawable : public WT_Geometry {
public:
    // The opcode bytes of a kind: ASCII, 32-bit relative, 16-bit relative.
    struct Opcodes {
        uint8_t ascii;
        uint8_t bits_32;
        uint8_t bits_16;
    };

    int32_t count() const { return _point_set.count(); }
    const WT_Point* points() const { return _point_set.points(); }
    const WT_Point_Set_Data& point_set() const { return _point_set; }
    WT_Point_Set_Data& point_set() { return _point_set; }

    // A single-byte opcode of one of the kind's three forms;
    // Wrong_Opcode_Form for any other.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    // Every point, widened by half the stream's current line weight.
    void update_bounds(WT_Stream* stream) override;

protected:
    WT_Point_Set_Drawable() = default;
    // Throws Out_Of_Memory.
    WT_Point_Set_Drawable(int32_t count, const WT_Point* points, bool copy) : _point_set(count, points, copy) {}

    virtual const Opcodes& forms() const = 0;
    WT_Result dump_points(WT_Stream& stream) const
    {
        return _point_set.serialize(stream, forms().ascii, forms().bits_32, forms().bits_16);
    }

    // The pending drawable becomes a copy of this one with its own points.
    template <typename Kind>
    WT_Result delay_copy(WT_Stream& stream) const
    {
        try {
            std::unique_ptr<Kind> copy(new Kind(count(), points(), true));
            stream.set_pending_drawable(std::move(copy));
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        } catch (WT_Result thrown) {
            return thrown;
        }
        return WT_Result::Success;
    }

    WT_Point_Set_Data _point_set;
};

#endif
