/*
 * Reads and writes the URL items of both URL opcodes, defining an item in full once and naming it
 * by index afterwards. On reading, each definition also enters the rendition's url_list, where
 * later bare indices are looked up. On writing, the emitted marks in the desired rendition's
 * url_list decide between definition and index; an item which that list does not hold is written
 * in full each time. Reading proceeds in stages kept in the object, so that a read can continue in
 * a later call.
 */
#include "y2d/nodes/URL.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <new>

namespace {

// A copy that the list owns and frees.
class Listed_URL_Item : public WT_URL_Item {
public:
    explicit Listed_URL_Item(const WT_URL_Item& item) : WT_URL_Item(item) {}
    void delete_item() override { delete this; }
};

const WT_URL_Item* item_of(const WT_Item* item)
{
    // The cast relies on the lists being filled through add, which appends nothing but copies of
    // WT_URL_Item.
    return static_cast<const WT_URL_Item*>(item);
}

// Reading stages. Old streams: Old_Start, Old_Address, Old_Closing. Later
// ones loop over the items: Next skips white space and Item_Start reads
// the byte that tells what comes; a definition is Index, Address, Name and
// Item_End; Reference is a bare index; Closing ends at ")"; a quoted text
// in place of the items is Lone_Address, then Closing.
enum Stage : int32_t {
    Next = 0,
    Old_Address = 1,
    Old_Closing = 2,
    Item_Start = 4,
    Index = 5,
    Address = 6,
    Name = 7,
    Item_End = 8,
    Reference = 9,
    Closing = 10,
    Lone_Address = 11,
};

} // namespace

// The item list base starts empty instead of being copied, since both lists would otherwise hold
// the same items; the assignment then adds copies of its own.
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
    // Indices take no part in the comparison, so an item read as a bare index, which is stored
    // under -1, equals the one it was copied from.
    if (_count != other._count)
        return false;
    const WT_Item* mine = head();
    const WT_Item* theirs = other.head();
    for (; mine && theirs; mine = mine->next(), theirs = theirs->next())
        if (!(item_of(mine)->address() == item_of(theirs)->address()) ||
            !(item_of(mine)->friendly_name() == item_of(theirs)->friendly_name()))
            return false;
    return !mine && !theirs;
}

void WT_URL_List::remove_all()
{
    // The map holds plain pointers to the items, so it is emptied before they are freed.
    _by_index.clear();
    _indexed = false;
    _count = 0;
    WT_Item_List::remove_all();
}

