/*
 * Reads, writes and stores a named view, which is a box with a name. The box is held by pointer
 * and may be absent; such a view can't be written. Reading and writing both pass the corners
 * through the stream's transform when it is switched on. default_action adds the view to the
 * current rendition's list and sets the bit that makes the drawing metadata's sync write that
 * list.
 */
#include "y2d/info/NamedView.h"

#include "y2d/info/NamedViewList.h"
#include "y2d/stream/OperandProtocol.h"

#include <algorithm>
#include <cmath>

#include <new>

WT_Named_View::WT_Named_View(const WT_Box& box, const WT_Stream_String& name) : _name(name)
{
    set_box(box);
}

WT_Named_View::WT_Named_View(const WT_Named_View& other) : WT_Item(other), WT_Object(other), _name(other._name)
{
    if (other._box)
        set_box(*other._box);
}

WT_Named_View& WT_Named_View::operator=(const WT_Named_View& other)
{
    if (this == &other)
        return *this;
    // Only the WT_Object base is assigned; the WT_Item part, through which a list links its items,
    // stays that of this view.
    WT_Object::operator=(other);
    if (other._box)
        set_box(*other._box);
    else
        _box.reset();
    _name = other._name;
    return *this;
}

bool WT_Named_View::operator==(const WT_Named_View& other) const
{
    // A view without a box equals nothing, not even itself.
    return _box && other._box && *_box == *other._box && _name == other._name;
}

void WT_Named_View::set_box(const WT_Box& box)
{
    // The copy is made before the old box is released, so a failed allocation leaves the view as
    // it was, and passing the view's own box works.
    WT_Box* copy = new (std::nothrow) WT_Box(box);
    if (!copy)
        throw WT_Result::Out_Of_Memory;
    _box.reset(copy);
}

namespace {

// A coordinate read under the stream transform: translated, then scaled
// toward zero; rotation is not undone.
int32_t transformed(int32_t value, int32_t translation, double scale)
{
    // The sum is formed in double, where two 32-bit values can't overflow. With translation 20 and
    // scale 0.5, 100 gives 60, and -27 gives -3.5, which becomes -3.
    double result = std::trunc((double(value) + double(translation)) * scale);
    // Written as a negated comparison so that a result that isn't a number also ends here;
    // converting it, or a value out of range, to int32_t would be undefined.
    if (!(result >= double(INT32_MIN)))
        return INT32_MIN;
    if (result > double(INT32_MAX))
        return INT32_MAX;
    return int32_t(result);
}

} // namespace

// Stages: 0 white space, 1 the box, 2 white space, 3 the name, 4 the rest.
WT_Result WT_Named_View::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_in_stages(_stage, 5, [&](int32_t stage) {
        switch (stage) {
        case 0:
        case 2:
            return stream.skip_whitespace();
        case 1: {
            WT_RETURN_IF_FAILED(stream.read_ascii_box(_read_box));
            // The box as read stays in _read_box; only this copy is transformed and stored.
            WT_Box box = _read_box;
            if (stream.options().apply_transform) {
                const WT_Transform& t = stream.options().transform;
                box = WT_Box(WT_Point(transformed(box.min.x, t.translate.x, t.x_scale),
                                      transformed(box.min.y, t.translate.y, t.y_scale)),
                             WT_Point(transformed(box.max.x, t.translate.x, t.x_scale),
                                      transformed(box.max.y, t.translate.y, t.y_scale)));
            }
            try {
                set_box(box);
            } catch (WT_Result thrown) {
                return thrown;
            }
            return WT_Result::Success;
        }
        case 3:
            return _name.materialize(stream);
        default:
            return opcode.skip_past_matching_paren(stream);
        }
    }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Named_View::process(WT_Stream& stream)
{
    return stream.named_view_action(*this, stream);
}

WT_Result WT_Named_View::serialize(WT_Stream& stream) const
{
    if (_written)
        return WT_Result::Success;
    if (!_box || !_name.fits_one_operand(stream.options().allow_binary_data))
        return WT_Result::Not_Valid_Here;
    // The corners are transformed as copies, so the stored box keeps its coordinates.
    WT_Point low = _box->min;
    WT_Point high = _box->max;
    if (stream.options().apply_transform) {
        try {
            WT_Point::transform_in_place(low, stream.options().transform);
            WT_Point::transform_in_place(high, stream.options().transform);
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    // A transform can mirror or turn the box, so the corners are sorted again for each axis. If
    // they come out as (0, 0) and (-5, 10), then (-5, 0) and (0, 10) are written.
    WT_Point first(std::min(low.x, high.x), std::min(low.y, high.y));
    WT_Point second(std::max(low.x, high.x), std::max(low.y, high.y));
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    stream.desired_rendition().block_ref();
    WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, WT_Attribute_State::Block_Ref_Bit));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(NamedView "));
    WT_RETURN_IF_FAILED(stream.write_ascii_point(first));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_point(second));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(_name.serialize(stream));
    WT_RETURN_IF_FAILED(stream.write_text(")"));
    // Set only after the last write, so a view whose writing failed isn't skipped by the next
    // call.
    _written = true;
    return WT_Result::Success;
}

WT_Result WT_Named_View::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return opcode.skip_past_matching_paren(stream);
}

WT_Result WT_Named_View::default_action(WT_Named_View& view, WT_Stream& stream)
{
    WT_Drawing_Metadata& metadata = stream.rendition().drawing_metadata();
    try {
        metadata.named_view_list().add(view);
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    } catch (WT_Result thrown) {
        return thrown;
    }
    // The bit follows the add, so a view that couldn't be added doesn't mark the list as defined.
    metadata.set_fields_defined(metadata.fields_defined() | WT_Drawing_Metadata::Named_View_List);
    return WT_Result::Success;
}
