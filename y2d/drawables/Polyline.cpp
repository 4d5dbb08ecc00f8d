#include "y2d/drawables/Polyline.h"

#include "y2d/stream/Stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint16_t load_le16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

uint32_t load_le32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A point as one word: two points are equal exactly when their words are,
// so an end is compared in one step, not coordinate by coordinate.
uint64_t point_word(const WT_Point& point)
{
    static_assert(sizeof(WT_Point) == sizeof(uint64_t), "a point is its two coordinates");
    uint64_t word;
    std::memcpy(&word, &point, sizeof word);
    return word;
}

// Exactly a polyline, told by the address of the type's record alone. A
// record that stands twice (one per library) only sends the call the full
// way, where the types are compared by name. A free function: a typeid of
// *this inside a member has been folded to the member's own class.
bool same_record(const WT_Geometry& object)
{
    return &typeid(object) == &typeid(WT_Polyline);
}

// A segment adds a single point, which needs no library call.
void copy_points(const WT_Point* from, int32_t count, WT_Point* to)
{
    if (count == 1)
        *to = *from;
    else
        std::copy(from, from + count, to);
}

// The 16-bit form when all four relative coordinates fit it, else the
// 32-bit one; coded straight into the output buffer when the bytes would
// only be gathered there.
inline __attribute__((always_inline)) WT_Result write_binary_segment(WT_Stream& stream, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    // Shifted by 2^15, a coordinate in range is below 2^16 unsigned.
    bool short_form = ((x0 + 0x8000u) | (y0 + 0x8000u) | (x1 + 0x8000u) | (y1 + 0x8000u)) <= 0xFFFFu;
    size_t length = short_form ? 9 : 17;
    uint8_t coded[17];
    uint8_t* bytes = stream.gathering_room(length);
    uint8_t* at = bytes ? bytes : coded;
    *at++ = uint8_t(short_form ? 0x0C : 'l');
    at += WT_Point_Set_Data::put_point(at, WT_Point(int32_t(x0), int32_t(y0)), short_form);
    WT_Point_Set_Data::put_point(at, WT_Point(int32_t(x1), int32_t(y1)), short_form);
    return bytes ? WT_Result::Success : stream.write(length, coded);
}

} // namespace

