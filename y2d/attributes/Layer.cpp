/*
 * Reads and writes layer switches and keeps the stream's list of known layers, which decides their
 * form. A number not yet in the list is written with its name and then added; a known one is
 * written by number alone. Reading does the reverse, filling in a missing name from the list, and
 * default_action stores the layer in the rendition and the list. The list owns its copies, and a
 * hash table beside it points at them by number.
 */
#include "y2d/attributes/Layer.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <memory>
#include <new>

namespace {

// A copy that the layer list owns and frees.
class Listed_Layer : public WT_Layer {
public:
    explicit Listed_Layer(const WT_Layer& layer) : WT_Layer(layer) {}
    // Deletes itself, so a Listed_Layer must be made with new, as add_layer does.
    void delete_item() override { delete this; }
};

} // namespace

WT_Layer::WT_Layer(const WT_Layer& other)
    : WT_Item(other), WT_Attribute(other), _name(other._name), _number(other._number), _flag(other._flag),
      _incarnation(other._incarnation)
{
}

// The WT_Item base is left out on purpose of the list: add_layer assigns onto a listed layer,
// which must keep its place there.
WT_Layer& WT_Layer::operator=(const WT_Layer& other)
{
    WT_Attribute::operator=(other);
    _name = other._name;
    _number = other._number;
    _flag = other._flag;
    _incarnation = other._incarnation;
    return *this;
}

// Stages: 0 the form checked and the incarnation taken; ASCII 1 the number,
// 2 the name, 3 the rest up to ")"; binary 4 the count-form number.
WT_Result WT_Layer::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool ascii = opcode.type() == WT_Opcode::Extended_ASCII;
    if (_stage == 0) {
        if (!ascii && !(opcode.type() == WT_Opcode::Single_Byte && opcode.byte() == 0xAC))
            return WT_Result::Wrong_Opcode_Form;
        // Taken in stage 0 only, so a read that resumes keeps its number instead of drawing
        // another. A wrong opcode form has returned before this and changed nothing.
        _incarnation = stream.next_incarnation();
        _stage = ascii ? 1 : 4;
    }
    switch (_stage) {
    case 1:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_integer(_number), _stage));
        _stage = 2;
        // fall through
    case 2:
        WT_RETURN_IF_FAILED(wt_reader_step(_name.materialize(stream), _stage));
        _stage = 3;
        // fall through
    case 3:
        // Passes over whatever follows the name, up to the parenthesis that closes the opcode.
        WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
        break;
    case 4:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.read_count(_number), _stage));
        break;
    default:
        _stage = 0;
        return WT_Result::Internal_Error;
    }
    _stage = 0;
    // The stream names a layer only once; a switch back to it carries the
    // number alone.
    if (_name.length() == 0)
        if (const WT_Layer* known = stream.layer_list().find_layer_from_index(_number))
            _name = known->_name;
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Layer::process(WT_Stream& stream)
{
    return stream.layer_action(*this, stream);
}

WT_Result WT_Layer::serialize(WT_Stream& stream) const
{
    WT_Layer_List& layers = stream.layer_list();
    // A new layer goes out with its name, which a reader must take back.
    const bool known = layers.find_layer_from_index(_number) != nullptr;
    // Tested before the first write, so a refused name leaves no half-written opcode behind.
    if (!known && !_name.fits_one_operand(stream.options().allow_binary_data))
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    if (!known) {
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.write_text("(Layer "));
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(_number));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(_name.serialize(stream));
        WT_RETURN_IF_FAILED(stream.write_text(")"));
        try {
            // Added only after the whole opcode is out; from then on this number is written in its
            // short form. A failed write leaves the layer unknown, and the next attempt names it
            // again.
            layers.add_layer(*this);
        } catch (WT_Result thrown) {
            return thrown;
        }
        return WT_Result::Success;
    }
    // The count form holds 1 to 65,791; other numbers keep the ASCII form.
    if (stream.options().allow_binary_data && _number >= 1 && _number <= 65791) {
        // Layer 3 goes out as 0xAC and a count, while 0 or 70,000 falls through to the ASCII form
        // below, such as "(Layer 0 )".
        WT_RETURN_IF_FAILED(stream.write_byte(0xAC));
        return stream.write_count(_number);
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(Layer "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_number));
    return stream.write_text(" )");
}

WT_Result WT_Layer::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_past_matching_paren(stream);
    case WT_Opcode::Single_Byte: {
        // Read into a local, so skipping leaves this layer's own number alone.
        int32_t number;
        return stream.read_count(number);
    }
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
}

WT_Result WT_Layer::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().layer(), stream);
}

bool WT_Layer::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Layer& layer = static_cast<const WT_Layer&>(other);
    // Two layers with the same number and name still differ when their incarnations do, as with
    // one built by the program (-1) and one read from a stream.
    return _number == layer._number && _incarnation == layer._incarnation && _name == layer._name;
}

WT_Result WT_Layer::default_action(WT_Layer& layer, WT_Stream& stream)
{
    stream.rendition().layer() = layer;
    try {
        // The list reports a failed allocation by throwing; it is turned into a result here. The
        // rendition already holds the layer by then.
        stream.layer_list().add_layer(layer);
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}

// The pointer belongs to the list and is good until remove_all; null means the number has not been
// met.
WT_Layer* WT_Layer_List::find_layer_from_index(int32_t number) const
{
    auto found = _by_number.find(number);
    return found == _by_number.end() ? nullptr : found->second;
}

void WT_Layer_List::add_layer(const WT_Layer& layer)
{
    // Updated in place, so pointers handed out earlier stay valid and the number keeps a single
    // entry.
    if (WT_Layer* known = find_layer_from_index(layer.layer_num())) {
        *known = layer;
        return;
    }
    // Owns the copy until both steps have succeeded: if the hash table cannot grow, the copy is
    // freed and no entry points at it. Only then does the list take it over.
    std::unique_ptr<Listed_Layer> copy;
    try {
        copy.reset(new Listed_Layer(layer));
        _by_number.emplace(layer.layer_num(), copy.get());
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    add_head(*copy.release());
}

void WT_Layer_List::remove_all()
{
    // The table goes first, so it never holds pointers to layers the list has freed.
    _by_number.clear();
    WT_Definition_List<29>::remove_all();
}
