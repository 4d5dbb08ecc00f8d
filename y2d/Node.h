#ifndef Y2D_NODE_H
#define Y2D_NODE_H

#include "y2d/Object.h"
#include "y2d/StreamString.h"

// The node that the drawables after it belong to: a number, -1 for none,
// and a name; nodes are also kept in the stream's node list.
class WT_Node : public WT_Item, public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 45;

    WT_Node() = default;

    int32_t node_num() const { return _number; }
    const WT_Stream_String& node_name() const { return _name; }
    int32_t instance_number() const { return _instance_number; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;
    // Instance, number and name.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Node& node, WT_Stream& stream);

private:
    WT_Stream_String _name;
    int32_t _number = -1;
    int32_t _instance_number = -1;
};

#endif
