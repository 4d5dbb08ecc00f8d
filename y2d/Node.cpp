/*
 * Passes a node to the stream's action, where default_action makes it the rendition's current
 * node; sync gives the shared helper this node and that one.
 */
#include "y2d/Node.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Node::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Node::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Node::process(WT_Stream& stream)
{
    return stream.node_action(*this, stream);
}

WT_Result WT_Node::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().node(), stream);
}

bool WT_Node::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Node& node = static_cast<const WT_Node&>(other);
    // All three must match: the same number and name under another instance number is a different
    // node.
    return node._instance_number == _instance_number && node._number == _number && node._name == _name;
}

WT_Result WT_Node::default_action(WT_Node& node, WT_Stream& stream)
{
    stream.rendition().node() = node;
    return WT_Result::Success;
}
