/*
 * Keeps the current rendition's attribute URLs in step with what is read or written: process hands
 * the object to the stream's action, while default_action and sync store a copy.
 */
#include "y2d/AttributeURL.h"

#include "y2d/AttributeProtocol.h"

void WT_Attribute_URL::clear()
{
    _items.clear();
    _attribute_id = No_Attribute;
}

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Attribute_URL::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Attribute_URL::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Attribute_URL::process(WT_Stream& stream)
{
    return stream.attribute_url_action(*this, stream);
}

WT_Result WT_Attribute_URL::sync(WT_Stream& stream) const
{
    // Copied without a comparison and before serialize, so the rendition holds the new value
    // whatever serialize returns.
    stream.rendition().attribute_url() = *this;
    return serialize(stream);
}

bool WT_Attribute_URL::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    // The cast is valid only after the id check above.
    const WT_Attribute_URL& url = static_cast<const WT_Attribute_URL&>(other);
    return url._instance_number == _instance_number && url._attribute_id == _attribute_id && url._items == _items;
}

WT_Result WT_Attribute_URL::default_action(WT_Attribute_URL& url, WT_Stream& stream)
{
    stream.rendition().attribute_url() = url;
    return WT_Result::Success;
}