// Each form is read in one piece (the ASCII box keeps its own stage), so a
// call that waits for data is simply repeated. Inline in materialize: a
// segment is the common case, and a call would cost as much as its adds.
inline WT_Result WT_Polyline::read_two_points(const WT_Opcode& opcode, WT_Stream& stream)
{
    // x and y of the first point, then of the second; kept in scalars, so
    // that the two additions per point stay plain integer adds.
    uint32_t x0, y0, x1, y1;
    bool relative = true;
    switch (opcode.byte()) {
    case 0x0C: {
        const uint8_t* bytes = nullptr;
        WT_RETURN_IF_FAILED(stream.read_in_place(8, bytes));
        x0 = uint32_t(int32_t(int16_t(load_le16(bytes))));
        y0 = uint32_t(int32_t(int16_t(load_le16(bytes + 2))));
        x1 = uint32_t(int32_t(int16_t(load_le16(bytes + 4))));
        y1 = uint32_t(int32_t(int16_t(load_le16(bytes + 6))));
        break;
    }
    case 'l': {
        const uint8_t* bytes = nullptr;
        WT_RETURN_IF_FAILED(stream.read_in_place(16, bytes));
        x0 = load_le32(bytes);
        y0 = load_le32(bytes + 4);
        x1 = load_le32(bytes + 8);
        y1 = load_le32(bytes + 12);
        break;
    }
    default: {
        WT_Box box;
        WT_RETURN_IF_FAILED(stream.read_ascii_box(box));
        x0 = uint32_t(box.min.x);
        y0 = uint32_t(box.min.y);
        x1 = uint32_t(box.max.x);
        y1 = uint32_t(box.max.y);
        relative = false;
        break;
    }
    }
    if (relative) {
        // Each point is an offset from the one before; the current point
        // ends at the last.
        x0 += uint32_t(stream.current_point().x);
        y0 += uint32_t(stream.current_point().y);
        x1 += x0;
        y1 += y0;
        stream.set_current_point(WT_Point(int32_t(x1), int32_t(y1)));
    }
    WT_Point points[2] = {WT_Point(int32_t(x0), int32_t(y0)), WT_Point(int32_t(x1), int32_t(y1))};
    try {
        _point_set.set(2, points, true);
        if (stream.options().apply_transform)
            _point_set.transform(stream.options().transform);
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}

// The shared end is looked for in a fixed order: first to first, last to
// first, last to last, first to last.
// Inline in both callers: with a segment's count known, most of it folds
// away.
inline __attribute__((always_inline)) bool WT_Polyline::join(const WT_Point* b, int32_t m)
{
    int32_t n = count();
    if (n < 1 || m < 1 || int64_t(n) + m - 1 > INT32_MAX)
        return false;
    // The points may be this line's own, whose room moves as it grows: a
    // segment's are taken first (for a known count, into registers), a
    // longer line's copied.
    WT_Point ends[2];
    if (m <= 2) {
        ends[0] = b[0];
        ends[1] = b[m - 1];
        b = ends;
    } else if (__builtin_expect(_point_set.holds(b), false)) {
        return join_copy(b, m);
    }
    const WT_Point* a = points();
    int32_t added = m - 1;
    if (a[0] == b[0]) {
        WT_Point* room = _point_set.make_room(added, true);
        for (int32_t k = 0; k < added; ++k)
            room[k] = b[m - 1 - k];
    } else if (a[n - 1] == b[0]) {
        WT_Point* room = _point_set.make_room(added, false);
        copy_points(b + 1, added, room);
    } else if (a[n - 1] == b[m - 1]) {
        WT_Point* room = _point_set.make_room(added, false);
        for (int32_t k = 0; k < added; ++k)
            room[k] = b[m - 2 - k];
    } else if (a[0] == b[m - 1]) {
        WT_Point* room = _point_set.make_room(added, true);
        copy_points(b, added, room);
    } else {
        return false;
    }
    _bounds_computed = false;
    return true;
}

// Join's order of tests decides: a segment from this line's last point
// (and not from its first) continues it; any other shared end is join's.
inline WT_Polyline::Meeting WT_Polyline::meeting(WT_Point first, WT_Point second) const
{
    int32_t n = count();
    if (n < 1)
        return Meeting::Apart;
    uint64_t head = point_word(points()[0]);
    uint64_t tail = point_word(points()[n - 1]);
    uint64_t from = point_word(first);
    uint64_t to = point_word(second);
    if (tail == from)
        return head != from ? Meeting::Continues : Meeting::Shares_End;
    return head == from || tail == to || head == to ? Meeting::Shares_End : Meeting::Apart;
}

// What join does for a segment that continues this line, with the room
// already there: one point stored.
inline bool WT_Polyline::append_in_room(WT_Point second)
{
    if (!_point_set.append_in_room(second))
        return false;
    _bounds_computed = false;
    return true;
}

bool WT_Polyline::join_copy(const WT_Point* b, int32_t m)
{
    const std::vector<WT_Point> apart(b, b + m);
    return join(apart.data(), m);
}

// A binary segment whose bytes stand in the input buffer, the common case,
// is decoded here, with no call; every other operand by the general path.
WT_Result WT_Polyline::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    const uint8_t* bytes = nullptr;
    if (opcode.byte() == 0x0C && opcode.is_single_byte() && !stream.options().apply_transform &&
        stream.take_buffered(8, bytes)) {
#if defined(__SSE2__)
        // The four offsets widened in one register, then added up in two
        // steps: the second point's offset plus the first's, and both plus
        // the current point.
        __m128i offsets = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
        offsets = _mm_srai_epi32(_mm_unpacklo_epi16(offsets, offsets), 16);
        __m128i current = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&stream.current_point()));
        __m128i sums = _mm_add_epi32(_mm_add_epi32(offsets, _mm_slli_si128(offsets, 8)),
                                     _mm_unpacklo_epi64(current, current));
        WT_Point segment[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(segment), sums);
        // The current point taken from the set, where the register was
        // just stored, not through the stack.
        _point_set.set_segment(segment[0], segment[1]);
        stream.set_current_point(_point_set.points()[1]);
#else
        uint32_t x0 = uint32_t(stream.current_point().x) + uint32_t(int32_t(int16_t(load_le16(bytes))));
        uint32_t y0 = uint32_t(stream.current_point().y) + uint32_t(int32_t(int16_t(load_le16(bytes + 2))));
        uint32_t x1 = x0 + uint32_t(int32_t(int16_t(load_le16(bytes + 4))));
        uint32_t y1 = y0 + uint32_t(int32_t(int16_t(load_le16(bytes + 6))));
        WT_Point last{int32_t(x1), int32_t(y1)};
        stream.set_current_point(last);
        _point_set.set_segment(WT_Point(int32_t(x0), int32_t(y0)), last);