void WT_URL_List::add(const WT_URL_Item& item)
{
    WT_URL_Item* copy = nullptr;
    try {
        copy = new Listed_URL_Item(item);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    add_tail(*copy);
    ++_count;
    // Up to 15 items are simply walked. The 16th add enters all 16 into the map, and from the 17th
    // on only the new item is entered.
    if (_count < Indexed_From)
        return;
    try {
        if (_indexed) {
            // emplace keeps an entry that is already there, so the first item with an index wins,
            // just as it does when find walks the list.
            _by_index.emplace(copy->index(), copy);
            return;
        }
        for (WT_Item* held = head(); held; held = held->next())
            _by_index.emplace(item_of(held)->index(), static_cast<WT_URL_Item*>(held));
        _indexed = true;
    } catch (const std::bad_alloc&) {
        // Lookups walk the items instead.
        _by_index.clear();
        // The item itself stays in the list, so the add has still succeeded; the next one tries to
        // build the whole map again.
        _indexed = false;
    }
}

WT_URL_Item* WT_URL_List::find(int32_t index) const
{
    if (_indexed) {
        auto found = _by_index.find(index);
        return found == _by_index.end() ? nullptr : found->second;
    }
    for (WT_Item* item = head(); item; item = item->next())
        if (item_of(item)->index() == index)
            return static_cast<WT_URL_Item*>(item);
    return nullptr;
}

void WT_URL_List::mark_emitted(int32_t index)
{
    WT_URL_Item* item = find(index);
    // Items marked before are not logged again. Otherwise, taking back one write would also unmark
    // what an earlier write had defined.
    if (!item || item->emitted())
        return;
    // Logged before it is marked: if push_back throws, no mark is left that the log does not know
    // of.
    if (_emitted_log)
        _emitted_log->push_back(index);
    item->set_emitted(true);
}

void WT_URL_List::unmark_emitted(const int32_t* indices, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (WT_URL_Item* item = find(indices[i]))
            item->set_emitted(false);
}

WT_Result WT_URL_List::materialize(const WT_Opcode&, WT_Stream&)
{
    // The list is no opcode by itself; WT_URL_Base reads and skips the text around its items.
    return WT_Result::Internal_Error;
}

WT_Result WT_URL_List::process(WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_URL_List::serialize(WT_Stream& stream) const
{
    if (stream.options().target_version < 37)
        return head() ? item_of(head())->address().serialize(stream) : WT_Result::Success;
    WT_URL_List& defined = stream.desired_rendition().url_list();
    for (const WT_Item* held = head(); held; held = held->next()) {
        const WT_URL_Item& item = *item_of(held);
        if (held != head())
            WT_RETURN_IF_FAILED(stream.write_text(" "));
        const WT_URL_Item* known = defined.find(item.index());
        // With item 1 already marked and item 2 new, the text is "1 (2 address name)"; the next
        // time it is "1 2", provided the stream's list holds both.
        if (known && known->emitted()) {
            WT_RETURN_IF_FAILED(stream.write_ascii_integer(item.index()));
            continue;
        }
        WT_RETURN_IF_FAILED(stream.write_text("("));
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(item.index()));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(item.address().serialize(stream));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(item.friendly_name().serialize(stream));
        WT_RETURN_IF_FAILED(stream.write_text(")"));
        // Marked only after the closing parenthesis is out, so a definition that failed halfway is
        // written in full again.
        defined.mark_emitted(item.index());
    }
    return WT_Result::Success;
}

WT_Result WT_URL_List::skip_operand(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_URL_Base::WT_URL_Base(const WT_URL_Base& other)
    : WT_Attribute(other), _instance_number(other._instance_number), _items(other._items)
{
}

WT_URL_Base& WT_URL_Base::operator=(const WT_URL_Base& other)
{
    if (this != &other) {
        _items = other._items;
        _instance_number = other._instance_number;
    }
    return *this;
}

WT_Result WT_URL_Base::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    _instance_number = stream.next_instance_number();
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    try {
        // Revisions up to 36 hold a single address and no indices, so the two layouts need
        // separate readers.
        if (stream.decimal_revision() <= 36)
            WT_RETURN_IF_FAILED(materialize_address(opcode, stream));
        else
            WT_RETURN_IF_FAILED(materialize_items(opcode, stream));
    } catch (WT_Result thrown) {
        // Adding an item can throw Out_Of_Memory. The stage is reset, so the next call begins a
        // new opcode and does not resume this one.
        _stage = Next;
        return thrown;
    }
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_URL_Base::materialize_address(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (_stage) {
    case Next:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.skip_whitespace(), _stage));
        _stage = Old_Address;
        // fall through
    case Old_Address:
        WT_RETURN_IF_FAILED(wt_reader_step(_address_read.materialize(stream), _stage));
        _stage = Old_Closing;
        // fall through
    case Old_Closing:
        WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
        _stage = Next;
        // The old items are replaced only when the opcode has been read to its end; a read that
        // stops earlier leaves them in place.
        _items.clear();
        // The index comes from a counter in this object: the first address it reads gets 0, the
        // next 1. The name is empty, as the old form has none.
        _items.add(WT_URL_Item(_old_items_read++, _address_read, WT_Stream_String()));
        return WT_Result::Success;
    default:
        _stage = Next;
        return WT_Result::Success;
    }
}

