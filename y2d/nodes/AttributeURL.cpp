/*
 * Adds the id of the owning attribute to the URL list and instance number of the base, which does
 * the reading and writing. Since neither touches the id, other code sets it before the object is
 * stored.
 */
#include "y2d/nodes/AttributeURL.h"

#include "y2d/stream/OperandProtocol.h"

WT_Attribute_URL::WT_Attribute_URL(const WT_Attribute_URL& other)
    : WT_URL_Base(other), _attribute_id(other._attribute_id)
{
}

WT_Attribute_URL& WT_Attribute_URL::operator=(const WT_Attribute_URL& other)
{
    WT_URL_Base::operator=(other);
    _attribute_id = other._attribute_id;
    return *this;
}

void WT_Attribute_URL::clear()
{
    // The instance number stays, so two cleared objects are equal only if their instances match.
    url().clear();
    _attribute_id = No_Attribute;
}

WT_Result WT_Attribute_URL::process(WT_Stream& stream)
{
    return stream.attribute_url_action(*this, stream);
}

WT_Result WT_Attribute_URL::sync(WT_Stream& stream) const
{
    try {
        stream.rendition().attribute_url() = *this;
    } catch (WT_Result thrown) {
        return thrown;
    }
    return serialize(stream);
}

bool WT_Attribute_URL::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Attribute_URL& other_url = static_cast<const WT_Attribute_URL&>(other);
    // Stricter than WT_URL, where equal items are enough: the instance and the attribute id must
    // match too.
    return other_url._instance_number == _instance_number && other_url._attribute_id == _attribute_id &&
           other_url.url() == url();
}

WT_Result WT_Attribute_URL::default_action(WT_Attribute_URL& url, WT_Stream& stream)
{
    try {
        stream.rendition().attribute_url() = url;
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}
