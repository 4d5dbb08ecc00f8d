/*
 * Keeps named views as heap copies in a linked list. Both assignment and direct additions go
 * through add, so the caller's own view is never linked in. Lookup and writing walk from the head,
 * in the order added. Since the list has no opcode of its own, materialize, process and
 * skip_operand just return Internal_Error.
 */
#include "y2d/info/NamedViewList.h"

#include "y2d/stream/OperandProtocol.h"

#include <new>

namespace {

// A copy that the list owns and frees.
class Listed_Named_View : public WT_Named_View {
public:
    explicit Listed_Named_View(const WT_Named_View& view) : WT_Named_View(view) {}
    void delete_item() override { delete this; }
};

// Relies on the item being a named view; add puts nothing else in the list.
WT_Named_View* view_of(WT_Item* item)
{
    return static_cast<WT_Named_View*>(item);
}

} // namespace

WT_Named_View_List::WT_Named_View_List(const WT_Named_View_List& other) : WT_Object(other), WT_Item_List()
{
    *this = other;
}

WT_Named_View_List& WT_Named_View_List::operator=(const WT_Named_View_List& other)
{
    // Without this test, remove_all would empty the source before it could be copied.
    if (this == &other)
        return *this;
    remove_all();
    for (WT_Item* item = other.head(); item; item = item->next())
        add(*view_of(item));
    return *this;
}

void WT_Named_View_List::add(const WT_Named_View& view)
{
    WT_Named_View* copy = nullptr;
    try {
        copy = new Listed_Named_View(view);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    add_tail(*copy);
}

WT_Named_View* WT_Named_View_List::find(const WT_Stream_String& name) const
{
    for (WT_Item* item = head(); item; item = item->next())
        if (view_of(item)->name() == name)
            return view_of(item);
    return nullptr;
}

WT_Result WT_Named_View_List::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Named_View_List::process(WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Named_View_List::serialize(WT_Stream& stream) const
{
    // Returning before the preamble means an empty list causes no output at all.
    if (is_empty())
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    for (WT_Item* item = head(); item; item = item->next())
        WT_RETURN_IF_FAILED(view_of(item)->serialize(stream));
    return WT_Result::Success;
}

WT_Result WT_Named_View_List::skip_operand(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}
