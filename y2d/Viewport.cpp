/*
 * Gives each viewport its own contours, so that the one kept in the rendition does not depend on
 * the life of the one it was copied from. Process hands a viewport to the stream's action,
 * default_action copies it into the rendition, and sync compares with that copy.
 */
#include "y2d/Viewport.h"

#include "y2d/AttributeProtocol.h"

#include <new>

namespace {

// Null stays null, which keeps "no clipping" through a copy. A failed allocation becomes a
// WT_Result, the type that wt_sync_attribute catches.
std::unique_ptr<WT_Contour> copy_of(const WT_Contour* contours)
{
    if (!contours)
        return nullptr;
    try {
        return std::unique_ptr<WT_Contour>(new WT_Contour(*contours));
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

} // namespace

WT_Viewport::WT_Viewport(const WT_Stream_String& name, const WT_Contour& contours)
    : _name(name), _contours(copy_of(&contours))
{
}

WT_Viewport::WT_Viewport(const WT_Viewport& other)
    : WT_Attribute(other), _name(other._name), _contours(copy_of(other._contours.get())), _identity(other._identity)
{
}

WT_Viewport& WT_Viewport::operator=(const WT_Viewport& other)
{
    if (this == &other)
        return *this;
    WT_Attribute::operator=(other);
    // The new contours are built before the old ones are released, so a throw from copy_of leaves
    // name, contours and identity unchanged.
    _contours = copy_of(other._contours.get());
    _name = other._name;
    _identity = other._identity;
    return *this;
}

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Viewport::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Viewport::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Viewport::process(WT_Stream& stream)
{
    return stream.viewport_action(*this, stream);
}

WT_Result WT_Viewport::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().viewport(), stream);
}

bool WT_Viewport::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Viewport& viewport = static_cast<const WT_Viewport&>(other);
    if (viewport._identity == _identity)
        return true;
    // The negations turn the pointers into booleans: one viewport with contours and one without
    // are unequal.
    if (!(viewport._name == _name) || !viewport._contours != !_contours)
        return false;
    // Here both have contours or neither has, so testing one pointer is enough before both are
    // dereferenced.
    return !_contours || *viewport._contours == *_contours;
}

WT_Result WT_Viewport::default_action(WT_Viewport& viewport, WT_Stream& stream)
{
    stream.rendition().viewport() = viewport;
    return WT_Result::Success;
}