#endif
        set_materialized(true);
        return WT_Result::Success;
    }
    return materialize_in_general(opcode, stream);
}

WT_Result WT_Polyline::materialize_in_general(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() == WT_Opcode::Single_Byte &&
        (opcode.byte() == 'L' || opcode.byte() == 'l' || opcode.byte() == 0x0C)) {
        WT_RETURN_IF_FAILED(read_two_points(opcode, stream));
        set_materialized(true);
        return WT_Result::Success;
    }
    return WT_Point_Set_Drawable::materialize(opcode, stream);
}

WT_Result WT_Polyline::process(WT_Stream& stream)
{
    return stream.polyline_action(*this, stream);
}

// Binary and as held, the common case: in scalars, not through an array
// on the stack, and only where the bytes go straight into the output
// buffer; else nothing is changed.
inline __attribute__((always_inline)) bool WT_Polyline::write_segment_straight(WT_Stream& stream) const
{
    const WT_Stream_Options& options = stream.options();
    if (count() != 2 || !options.allow_binary_data || (options.apply_transform && !_point_set.transformed()))
        return false;
    const WT_Point* held = _point_set.points();
    bool relative = _point_set.relative();
#if defined(__SSE2__)
    // Both points in one register, which the caller needs not save.
    __m128i coded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(held));
    if (!relative) {
        // Each point less the one before it, the first less the current point.
        __m128i current = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&stream.current_point()));
        coded = _mm_sub_epi32(coded, _mm_unpacklo_epi64(current, coded));
    }
    // Shifted by 2^15, a coordinate in range has no bit above the 16th.
    __m128i high = _mm_srli_epi32(_mm_add_epi32(coded, _mm_set1_epi32(0x8000)), 16);
    bool short_form = _mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) == 0xFFFF;
    uint8_t* at = stream.gathering_room(short_form ? 9 : 17);
    if (!at)
        return false;
    if (!relative)
        stream.set_current_point(held[1]);
    *at = uint8_t(short_form ? 0x0C : 'l');
    // In range, the saturating pack keeps every coordinate as it is.
    if (short_form)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 1), _mm_packs_epi32(coded, coded));
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 1), coded);
    return true;
#else
    uint32_t x0 = uint32_t(held[0].x), y0 = uint32_t(held[0].y);
    uint32_t x1 = uint32_t(held[1].x), y1 = uint32_t(held[1].y);
    if (!relative) {
        x1 -= x0;
        y1 -= y0;
        x0 -= uint32_t(stream.current_point().x);
        y0 -= uint32_t(stream.current_point().y);
    }
    // Shifted by 2^15, a coordinate in range is below 2^16 unsigned.
    bool short_form = ((x0 + 0x8000u) | (y0 + 0x8000u) | (x1 + 0x8000u) | (y1 + 0x8000u)) <= 0xFFFFu;
    uint8_t* at = stream.gathering_room(short_form ? 9 : 17);
    if (!at)
        return false;
    if (!relative)
        stream.set_current_point(held[1]);
    *at++ = uint8_t(short_form ? 0x0C : 'l');
    at += WT_Point_Set_Data::put_point(at, WT_Point(int32_t(x0), int32_t(y0)), short_form);
    WT_Point_Set_Data::put_point(at, WT_Point(int32_t(x1), int32_t(y1)), short_form);
    return true;
#endif
}

WT_Result WT_Polyline::sync_rendition(WT_Stream& stream) const
{
    WT_Attribute_State& desired = stream.desired_rendition();
    // Read only: the current fill is asked, not changed.
    if (std::as_const(stream.rendition()).fill().fill())
        desired.fill() = WT_Fill(false);
    return sync_required(stream, desired, Required_Attributes);
}

inline __attribute__((always_inline)) WT_Polyline* WT_Polyline::plain_pending(WT_Stream& stream, bool quick) const
{
    WT_Geometry* pending = stream.pending_drawable();
    if (count() != 2 || !pending || pending == this || !stream.options().allow_drawable_merging)
        return nullptr;
    if (quick ? !same_record(*pending) || !same_record(*this)
              : typeid(*pending) != typeid(WT_Polyline) || typeid(*this) != typeid(WT_Polyline))
        return nullptr;
    return static_cast<WT_Polyline*>(pending);
}

