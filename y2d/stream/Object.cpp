/*
 * Skips an operand by default through a full read of it, and links, unlinks and hands over for
 * disposal the items of a doubly linked list.
 */
#include "y2d/stream/Object.h"

WT_Result WT_Object::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return materialize(opcode, stream);
}

WT_Item::~WT_Item() = default;

WT_Item_List::~WT_Item_List()
{
    remove_all();
}

void WT_Item_List::add_head(WT_Item& item)
{
    item._previous = nullptr;
    item._next = _head;
    if (_head)
        _head->_previous = &item;
    else
        _tail = &item;
    _head = &item;
}

void WT_Item_List::add_tail(WT_Item& item)
{
    item._next = nullptr;
    item._previous = _tail;
    if (_tail)
        _tail->_next = &item;
    else
        _head = &item;
    _tail = &item;
}

void WT_Item_List::remove_all()
{
    WT_Item* item = _head;
    _head = _tail = nullptr;
    while (item) {
        // The link is read before it is cleared and before delete_item runs, since an override may
        // free the item.
        WT_Item* next = item->_next;
        item->_next = item->_previous = nullptr;
        item->delete_item();
        item = next;
    }
}
