#ifndef Y2D_URL_H
#define Y2D_URL_H

#include "y2d/Object.h"
#include "y2d/StreamString.h"

// One URL: its index within the stream, its address and its name.
class WT_URL_Item : public WT_Item {
public:
    WT_URL_Item() = default;
    WT_URL_Item(int32_t index, const WT_Stream_String& address, const WT_Stream_String& name)
        : _address(address), _name(name), _index(index)
    {
    }
    // Index, address and name; a copy has not been written yet.
    WT_URL_Item(const WT_URL_Item& other)
        : WT_Item(other), _address(other._address), _name(other._name), _index(other._index)
    {
    }
    WT_URL_Item& operator=(const WT_URL_Item& other)
    {
        _address = other._address;
        _name = other._name;
        _index = other._index;
        return *this;
    }

    int32_t index() const { return _index; }
    const WT_Stream_String& address() const { return _address; }
    const WT_Stream_String& friendly_name() const { return _name; }
    bool emitted() const { return _emitted; }
    void set_emitted(bool emitted) { _emitted = emitted; }

private:
    WT_Stream_String _address;
    WT_Stream_String _name;
    bool _emitted = false;
    int32_t _index = -1;
};

// URL items, in order; the list owns copies. The URLs of one opcode, or
// those a stream has defined so far.
class WT_URL_List : public WT_Object, public WT_Item_List {
public:
    static constexpr int32_t Object_Id = 64;

    WT_URL_List() = default;
    WT_URL_List(const WT_URL_List& other);
    // Copies of the other's items; whether they were written is not copied.
    WT_URL_List& operator=(const WT_URL_List& other);
    // The same number of items with equal addresses and names, pair by pair.
    bool operator==(const WT_URL_List& other) const;

    int32_t count() const;
    void clear() { remove_all(); }
    // Appends a copy. Throws Out_Of_Memory.
    void add(const WT_URL_Item& item);
    WT_URL_Item* find(int32_t index) const;
    void mark_emitted(int32_t index);

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
};

// The URLs that the drawables after it link to.
class WT_URL : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 63;

    WT_URL() = default;

    WT_URL_List& url() { return _items; }
    const WT_URL_List& url() const { return _items; }
    int32_t instance_number() const { return _instance_number; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;
    // Equal instances with as many items, or equal items.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_URL& url, WT_Stream& stream);

private:
    int32_t _instance_number = -1;
    WT_URL_List _items;
};

#endif
