/*
 * Keeps linked lists of URLs and the attribute that carries such a list. The list owns a heap copy
 * of each item passed to add, so callers keep their own items, and copying a list copies its items
 * one by one. The attribute goes to the stream's action through process, is stored in the
 * rendition by default_action, and is compared with that stored value by sync.
 */
#include "y2d/URL.h"

#include "y2d/AttributeProtocol.h"

#include <new>

namespace {

// A copy that the list owns and frees.
class Listed_URL_Item : public WT_URL_Item {
public:
    // Deleting itself requires that the item came from new, as it does in add.
    explicit Listed_URL_Item(const WT_URL_Item& item) : WT_URL_Item(item) {}
    void delete_item() override { delete this; }
};

// The downcast holds for lists filled through add, whose nodes are all URL items.
const WT_URL_Item* item_of(const WT_Item* item)
{
    return static_cast<const WT_URL_Item*>(item);
}

} // namespace

// The item list base starts empty rather than copied, so the two lists do not share nodes; the
// assignment then fills it with copies.
WT_URL_List::WT_URL_List(const WT_URL_List& other) : WT_Object(other), WT_Item_List()
{
    *this = other;
}

WT_URL_List& WT_URL_List::operator=(const WT_URL_List& other)
{
    // Without this test, clear would free the very items about to be copied.
    if (this == &other)
        return *this;
    clear();
    for (const WT_Item* item = other.head(); item; item = item->next())
        add(*item_of(item));
    return *this;
}

bool WT_URL_List::operator==(const WT_URL_List& other) const
{
    const WT_Item* mine = head();
    const WT_Item* theirs = other.head();
    for (; mine && theirs; mine = mine->next(), theirs = theirs->next())
        if (!(item_of(mine)->address() == item_of(theirs)->address()) ||
            !(item_of(mine)->friendly_name() == item_of(theirs)->friendly_name()))
            return false;
    // The loop stops at the end of the shorter list, so 2 items against 3 leave one pointer set
    // and compare unequal.
    return !mine && !theirs;
}

int32_t WT_URL_List::count() const
{
    int32_t count = 0;
    for (const WT_Item* item = head(); item; item = item->next())
        ++count;
    return count;
}

void WT_URL_List::add(const WT_URL_Item& item)
{
    // The copy is finished before it is linked, so running out of memory leaves the list as it
    // was. The failure is rethrown as a WT_Result, which wt_sync_attribute catches and returns.
    WT_URL_Item* copy = nullptr;
    try {
        copy = new Listed_URL_Item(item);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    add_tail(*copy);
}

// Returns the first item with this index, or null. The item still belongs to the list, so the
// pointer must not be used after clear.
WT_URL_Item* WT_URL_List::find(int32_t index) const
{
    for (WT_Item* item = head(); item; item = item->next())
        if (item_of(item)->index() == index)
            return static_cast<WT_URL_Item*>(item);
    return nullptr;
}

void WT_URL_List::mark_emitted(int32_t index)
{
    // An index that is not in the list is ignored.
    if (WT_URL_Item* item = find(index))
        item->set_emitted(true);
}

WT_Result WT_URL_List::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_URL_List::process(WT_Stream&)
{
    return WT_Result::Internal_Error;
}

// The items are written with the URL opcodes that hold them.
WT_Result WT_URL_List::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_URL_List::skip_operand(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_URL::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_URL::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_URL::process(WT_Stream& stream)
{
    return stream.url_action(*this, stream);
}

WT_Result WT_URL::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().url(), stream);
}

bool WT_URL::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_URL& url = static_cast<const WT_URL&>(other);
    // The items are compared pair by pair when the instance numbers or the counts differ.
    return (url._instance_number == _instance_number && url._items.count() == _items.count()) ||
           url._items == _items;
}

WT_Result WT_URL::default_action(WT_URL& url, WT_Stream& stream)
{
    stream.rendition().url() = url;
    return WT_Result::Success;
}