WT_Result WT_URL_Base::materialize_items(const WT_Opcode& opcode, WT_Stream& stream)
{
    // Each pass handles one item. For "(URL 3 (4 address name))" the stages are Next, Item_Start
    // and Reference for the 3, then Next, Item_Start, Index, Address, Name and Item_End for the 4,
    // and at last Next, Item_Start and Closing.
    for (;;) {
        switch (_stage) {
        case Next:
            WT_RETURN_IF_FAILED(wt_reader_step(stream.skip_whitespace(), _stage));
            _stage = Item_Start;
            // fall through
        case Item_Start: {
            uint8_t byte;
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_byte(byte), _stage));
            if (byte == '(') {
                // The parenthesis was taken as a plain byte, so the nesting depth is raised by
                // hand to balance the one that Item_End reads.
                stream.increment_paren_depth();
                _stage = Index;
                break;
            }
            // Anything but "(" is the first byte of what the next stage reads, be it a digit, a
            // quote or the final parenthesis, so it goes back.
            WT_RETURN_IF_FAILED(wt_reader_step(stream.put_back_byte(byte), _stage));
            _stage = byte == ')' ? Closing : byte == '\'' ? Lone_Address : Reference;
            break;
        }
        case Index:
            // Index, address and name are collected in members, not locals, because a later call
            // may resume at Address, Name or Item_End and still needs the earlier parts.
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_integer(_index_read), _stage));
            _stage = Address;
            // fall through
        case Address:
            WT_RETURN_IF_FAILED(wt_reader_step(_address_read.materialize(stream), _stage));
            _stage = Name;
            // fall through
        case Name:
            WT_RETURN_IF_FAILED(wt_reader_step(_name_read.materialize(stream), _stage));
            _stage = Item_End;
            // fall through
        case Item_End: {
            WT_RETURN_IF_FAILED(wt_reader_step(wt_read_paren(stream, ')'), _stage));
            WT_URL_Item item(_index_read, _address_read, _name_read);
            _stage = Next;
            _items.add(item);
            // Makes the definition available to later opcodes that give the index alone. If an
            // index is defined twice, the first definition keeps answering, since find returns the
            // first match.
            stream.rendition().url_list().add(item);
            break;
        }
        case Reference: {
            int32_t index;
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_integer(index), _stage));
            _stage = Next;
            // An index that nothing defined is passed over.
            if (const WT_URL_Item* known = stream.rendition().url_list().find(index))
                _items.add(WT_URL_Item(-1, known->address(), known->friendly_name()));
            break;
        }
        case Lone_Address:
            WT_RETURN_IF_FAILED(wt_reader_step(_address_read.materialize(stream), _stage));
            _stage = Closing;
            // fall through
        case Closing:
            WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
            _stage = Next;
            return WT_Result::Success;
        default:
            _stage = Next;
            return WT_Result::Success;
        }
    }
}

WT_Result WT_URL_Base::serialize(WT_Stream& stream) const
{
    const bool binary_data = stream.options().allow_binary_data;
    // All texts are tested before anything is written, so a list refused for its last item leaves
    // neither a partial opcode nor marked items.
    for (const WT_Item* item = _items.head(); item; item = item->next()) {
        const WT_URL_Item& url = *static_cast<const WT_URL_Item*>(item);
        if (!url.address().fits_one_operand(binary_data) || !url.friendly_name().fits_one_operand(binary_data))
            return WT_Result::Not_Valid_Here;
    }
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, WT_Attribute_State::Code_Page_Bit));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text(opcode_word()));
    // Without items the opcode is just its word and ")", for example "(URL)"; the reader then goes
    // from Item_Start directly to Closing and adds nothing.
    if (_items.count() > 0) {
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        try {
            WT_RETURN_IF_FAILED(_items.serialize(stream));
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    return stream.write_text(")");
}

WT_Result WT_URL_Base::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_URL::process(WT_Stream& stream)
{
    return stream.url_action(*this, stream);
}

WT_Result WT_URL::sync(WT_Stream& stream) const
{
    try {
        return wt_sync_attribute(*this, stream.rendition().url(), stream);
    } catch (WT_Result thrown) {
        return thrown;
    }
}

bool WT_URL::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_URL& other_url = static_cast<const WT_URL&>(other);
    // Within one instance, equal counts settle it without comparing texts; the count reveals items
    // added since the copy was made. Different instances, or different counts, fall back to
    // comparing the items.
    return (other_url._instance_number == _instance_number && other_url.url().count() == url().count()) ||
           other_url.url() == url();
}

WT_Result WT_URL::default_action(WT_URL& url, WT_Stream& stream)
{
    // Copying the list allocates and may throw Out_Of_Memory; callers get that as a returned
    // result.
    try {
        stream.rendition().url() = url;
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}
