/*
 * Holds a name and an optional box that each view owns by itself. Copies duplicate the box through
 * set_box, and process passes the view to the stream's action.
 */
#include "y2d/NamedView.h"

#include "y2d/Stream.h"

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
    // The WT_Item base is not assigned and keeps its own state.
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
    // Both boxes must exist, so a view without one equals nothing, not even itself.
    return _box && other._box && *_box == *other._box && _name == other._name;
}

void WT_Named_View::set_box(const WT_Box& box)
{
    // The copy is made before the old box is released, so running out of memory leaves the old box
    // in place.
    WT_Box* copy = new (std::nothrow) WT_Box(box);
    if (!copy)
        throw WT_Result::Out_Of_Memory;
    _box.reset(copy);
}

// The named view's own opcode is read and written with the named views.
WT_Result WT_Named_View::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Named_View::process(WT_Stream& stream)
{
    return stream.named_view_action(*this, stream);
}

WT_Result WT_Named_View::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Named_View::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return opcode.skip_past_matching_paren(stream);
}
