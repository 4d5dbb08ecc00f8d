/*
 * Reads and writes the initial view as either a box or a quoted name. A name is resolved to its
 * box while reading, through the named views in the stream's rendition, so those must have been
 * read before the view. The stream transform is applied to the box once reading is complete, and
 * to a local copy when a box is written. Sync writes the definition of a named view ahead of the
 * view itself, which keeps that order for a later reader.
 */
#include "y2d/settings/View.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <algorithm>

namespace {

// Throws Internal_Error for a rotation that is not a multiple of 90.
WT_Box transformed(const WT_Box& box, const WT_Transform& transform)
{
    // Only the two corners are turned, so min and max may trade places: (0,0) (2,1) turned by 90
    // degrees becomes (0,0) (-1,2).
    return WT_Box(WT_Point::transform(box.min, transform), WT_Point::transform(box.max, transform));
}

} // namespace

// Stages: 0 white space, 1 a look at the first byte, 2 the name or the box,
// 3 the rest up to ")".
WT_Result WT_View::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    // Each case stores the next stage before falling through, so a call that stops early re-enters
    // at the step still to be done.
    switch (_stage) {
    case 0:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.skip_whitespace(), _stage));
        _stage = 1;
        // fall through
    case 1: {
        uint8_t byte;
        WT_RETURN_IF_FAILED(wt_reader_step(stream.read_byte(byte), _stage));
        _is_named = byte == '\'';
        // The byte belongs to the name or the box, whose reader must see it again.
        WT_RETURN_IF_FAILED(wt_reader_step(stream.put_back_byte(byte), _stage));
        _stage = 2;
    }
        // fall through
    case 2:
        if (_is_named) {
            // Named views are looked up where the stream keeps those it read.
            const WT_Named_View_List& views = stream.rendition().drawing_metadata().named_view_list();
            if (views.is_empty())
                return wt_reader_step(WT_Result::Corrupt_Data, _stage);
            WT_RETURN_IF_FAILED(wt_reader_step(_name.materialize(stream), _stage));
            if (_name.length() > 0) {
                const WT_Named_View* named = views.find(_name);
                if (!named || !named->box())
                    return wt_reader_step(WT_Result::Corrupt_Data, _stage);
                // The box is copied, so this view does not depend on the list afterwards.
                _box = *named->box();
            }
        } else {
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_box(_box), _stage));
        }
        _stage = 3;
        // fall through
    case 3:
        WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
        break;
    default:
        return wt_reader_step(WT_Result::Internal_Error, _stage);
    }
    // Back to the start before the transform, so the object can be read again even when the
    // transform throws.
    _stage = 0;
    if (stream.options().apply_transform) {
        try {
            _box = transformed(_box, stream.options().transform);
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_View::process(WT_Stream& stream)
{
    return stream.view_action(*this, stream);
}

WT_Result WT_View::serialize(WT_Stream& stream) const
{
    WT_Box box = _box;
    if (!_is_named && stream.options().apply_transform) {
        try {
            box = transformed(box, stream.options().transform);
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    // Tested before the first write, so a refused name leaves nothing half written.
    if (_is_named && !_name.fits_one_operand(stream.options().allow_binary_data))
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(View "));
    if (_is_named) {
        WT_RETURN_IF_FAILED(_name.serialize(stream, true));
    } else {
        // Sorting each axis undoes a swap by the transform: (0,0) (-1,2) goes out as (-1,0) (0,2).
        WT_Point corners[2] = {WT_Point(std::min(box.min.x, box.max.x), std::min(box.min.y, box.max.y)),
                               WT_Point(std::max(box.min.x, box.max.x), std::max(box.min.y, box.max.y))};
        WT_RETURN_IF_FAILED(stream.write_ascii_points(2, corners));
    }
    return stream.write_text(")");
}

WT_Result WT_View::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return opcode.skip_past_matching_paren(stream);
}

WT_Result WT_View::sync(WT_Stream& stream) const
{
    WT_View& current = stream.rendition().drawing_settings().view();
    if (*this == current)
        return WT_Result::Success;
    if (_is_named) {
        const WT_Named_View* named = stream.desired_rendition().drawing_metadata().named_view_list().find(_name);
        if (!named)
            return WT_Result::Undefined_Named_View;
        // The definition has to come first, since materialize answers Corrupt_Data for a name it
        // cannot find.
        WT_RETURN_IF_FAILED(named->serialize(stream));
    }
    return wt_sync_attribute(*this, current, stream);
}

bool WT_View::operator==(const WT_Attribute& other) const
{
    return other.object_id() == Object_Id && static_cast<const WT_View&>(other)._box == _box;
}

WT_Result WT_View::default_action(WT_View& view, WT_Stream& stream)
{
    stream.rendition().drawing_settings().view() = view;
    return WT_Result::Success;
}