inline __attribute__((always_inline)) bool WT_Polyline::taken_at_once(WT_Polyline& held, Meeting meeting,
                                                                       WT_Stream& stream) const
{
    if (meeting == Meeting::Continues)
        return held.append_in_room(points()[1]);
    // Inlined whole in both callers: nearly every separate segment goes here.
    return meeting == Meeting::Apart &&
           flush_straight_and_refill<WT_Polyline>(
               stream, [&stream](const WT_Polyline& line) __attribute__((always_inline)) {
                   return line.write_segment_straight(stream);
               });
}

// A plain segment after a plain pending polyline, with the renditions
// settled: it continues the pending line, or the pending segment is
// written and takes its place. Anything else, or a step that cannot be
// taken here (which changes nothing), goes the full way.
WT_Result WT_Polyline::serialize(WT_Stream& stream) const
{
    WT_Polyline* held = plain_pending(stream, true);
    if (held && stream.renditions_settled(Required_Attributes) &&
        taken_at_once(*held, held->meeting(points()[0], points()[1]), stream))
        return WT_Result::Success;
    return serialize_in_full(stream);
}

WT_Result WT_Polyline::serialize_in_full(WT_Stream& stream) const
{
    if (count() < 1)
        return WT_Result::Success;
    if (!stream.renditions_settled(Required_Attributes))
        WT_RETURN_IF_FAILED(sync_rendition(stream));
    // A plain segment after a plain pending polyline: what the stream's
    // merge would do, without its round of virtual calls.
    if (WT_Polyline* held = plain_pending(stream, false)) {
        Meeting meeting = held->meeting(points()[0], points()[1]);
        if (taken_at_once(*held, meeting, stream))
            return WT_Result::Success;
        // No end shared, so no join: the pending line is written and this
        // one is held in its place.
        if (meeting == Meeting::Apart)
            return flush_and_delay_copy<WT_Polyline>(stream);
        return join_or_follow(*held, stream);
    }
    return stream.merge_or_delay_drawable(*this);
}

WT_Result WT_Polyline::join_or_follow(WT_Polyline& pending, WT_Stream& stream) const
{
    try {
        if (pending.join(points(), 2))
            return WT_Result::Success;
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    } catch (WT_Result thrown) {
        return thrown;
    }
    return flush_and_delay_copy<WT_Polyline>(stream);
}

WT_Result WT_Polyline::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() == WT_Opcode::Single_Byte) {
        switch (opcode.byte()) {
        case 0x0C:
            return stream.skip(8);
        case 'l':
            return stream.skip(16);
        case 'L': {
            WT_Box box;
            return stream.read_ascii_box(box);
        }
        default:
            break;
        }
    }
    return WT_Point_Set_Drawable::skip_operand(opcode, stream);
}

WT_Result WT_Polyline::dump(WT_Stream& stream) const
{
    if (count() == 2)
        return dump_two_points(stream);
    return dump_points(stream);
}

// A segment has forms of its own, without a count and without an origin.
WT_Result WT_Polyline::dump_two_points(WT_Stream& stream) const
{
    if (write_segment_straight(stream))
        return WT_Result::Success;
    bool binary = stream.options().allow_binary_data;
    WT_Point points[2] = {_point_set.points()[0], _point_set.points()[1]};
    if (stream.options().apply_transform && !_point_set.transformed())
        WT_RETURN_IF_FAILED(_point_set.working_points(stream, binary, points));
    else if (binary && !_point_set.relative())
        for (WT_Point& point : points)
            point = stream.relative_to_current_point(point);
    if (!binary) {
        WT_RETURN_IF_FAILED(stream.write_continuation_line());
        WT_RETURN_IF_FAILED(stream.write_text("L "));
        WT_RETURN_IF_FAILED(stream.write_ascii_point(points[0]));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        return stream.write_ascii_point(points[1]);
    }
    return write_binary_segment(stream, uint32_t(points[0].x), uint32_t(points[0].y), uint32_t(points[1].x),
                                uint32_t(points[1].y));
}

bool WT_Polyline::merge(const WT_Geometry& other)
{
    const WT_Polyline& next = static_cast<const WT_Polyline&>(other);
    return &next != this && join(next.points(), next.count());
}
