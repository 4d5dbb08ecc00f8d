#ifndef Y2D_POLYLINE_H
#define Y2D_POLYLINE_H

#include "y2d/drawables/PointSetDrawable.h"
#include "y2d/drawables/RecycledBlock.h"

// A connected line through its points: "P", "p" (32-bit) and 0x10 (16-bit)
// with a count, or, for exactly two points, "L", "l" and 0x0C without one.
// Polylines that continue one another are merged into one while the stream
// holds them back.
class WT_Polyline : public WT_Point_Set_Drawable, public WT_Recycled_Block<WT_Polyline> {
public:
    static constexpr int32_t Object_Id = 52;
    static constexpr uint32_t Required_Attributes = 0x022FA53F;
    static constexpr Opcodes Forms = {'P', 'p', 0x10};

    WT_Polyline() = default;
    WT_Polyline(int32_t count, const WT_Point* points, bool copy) : WT_Point_Set_Drawable(count, points, copy) {}

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Switches the fill off first: a "P" read while it is on is a polygon.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

    WT_Result delay(WT_Stream& stream) const override { return delay_copy<WT_Polyline>(stream); }
    WT_Result dump(WT_Stream& stream) const override;
    // Joins the other at an end point the two share.
    bool merge(const WT_Geometry& other) override;

protected:
    const Opcodes& forms() const override { return Forms; }

private:
    // Every form and state but a binary segment standing whole in the
    // input buffer.
    __attribute__((noinline)) WT_Result materialize_in_general(const WT_Opcode& opcode, WT_Stream& stream);
    WT_Result read_two_points(const WT_Opcode& opcode, WT_Stream& stream);
    WT_Result dump_two_points(WT_Stream& stream) const;
    // The binary form of a segment, where it goes straight into the output
    // buffer; false, with nothing changed, otherwise.
    bool write_segment_straight(WT_Stream& stream) const;
    // The desired rendition's fill off and its sync, where the renditions
    // are not settled.
    __attribute__((noinline)) WT_Result sync_rendition(WT_Stream& stream) const;
    // Every case serialize does not finish itself.
    __attribute__((noinline)) WT_Result serialize_in_full(WT_Stream& stream) const;
    // Joins the points at an end this line shares with them.
    bool join(const WT_Point* points, int32_t count);
    __attribute__((noinline)) bool join_copy(const WT_Point* points, int32_t count);
    // How a segment meets this line: it continues it from its last point,
    // shares an end in another way, or none.
    enum class Meeting { Continues, Shares_End, Apart };
    Meeting meeting(WT_Point first, WT_Point second) const;
    // The second point of a segment that continues this line, appended
    // where the room is there; false where join has to decide.
    bool append_in_room(WT_Point second);
    // The pending line, when this is a plain segment after a plain pending
    // polyline that merging may take it into; none otherwise.
    // Quick: the types told by their records' addresses, which can only
    // miss a plain one.
    WT_Polyline* plain_pending(WT_Stream& stream, bool quick) const;
    // The steps that need neither a join nor a copy: the held line continued
    // in its room, or written straight with this taking its place. False,
    // with nothing changed, where neither could be taken.
    bool taken_at_once(WT_Polyline& held, Meeting meeting, WT_Stream& stream) const;
    // This segment after a pending plain polyline that did not take it at
    // once: joined, or written after it.
    __attribute__((noinline)) WT_Result join_or_follow(WT_Polyline& pending, WT_Stream& stream) const;
};

#endif
