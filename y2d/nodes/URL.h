#ifndef Y2D_URL_H
#define Y2D_URL_H

#include "y2d/stream/Object.h"
#include "y2d/values/StreamString.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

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
// those a stream has defined so far, which grow with the stream: a long
// list finds an index without walking its items.
class WT_URL_List : public WT_Object, public WT_Item_List {
public:
    static constexpr int32_t Object_Id = 64;

    WT_URL_List() = default;
    WT_URL_List(const WT_URL_List& other);
    // Copies of the other's items; whether they were written is not copied.
    WT_URL_List& operator=(const WT_URL_List& other);
    // The same number of items with equal addresses and names, pair by pair.
    bool operator==(const WT_URL_List& other) const;

    int32_t count() const { return _count; }
    void clear() { remove_all(); }
    void remove_all() override;
    // Appends a copy. Throws Out_Of_Memory.
    void add(const WT_URL_Item& item);
    // The first item with the index, or none.
    WT_URL_Item* find(int32_t index) const;
    void mark_emitted(int32_t index);
    // From now on each item newly marked has its index appended to the log
    // (none: not any more), so that a write taken back can unmark it.
    void set_emitted_log(std::vector<int32_t>* log) { _emitted_log = log; }
    // Clears the marks of the items of the indices.
    void unmark_emitted(const int32_t* indices, size_t count);

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // The items, one blank between them: from target version 0.37 on an item
    // the stream has defined already is its index alone, any other one its
    // definition "(index address name)"; before, the first address alone.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

private:
    static constexpr int32_t Indexed_From = 16;

    int32_t _count = 0;
    bool _indexed = false;
    // The first item of each index, once the list is long.
    std::unordered_map<int32_t, WT_URL_Item*> _by_index;
    std::vector<int32_t>* _emitted_log = nullptr;
};

// What the URL and the attribute URL share: a list of URL items in the
// ASCII opcode "(URL ...)" or "(AttributeURL ...)".
class WT_URL_Base : public WT_Attribute {
public:
    WT_URL_List& url() { return _items; }
    const WT_URL_List& url() const { return _items; }
    int32_t instance_number() const { return _instance_number; }

    // Every call takes the stream's next instance number.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    // The code page goes out first, so that it holds for the texts.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

protected:
    WT_URL_Base() = default;
    // The items and the instance; a read in progress is not carried over.
    WT_URL_Base(const WT_URL_Base& other);
    WT_URL_Base& operator=(const WT_URL_Base& other);

    // The opcode's name, "(" included.
    virtual const char* opcode_word() const = 0;

    int32_t _instance_number = -1;

private:
    WT_Result materialize_items(const WT_Opcode& opcode, WT_Stream& stream);
    WT_Result materialize_address(const WT_Opcode& opcode, WT_Stream& stream);

    int32_t _index_read = 0;
    WT_Stream_String _address_read;
    WT_Stream_String _name_read;
    WT_URL_List _items;
    // Streams before version 0.37 carry an address alone; its items are
    // numbered in the order read.
    int32_t _old_items_read = 0;
    int32_t _stage = 0;
};

// The URLs that the drawables after it link to.
class WT_URL : public WT_URL_Base {
public:
    static constexpr int32_t Object_Id = 63;

    WT_URL() = default;

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    // Equal instances with as many items, or equal items.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_URL& url, WT_Stream& stream);

protected:
    const char* opcode_word() const override { return "(URL"; }
};

#endif
