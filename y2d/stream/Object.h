#ifndef Y2D_OBJECT_H
#define Y2D_OBJECT_H

#include "y2d/stream/Result.h"

#include <cstdint>

class WT_Opcode;
class WT_Stream;

// The kind every object reports; 5 is not used.
enum class WT_Object_Type : int32_t {
    Unknown = 0,
    Attribute = 1,
    Drawable = 2,
    Drawing_Info = 3,
    Compression = 4,
    Stream_Structure = 6,
    Option = 7,
    Informational_Text = 8,
};

// Root of every stream object. An object is made by the factory from the
// opcode just read, reads its operand with materialize (resumably: result 1
// means call again), hands itself to the stream's action for its kind with
// process, and writes itself with serialize.
class WT_Object {
public:
    WT_Object() = default;
    WT_Object(const WT_Object&) = default;
    WT_Object& operator=(const WT_Object&) = default;
    virtual ~WT_Object() = default;

    virtual WT_Object_Type object_type() const = 0;
    virtual int32_t object_id() const = 0;
    virtual WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) = 0;
    virtual WT_Result process(WT_Stream& stream) = 0;
    virtual WT_Result serialize(WT_Stream& stream) const = 0;
    // Passes over the operand without keeping it; by default the operand is
    // read through materialize and the object's state is not relied on.
    virtual WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream);

    bool materialized() const { return _materialized != 0; }

protected:
    void set_materialized(bool done) { _materialized = done ? 0xFF : 0; }

private:
    uint8_t _materialized = 0;
};

// An attribute compares itself with the stream's current rendition in sync
// and writes itself only when the two differ.
class WT_Attribute : public WT_Object {
public:
    WT_Object_Type object_type() const override { return WT_Object_Type::Attribute; }
    virtual WT_Result sync(WT_Stream& stream) const = 0;
    virtual bool operator==(const WT_Attribute& other) const = 0;
    bool operator!=(const WT_Attribute& other) const { return !(*this == other); }
};

// Element of the toolkit's linked lists. A list empties itself through
// delete_item, which the kinds that lists own override to free the item.
class WT_Item {
public:
    WT_Item() = default;
    WT_Item(const WT_Item&) : WT_Item() {}
    WT_Item& operator=(const WT_Item&) { return *this; } // links are the list's, never copied
    virtual ~WT_Item();

    virtual void delete_item() {}

    WT_Item* next() const { return _next; }
    WT_Item* previous() const { return _previous; }

private:
    friend class WT_Item_List;
    WT_Item* _next = nullptr;
    WT_Item* _previous = nullptr;
};

// A doubly linked list of items with head and tail.
class WT_Item_List {
public:
    WT_Item_List() = default;
    WT_Item_List(const WT_Item_List&) = delete;
    WT_Item_List& operator=(const WT_Item_List&) = delete;
    virtual ~WT_Item_List();

    WT_Item* head() const { return _head; }
    WT_Item* tail() const { return _tail; }
    bool is_empty() const { return _head == nullptr; }

    void add_head(WT_Item& item);
    void add_tail(WT_Item& item);
    // Unlinks every item and calls its delete_item.
    virtual void remove_all();

private:
    WT_Item* _head = nullptr;
    WT_Item* _tail = nullptr;
};

#endif
