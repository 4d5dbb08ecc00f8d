#ifndef Y2D_NODELIST_H
#define Y2D_NODELIST_H

#include "y2d/nodes/Node.h"
#include "y2d/stream/ItemLists.h"

#include <string>
#include <unordered_map>

// The nodes a stream has met. Each lookup answers the node added last with
// that number or name, at once. A node equal in number and name to the
// last one of its number is not kept twice.
class WT_Node_List : public WT_Definition_List<46> {
public:
    WT_Node* find_node_from_index(int32_t number) const;
    // None for an empty name.
    WT_Node* find_node_from_name(const WT_Stream_String& name) const;
    // Throws Out_Of_Memory.
    void add_node(const WT_Node& node);
    void remove_all() override;

private:
    std::unordered_map<int32_t, WT_Node*> _by_number;
    std::unordered_map<std::string, WT_Node*> _by_name;
};

#endif
