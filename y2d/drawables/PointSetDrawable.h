#ifndef Y2D_POINTSETDRAWABLE_H
#define Y2D_POINTSETDRAWABLE_H

#include "y2d/drawables/Drawable.h"
#include "y2d/stream/PlainBlocks.h"
#include "y2d/stream/Stream.h"
#include "y2d/values/PointSet.h"

#include <cstdint>
#include <memory>
#include <new>
#include <typeinfo>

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
    // The desired rendition's sync with the attributes the kind needs. A
    // plain state with none of them due and no drawing setting changed
    // would write nothing, so the call is left out.
    static WT_Result sync_required(WT_Stream& stream, WT_Attribute_State& desired, uint32_t required)
    {
        const WT_Attribute_State& state = desired;
        if ((state.changed_mask() & required) == 0 && state.drawing_settings().changed_mask() == 0 &&
            typeid(state) == typeid(WT_Attribute_State))
            return WT_Result::Success;
        return desired.sync(stream, required);
    }
    WT_Result dump_points(WT_Stream& stream) const
    {
        return _point_set.serialize(stream, forms().ascii, forms().bits_32, forms().bits_16);
    }

    // The pending drawable becomes a copy of this one with its own points:
    // the stream's spare of the kind refilled, or a new one.
    template <typename Kind>
    WT_Result delay_copy(WT_Stream& stream) const
    {
        // Refilling sets every member a fresh one would have.
        static_assert(sizeof(Kind) == sizeof(WT_Point_Set_Drawable), "a kind with members of its own");
        try {
            WT_Geometry* spare = stream.spare_drawable();
            if (spare && !stream.pending_drawable() && typeid(*spare) == typeid(Kind)) {
                static_cast<WT_Point_Set_Drawable&>(*spare).refill(count(), points());
                stream.pend_spare_drawable();
            } else {
                stream.set_pending_drawable(std::unique_ptr<Kind>(new Kind(count(), points(), true)));
            }
            stream.set_spare_keeper(&keep_as_spare<Kind>);
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        } catch (WT_Result thrown) {
            return thrown;
        }
        return WT_Result::Success;
    }

    // After the pending drawable, of exactly this kind, refused to merge
    // this one: it is written, and refilled with this one's points where
    // it would be kept as the spare (a copy a delay of the kind made, of
    // no more room than a short line needs). What the flush and
    // delay_copy leave, without the spare's round trip. The pending
    // drawable is written by its kind's dump, without a virtual call.
    template <typename Kind>
    WT_Result flush_and_delay_copy(WT_Stream& stream) const
    {
        bool written = false;
        WT_RETURN_IF_FAILED(stream.write_pending_drawable_by(written, [&stream] {
            return static_cast<const Kind&>(*stream.pending_drawable()).Kind::dump(stream);
        }));
        auto* held = static_cast<WT_Point_Set_Drawable*>(stream.pending_drawable());
        if (written && stream.spare_keeper() == &keep_as_spare<Kind> && kept_as_spare(*held)) {
            try {
                held->refill(count(), points());
            } catch (const std::bad_alloc&) {
                // As a failed refill of the spare leaves it.
                stream.pend_spare_drawable();
                return WT_Result::Out_Of_Memory;
            } catch (WT_Result thrown) {
                stream.pend_spare_drawable();
                return thrown;
            }
            return WT_Result::Success;
        }
        if (written)
            stream.set_pending_drawable(nullptr);
        return delay_copy<Kind>(stream);
    }

    // What flush_and_delay_copy does where it would keep the pending
    // drawable, of exactly this kind, and write_straight writes it whole
    // (answering false, with nothing changed, where it cannot): it is
    // refilled with this segment's points, which stand in the set itself
    // and so need no allocation. False, with nothing changed, where that
    // path does not apply.
    template <typename Kind, typename Write_Straight>
    __attribute__((always_inline)) bool flush_straight_and_refill(WT_Stream& stream, Write_Straight write_straight) const
    {
        auto* held = static_cast<WT_Point_Set_Drawable*>(stream.pending_drawable());
        if (count() != 2 || stream.flushing_pending() ||
            stream.spare_keeper() != &keep_as_spare<Kind> || !kept_as_spare(*held) ||
            !write_straight(static_cast<const Kind&>(*held)))
            return false;
        held->refill_segment(points()[0], points()[1]);
        return true;
    }

    WT_Point_Set_Data _point_set;

private:
    // A written drawable of the kind is kept for the next delay unless its
    // points hold more room than a short line needs. The keeper is that of
    // the delay that made the pending drawable (setting another one clears
    // it), so what was written is of its kind. Under the memory checkers
    // nothing is kept: they see every copy deleted.
    static constexpr size_t Spare_Room = 256;
    static bool kept_as_spare(const WT_Point_Set_Drawable& written)
    {
#ifdef WT_PLAIN_BLOCKS
        (void)written;
        return false;
#else
        return written._point_set.room_held() <= Spare_Room;
#endif
    }
    template <typename Kind>
    static bool keep_as_spare(std::unique_ptr<WT_Geometry>& written, std::unique_ptr<WT_Geometry>& spare)
    {
        if (!kept_as_spare(static_cast<const WT_Point_Set_Drawable&>(*written)))
            return false;
        spare = std::move(written);
        return true;
    }
    // As made by the constructor with the copy flag set.
    void refill(int32_t count, const WT_Point* points)
    {
        forget_drawn_state();
        _point_set.set(count, points, true);
    }
    void refill_segment(WT_Point first, WT_Point second)
    {
        forget_drawn_state();
        _point_set.set_segment(first, second);
    }
    void forget_drawn_state()
    {
        set_materialized(false);
        _bounds = WT_Box();
        _bounds_computed = false;
    }
};

#endif
