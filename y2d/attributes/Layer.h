#ifndef Y2D_LAYER_H
#define Y2D_LAYER_H

#include "y2d/stream/ItemLists.h"
#include "y2d/stream/Object.h"
#include "y2d/values/StreamString.h"

#include <unordered_map>

// The layer that the drawables after it belong to. A stream names a layer
// the first time it uses its number, "(Layer 3 Walls)", also in binary
// output; later switches back to it carry the number alone: 0xAC and the
// count form in binary, "(Layer 3 )" in ASCII.
class WT_Layer : public WT_Item, public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 28;

    WT_Layer() = default;
    WT_Layer(int32_t number, const WT_Stream_String& name) : _name(name), _number(number) {}
    // Number, flag, incarnation and name; never the list links.
    WT_Layer(const WT_Layer& other);
    WT_Layer& operator=(const WT_Layer& other);

    int32_t layer_num() const { return _number; }
    void set_layer_num(int32_t number) { _number = number; }
    const WT_Stream_String& layer_name() const { return _name; }
    void set_layer_name(const WT_Stream_String& name) { _name = name; }
    // Carried with the layer, never compared.
    bool flag() const { return _flag; }
    void set_flag(bool flag) { _flag = flag; }
    // The stream's incarnation number when the layer was read; -1 else.
    int32_t incarnation() const { return _incarnation; }

    int32_t object_id() const override { return Object_Id; }
    // A layer read by its number alone takes its name from the layers the
    // stream has met.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    // Number, incarnation and name.
    bool operator==(const WT_Attribute& other) const override;

    // Stores the layer in the current rendition and among the stream's layers.
    static WT_Result default_action(WT_Layer& layer, WT_Stream& stream);

private:
    WT_Stream_String _name;
    int32_t _number = 0;
    bool _flag = true;
    int32_t _incarnation = -1;
    int32_t _stage = 0;
};

// The layers a stream has met, one entry per number, found by number at
// once. The entry of a number met again is brought up to date.
class WT_Layer_List : public WT_Definition_List<29> {
public:
    WT_Layer* find_layer_from_index(int32_t number) const;
    // Throws Out_Of_Memory.
    void add_layer(const WT_Layer& layer);
    void remove_all() override;

private:
    std::unordered_map<int32_t, WT_Layer*> _by_number;
};

#endif
