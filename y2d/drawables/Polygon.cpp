/*
 * Writes a polygon directly to the stream and passes a read one to the stream's polygon action.
 */
#include "y2d/drawables/Polygon.h"

#include "y2d/stream/Stream.h"

#include <utility>

WT_Result WT_Polygon::process(WT_Stream& stream)
{
    return stream.polygon_action(*this, stream);
}

WT_Result WT_Polygon::serialize(WT_Stream& stream) const
{
    if (count() < 1)
        return WT_Result::Success;
    // The pending drawable was drawn earlier, so it has to go out before the polygon and before
    // the fill changes.
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    WT_Attribute_State& desired = stream.desired_rendition();
    uint32_t required = Required_Attributes;
    // Read only: the current fill is asked, not changed.
    if (!std::as_const(stream.rendition()).fill().fill()) {
        desired.fill() = WT_Fill(true);
        required |= WT_Attribute_State::Fill_Bit;
    }
    WT_RETURN_IF_FAILED(sync_required(stream, desired, required));
    return _point_set.serialize(stream, Forms.ascii, Forms.bits_32, Forms.bits_16);
}
