/*
 * Keeps one owned copy of a node for each pair of number and name, and finds it by either.
 * add_node updates or creates the copy and then points the lookups at it; the maps hold plain
 * pointers, while the list holds the nodes.
 */
#include "y2d/NodeList.h"

#include "y2d/TextCharacters.h"

#include <memory>
#include <new>

namespace {

// A copy that the node list owns and frees.
class Listed_Node : public WT_Node {
public:
    explicit Listed_Node(const WT_Node& node) : WT_Node(node) {}
    void delete_item() override { delete this; }
};

std::u16string number_and_name_key(int32_t number, const std::u16string& name)
{
    // The number takes exactly two units, so it cannot run into the name: 65538 gives 1 and 2, and
    // -1 gives 0xFFFF twice.
    std::u16string key;
    key += char16_t(uint32_t(number) >> 16);
    key += char16_t(uint32_t(number) & 0xFFFF);
    return key + name;
}

} // namespace

WT_Node* WT_Node_List::find_node_from_index(int32_t number) const
{
    auto found = _by_number.find(number);
    return found == _by_number.end() ? nullptr : found->second;
}

WT_Node* WT_Node_List::find_node_from_name(const WT_Stream_String& name) const
{
    // Empty names are not indexed by add_node.
    if (name.length() == 0)
        return nullptr;
    auto found = _by_name.find(wt_characters(name));
    return found == _by_name.end() ? nullptr : found->second;
}

void WT_Node_List::add_node(const WT_Node& node)
{
    try {
        std::u16string name = wt_characters(node.node_name());
        std::u16string both = number_and_name_key(node.node_num(), name);
        WT_Node* entry = nullptr;
        auto known = _by_number_and_name.find(both);
        if (known != _by_number_and_name.end()) {
            // The lookups answer what a new copy would give them.
            entry = known->second;
            *entry = node;
        } else {
            // The pointer owns the copy until the map has taken the key, so a failed insertion
            // frees it.
            std::unique_ptr<Listed_Node> copy(new Listed_Node(node));
            _by_number_and_name.emplace(std::move(both), copy.get());
            entry = copy.release();
            add_head(*entry);
        }
        // The latest node with a number or name wins the lookup.
        _by_number[node.node_num()] = entry;
        if (!name.empty())
            _by_name[std::move(name)] = entry;
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

void WT_Node_List::remove_all()
{
    // The maps go first, so that none keeps a pointer to a node the list has removed.
    _by_number.clear();
    _by_name.clear();
    _by_number_and_name.clear();
    WT_Definition_List<46>::remove_all();
}
