/*
 * Appends marker point sets to one another, passes them to the stream's actions and writes them.
 * Both serialize methods first check the target version, then leave on an empty set, then sync the
 * desired rendition, and only then hand the points to the stream, which may hold them back for
 * merge.
 */
#include "y2d/drawables/Polymarker.h"

#include "y2d/stream/Stream.h"

#include <algorithm>

bool WT_Marker_Point_Set::merge(const WT_Geometry& other)
{
    const WT_Marker_Point_Set& next = static_cast<const WT_Marker_Point_Set&>(other);
    int32_t m = next.count();
    // The sum is taken in 64 bits, so two large counts cannot wrap round before they are compared
    // with the limit.
    if (&next == this || int64_t(count()) + m > INT32_MAX)
        return false;
    std::copy(next.points(), next.points() + m, _point_set.make_room(m, false));
    _bounds_computed = false;
    return true;
}

WT_Result WT_Polymarker::process(WT_Stream& stream)
{
    return stream.polymarker_action(*this, stream);
}

WT_Result WT_Polymarker::serialize(WT_Stream& stream) const
{
    if (stream.options().target_version >= 601)
        return WT_Result::Not_Valid_Here;
    // Leaving before the sync means an empty set causes no attribute output either.
    if (count() < 1)
        return WT_Result::Success;
    WT_Attribute_State& desired = stream.desired_rendition();
    uint32_t required = Required_Attributes;
    if (desired.marker_size().size() > 0)
        required |= WT_Attribute_State::Marker_Glyph_Bit;
    WT_RETURN_IF_FAILED(desired.sync(stream, required));
    return stream.merge_or_delay_drawable(*this);
}

WT_Result WT_Macro_Draw::process(WT_Stream& stream)
{
    return stream.macro_draw_action(*this, stream);
}

WT_Result WT_Macro_Draw::serialize(WT_Stream& stream) const
{
    if (stream.options().target_version <= 600)
        return WT_Result::Not_Valid_Here;
    if (count() < 1)
        return WT_Result::Success;
    WT_Attribute_State& desired = stream.desired_rendition();
    desired.macro_scale();
    WT_RETURN_IF_FAILED(desired.sync(stream, WT_Attribute_State::All_Bits));
    return stream.merge_or_delay_drawable(*this);
}
