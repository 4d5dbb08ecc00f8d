#include "y2d/nodes/NodeList.h"

#include <memory>
#include <new>

namespace {

// A copy that the node list owns and frees.
class Listed_Node : public WT_Node {
public:
    explicit Listed_Node(const WT_Node& node) : WT_Node(node) {}
    void delete_item() override { delete this; }
};

// A narrow name is its bytes, all below 128; a wide one is marked by a
// byte no narrow name holds, then its characters. Equal names give equal
// keys, since a text is narrow exactly when all its characters are.
std::string name_key(const WT_Stream_String& name)
{
    if (name.is_ascii())
        return std::string(name.ascii(), size_t(name.length()));
    std::string key;
    if (name.length() > 0) {
        const char16_t* wide = name.unicode();
        key.reserve(1 + 2 * size_t(name.length()));
        key += '\xFF';
        for (int32_t i = 0; i < name.length(); ++i) {
            key += char(wide[i] & 0xFF);
            key += char(wide[i] >> 8);
        }
    }
    return key;
}

} // namespace

WT_Node* WT_Node_List::find_node_from_index(int32_t number) const
{
    auto found = _by_number.find(number);
    return found == _by_number.end() ? nullptr : found->second;
}

WT_Node* WT_Node_List::find_node_from_name(const WT_Stream_String& name) const
{
    if (name.length() == 0)
        return nullptr;
    auto found = _by_name.find(name_key(name));
    return found == _by_name.end() ? nullptr : found->second;
}

void WT_Node_List::add_node(const WT_Node& node)
{
    try {
        WT_Node* entry = find_node_from_index(node.node_num());
        if (entry && entry->node_name() == node.node_name()) {
            // The lookups answer what a new copy would give them.
            *entry = node;
        } else {
            std::unique_ptr<Listed_Node> copy(new Listed_Node(node));
            _by_number[node.node_num()] = copy.get();
            entry = copy.release();
            add_head(*entry);
        }
        if (node.node_name().length() > 0)
            _by_name[name_key(node.node_name())] = entry;
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

void WT_Node_List::remove_all()
{
    _by_number.clear();
    _by_name.clear();
    WT_Definition_List<46>::remove_all();
}
