/*
 * Reads, writes and compares the current node, keeping its stream form as short as the reader's
 * knowledge allows. Reading resolves a relative number against the rendition's node and a missing
 * name against the node list; default_action then updates both, so it has to run before the next
 * node is read. Writing picks a form from the same list and from _last_written of the rendition's
 * node, which assignment leaves alone.
 */
#include "y2d/nodes/Node.h"

#include "y2d/attributes/AttributeProtocol.h"

namespace {

// Stages of the ASCII form: 0 the number, 1 the name, 2 the rest up to ")".
enum Stage : int32_t { Number = 0, Name = 1, Closing = 2 };

int32_t plus(int32_t number, int32_t step)
{
    // Added as unsigned, where overflow wraps: 2147483647 plus 1 becomes -2147483648 instead of
    // being undefined.
    return int32_t(uint32_t(number) + uint32_t(step));
}

} // namespace

WT_Node::WT_Node(WT_Stream& stream, int32_t number, const char* name)
    : _name(name), _number(number), _instance_number(stream.next_instance_number())
{
}

WT_Node::WT_Node(WT_Stream& stream, int32_t number, const char16_t* name)
    : _number(number), _instance_number(stream.next_instance_number())
{
    _name.set(name, WT_Stream_String::wide_length(name));
}

WT_Node::WT_Node(const WT_Node& other)
    : WT_Item(other), WT_Attribute(other), _name(other._name), _number(other._number),
      _instance_number(other._instance_number)
{
}

WT_Node& WT_Node::operator=(const WT_Node& other)
{
    // _last_written is left as it is: default_action assigns into the rendition's node, whose
    // record of the number last written must outlive a change of node.
    _name = other._name;
    _number = other._number;
    _instance_number = other._instance_number;
    return *this;
}

WT_Result WT_Node::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() == WT_Opcode::Single_Byte) {
        // 0x0E and 'n' count from this number. With node 5 current, 0x0E gives 6 and 'n' with a
        // step of -3 gives 2.
        int32_t current = stream.rendition().node().node_num();
        switch (opcode.byte()) {
        case 0x0E:
            _number = plus(current, 1);
            break;
        case 'n': {
            int16_t step;
            WT_RETURN_IF_FAILED(stream.read_int16(step));
            _number = plus(current, step);
            break;
        }
        case 'N':
            WT_RETURN_IF_FAILED(stream.read_int32(_number));
            break;
        default:
            return WT_Result::Wrong_Opcode_Form;
        }
        // The binary forms carry no name; emptying it makes the lookup below fill it in, rather
        // than keep one from an earlier read.
        _name = WT_Stream_String();
    } else if (opcode.type() == WT_Opcode::Extended_ASCII) {
        // _stage and the parts read so far live in the object, so a call that finds _stage at 1
        // goes straight to the name and keeps the number.
        switch (_stage) {
        case Number:
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_integer(_number), _stage));
            _name = WT_Stream_String();
            _stage = Name;
            // fall through
        case Name:
            WT_RETURN_IF_FAILED(wt_reader_step(_name.materialize(stream), _stage));
            _stage = Closing;
            // fall through
        case Closing:
            WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
            break;
        default:
            _stage = 0;
            return WT_Result::Internal_Error;
        }
        _stage = 0;
    } else {
        return WT_Result::Wrong_Opcode_Form;
    }
    // A stream names a node once; a switch back to it carries the number alone.
    if (_name.length() == 0)
        if (const WT_Node* known = stream.object_node_list().find_node_from_index(_number))
            _name = known->_name;
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Node::process(WT_Stream& stream)
{
    return stream.node_action(*this, stream);
}

WT_Result WT_Node::serialize(WT_Stream& stream) const
{
    // Drawables still held back belong to the node before this one, so they have to reach the
    // stream first.
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    if (stream.options().target_version < 600)
        return WT_Result::Success;
    // What the reader will take as its current node, which the short forms
    // count from: the number last written, whichever node object wrote it.
    WT_Node& current = stream.rendition().node();
    WT_Node_List& nodes = stream.object_node_list();
    // The number alone will do only if the node last listed under it has the same name. If 5 was
    // Door and is now Gate, the full form goes out again.
    const WT_Node* known = nodes.find_node_from_index(_number);
    if (_name.length() == 0 || (known && known->_name == _name)) {
        if (stream.options().allow_binary_data) {
            int32_t last = current._last_written;
            // Taken in 64 bits, since 2147483647 minus -1 does not fit in 32.
            int64_t step = int64_t(_number) - last;
            // After 5, node 6 goes out as 0x0E, node 3 as 'n' with -2, and node 40000 as 'N', its
            // step being 39995. A negative last number gives nothing to count from and also leads
            // to 'N', as does a step of exactly -32768.
            if (last >= 0 && step == 1) {
                WT_RETURN_IF_FAILED(stream.write_byte(0x0E));
            } else if (last >= 0 && step > -32768 && step < 32768) {
                WT_RETURN_IF_FAILED(stream.write_byte('n'));
                WT_RETURN_IF_FAILED(stream.write_int16(int32_t(step)));
            } else {
                WT_RETURN_IF_FAILED(stream.write_byte('N'));
                WT_RETURN_IF_FAILED(stream.write_int32(_number));
            }
        } else {
            WT_RETURN_IF_FAILED(stream.write_new_line());
            WT_RETURN_IF_FAILED(stream.write_text("(Node "));
            WT_RETURN_IF_FAILED(stream.write_ascii_integer(_number));
            WT_RETURN_IF_FAILED(stream.write_text(")"));
        }
    } else {
        // Tested before the opcode is begun, so a refused name leaves no unfinished "(Node "
        // behind.
        if (!_name.fits_one_operand(stream.options().allow_binary_data))
            return WT_Result::Not_Valid_Here;
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.write_text("(Node "));
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(_number));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(_name.serialize(stream));
        WT_RETURN_IF_FAILED(stream.write_text(")"));
        try {
            // Listed only once the definition is completely written; after a failed write the node
            // still counts as unnamed to the reader and is written in full next time.
            nodes.add_node(*this);
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    // Kept in the rendition's node, not in this object, because the next node written may be
    // another object and must count from the same number.
    current._last_written = _number;
    return WT_Result::Success;
}

WT_Result WT_Node::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_past_matching_paren(stream);
    case WT_Opcode::Single_Byte:
        switch (opcode.byte()) {
        case 0x0E:
            return WT_Result::Success;
        case 'n':
            // These sizes must match what materialize reads: two bytes for the step, four for the
            // number, none after 0x0E.
            return stream.skip(2);
        case 'N':
            return stream.skip(4);
        default:
            return WT_Result::Wrong_Opcode_Form;
        }
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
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
    return node._instance_number == _instance_number && node._number == _number && node._name == _name;
}

WT_Result WT_Node::default_action(WT_Node& node, WT_Stream& stream)
{
    // Set before the list is touched, so the rendition has the new node even when add_node reports
    // that memory ran out.
    stream.rendition().node() = node;
    try {
        stream.object_node_list().add_node(node);
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}
