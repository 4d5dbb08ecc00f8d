#ifndef Y2D_NODE_H
#define Y2D_NODE_H

#include "y2d/stream/Object.h"
#include "y2d/values/StreamString.h"

// The node that the drawables after it belong to: a number, -1 for none,
// and a name; nodes are also kept in the stream's node list. A stream names
// a node the first time it uses it, "(Node 5 Door)", also in binary output;
// later switches carry the number alone: 0x0E for the node after the
// current one, 'n' and a 16-bit step, 'N' and the 32-bit number, or
// "(Node 5)" in ASCII. A reader takes the name of a node given by number
// alone from the nodes met before.
class WT_Node : public WT_Item, public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 45;

    WT_Node() = default;
    // These take the stream's next instance number.
    WT_Node(WT_Stream& stream, int32_t number, const char* name);
    WT_Node(WT_Stream& stream, int32_t number, const char16_t* name);
    // Instance, number and name; never the list links.
    WT_Node(const WT_Node& other);
    WT_Node& operator=(const WT_Node& other);

    int32_t node_num() const { return _number; }
    void set_node_num(int32_t number) { _number = number; }
    const WT_Stream_String& node_name() const { return _name; }
    void set_node_name(const WT_Stream_String& name) { _name = name; }
    int32_t instance_number() const { return _instance_number; }
    // The number last put into the stream. The one of the stream's current
    // node is what a reader has as its current node, which the short binary
    // forms count from.
    int32_t last_number_written() const { return _last_written; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Nothing for target versions below 6.00.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    // Instance, number and name.
    bool operator==(const WT_Attribute& other) const override;

    // Stores the node in the current rendition and among the stream's nodes.
    static WT_Result default_action(WT_Node& node, WT_Stream& stream);

private:
    WT_Stream_String _name;
    int32_t _number = -1;
    int32_t _last_written = -1;
    int32_t _instance_number = -1;
    int32_t _stage = 0;
};

#endif
