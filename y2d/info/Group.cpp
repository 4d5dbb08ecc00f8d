/*
 * Reads and writes the group brackets and turns them into changes of the current node. Once past
 * the closing parenthesis, both materialize methods call make_current, which looks the node up in
 * the stream's node list, adds it when needed and copies it into the current rendition. The
 * process methods just pass the object to the stream's action. Both serialize methods share
 * write_group_opening, which refuses target versions from 600 up before it writes anything.
 */
#include "y2d/info/Group.h"

#include "y2d/nodes/NodeList.h"
#include "y2d/stream/OperandProtocol.h"

#include <new>

namespace {

// The node of that name, made with the next free number when the stream
// has none yet, becomes the current one.
WT_Result make_current(WT_Stream& stream, const WT_Stream_String& name, bool by_number)
{
    WT_Node_List& nodes = stream.object_node_list();
    const WT_Node* found = nullptr;
    int32_t number = 0;
    if (by_number) {
        found = nodes.find_node_from_index(0);
    } else {
        found = nodes.find_node_from_name(name);
        if (!found) {
            // The new number is one above the highest in use: nodes 0, 3 and 1 take it from 0 to
            // 1, then to 4, where it stays. An empty list gives 0, and INT32_MAX is kept as it is
            // because adding 1 would overflow.
            for (WT_Item* item = nodes.head(); item; item = item->next()) {
                int32_t used = static_cast<WT_Node*>(item)->node_num();
                if (used >= number)
                    number = used == INT32_MAX ? used : used + 1;
            }
        }
    }
    try {
        if (!found) {
            WT_Node node;
            node.set_node_num(number);
            node.set_node_name(name);
            nodes.add_node(node);
            found = by_number ? nodes.find_node_from_index(0) : nodes.find_node_from_name(name);
            // Falls back to the number just assigned when the lookup by name doesn't return the
            // added node.
            if (!found)
                found = nodes.find_node_from_index(number);
        }
        if (found)
            stream.rendition().node() = *found;
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}

WT_Result write_group_opening(WT_Stream& stream)
{
    if (stream.options().target_version >= 600)
        return WT_Result::Not_Valid_Here;
    // The pending drawable goes out first, so that it lands before the bracket and not inside the
    // group.
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    stream.desired_rendition().block_ref();
    WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, WT_Attribute_State::Block_Ref_Bit));
    return stream.write_new_line();
}

} // namespace

WT_Result WT_Group_Begin::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    // Stage 1 records that the name has been read, so a call that resumes at the closing
    // parenthesis doesn't read the name again.
    if (_stage == 0) {
        WT_RETURN_IF_FAILED(_name.materialize(stream));
        _stage = 1;
    }
    WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
    _stage = 0;
    set_materialized(true);
    return make_current(stream, _name, false);
}

WT_Result WT_Group_Begin::process(WT_Stream& stream)
{
    return stream.group_begin_action(*this, stream);
}

WT_Result WT_Group_Begin::serialize(WT_Stream& stream) const
{
    // Checked before the first byte, so a name that can't be written leaves no half-finished
    // opcode behind.
    if (!_name.fits_one_operand(stream.options().allow_binary_data))
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(write_group_opening(stream));
    WT_RETURN_IF_FAILED(stream.write_text("(GroupBegin "));
    WT_RETURN_IF_FAILED(_name.serialize(stream));
    return stream.write_text(")");
}

WT_Result WT_Group_Begin::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_Group_End::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(opcode.skip_past_matching_paren(stream));
    set_materialized(true);
    // The empty name matters only when node 0 isn't in the list yet and has to be created.
    return make_current(stream, WT_Stream_String(), true);
}

WT_Result WT_Group_End::process(WT_Stream& stream)
{
    return stream.group_end_action(*this, stream);
}

WT_Result WT_Group_End::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(write_group_opening(stream));
    return stream.write_text("(GroupEnd)");
}

WT_Result WT_Group_End::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}
