/*
 * Reads, writes and compares the four corners of the inked area, which may also be absent. The
 * drawing settings of the stream's rendition hold the area in force: default_action stores an area
 * there, and sync hands that one to wt_sync_attribute together with this object. Reading keeps its
 * progress in members, while writing works on a copy of the corners.
 */
#include "y2d/settings/InkedArea.h"

#include "y2d/attributes/AttributeProtocol.h"

// A null pointer removes the area and resets the points; otherwise corners must hold at least four
// points, which are copied.
void WT_Inked_Area::set_bounds(const WT_Point* corners)
{
    _has_corners = corners != nullptr;
    for (int i = 0; i < 4; ++i)
        _corners[i] = corners ? corners[i] : WT_Point();
}

// Stages: 0 the corners made, 1 the points, 2 the rest up to ")", 3 done.
WT_Result WT_Inked_Area::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    switch (_stage) {
    case 0:
        _has_corners = true;
        _point = 0;
        _stage = 1;
        // fall through
    case 1:
        // _point is a member, so a read that stops at the third corner and comes back in stage 1
        // goes on at index 2 and keeps the first two.
        for (; _point < 4; ++_point)
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_point(_corners[_point]), _stage));
        _stage = 2;
        // fall through
    case 2:
        WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
        _stage = 3;
        set_materialized(true);
        return WT_Result::Success;
    default:
        return WT_Result::Internal_Error;
    }
}

WT_Result WT_Inked_Area::process(WT_Stream& stream)
{
    return stream.inked_area_action(*this, stream);
}

WT_Result WT_Inked_Area::serialize(WT_Stream& stream) const
{
    const WT_Stream_Options& options = stream.options();
    if (options.target_version >= 600)
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    // Without corners nothing follows the preamble, and the call still succeeds.
    if (!_has_corners)
        return WT_Result::Success;
    // The transform works in place, so it gets a copy and the object keeps its own coordinates. A
    // throw from it becomes the return value before any of the opcode is written.
    WT_Point corners[4] = {_corners[0], _corners[1], _corners[2], _corners[3]};
    if (options.apply_transform) {
        try {
            for (WT_Point& corner : corners)
                WT_Point::transform_in_place(corner, options.transform);
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(InkedArea "));
    WT_RETURN_IF_FAILED(stream.write_ascii_points(4, corners));
    return stream.write_text(")");
}

WT_Result WT_Inked_Area::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_Inked_Area::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().drawing_settings().inked_area(), stream);
}

bool WT_Inked_Area::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Inked_Area& area = static_cast<const WT_Inked_Area&>(other);
    if (area._has_corners != _has_corners)
        return false;
    // Two areas without corners are equal whatever points they hold.
    for (int i = 0; _has_corners && i < 4; ++i)
        if (area._corners[i] != _corners[i])
            return false;
    return true;
}

WT_Result WT_Inked_Area::default_action(WT_Inked_Area& area, WT_Stream& stream)
{
    // Goes through the changing accessors, so a running record keeps the old settings and
    // Inked_Area_Bit is marked.
    stream.rendition().drawing_settings().inked_area() = area;
    return WT_Result::Success;
}
