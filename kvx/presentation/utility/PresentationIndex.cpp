/*
 * Finds views and nodes by id and lists nodes in the order they were entered. An entry stands for
 * one object in one index and sits in two kinds of chain: the object's own chain, which starts in
 * its links, and a newest-first chain per id, whose head is in the id table. Entering goes through
 * _entryOf and then _enterId; leaving goes through _forget, whether the object is being deleted or
 * its presentation is forgotten. Chains, tables and node list hold plain pointers to entries, so
 * entries must keep their addresses until clear.
 */
#include "kvx/presentation/utility/PresentationIndex.h"

#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/ContentPresentationView.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <algorithm>
#include <new>
#include <utility>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

const char kForget[] = "KVXToolkit::KVXPresentationIndex::forgetPresentation";
const char kEnter[] = "KVXToolkit::KVXPresentationIndex::enter";

// Takes over the iterator, so it is released even when visit throws. A null iterator is reported
// as lack of memory, under the name of forgetPresentation, its only user.
template <typename Element, typename Visit>
void each(KVXCore::KVXIterator<Element*>* iterator, Visit visit)
{
    KVXCore::KVXPointer<KVXCore::KVXIterator<Element*>> owned(iterator);
    if (!owned)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate iterator", kForget);
    for (; owned->valid(); owned->next())
        visit(owned->get());
}

[[noreturn]] void noMemory()
{
    KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate index entry", kEnter);
}

} // namespace

KVXPresentationIndexLinks::~KVXPresentationIndexLinks()
{
    // The object is going: each index forgets it without touching it.
    for (KVXPresentationIndex::_Entry* entry = _first; entry;) {
        // Read before _forget, which sets entry->next to null and may hand the entry to the
        // recycled list.
        KVXPresentationIndex::_Entry* next = entry->next;
        entry->index->_forget(*entry, false);
        entry = next;
    }
}

KVXPresentationIndex::~KVXPresentationIndex()
{
    clear();
}

void KVXPresentationIndex::clear()
{
    // What is still held lets go of the index; nothing else needs undoing.
    for (size_t b = 0; b < _blocks.size(); ++b) {
        // Earlier blocks are full, because a new one is opened only when the last has no entry
        // left. In the last block, entries past _usedInLast were never handed out.
        const size_t used = b + 1 == _blocks.size() ? _usedInLast : _blocks[b].size;
        for (size_t i = 0; i < used; ++i) {
            _Entry& entry = _blocks[b].entries[i];
            // Entries whose object has already left have no links, whether recycled or still
            // listed.
            if (!entry.links)
                continue;
            // Walking the address of the pointer rather than the entry lets the first entry of the
            // chain be cut out like a later one.
            _Entry** link = &entry.links->_first;
            while (*link && *link != &entry)
                link = &(*link)->next;
            if (*link)
                *link = entry.next;
        }
    }
    // Frees the entries that the lists and tables below still point to, so these must all be
    // emptied in the same call.
    _blocks.clear();
    _usedInLast = 0;
    _recycled.clear();
    _nodeList.clear();
    _nodeIds.clear();
    _viewIds.clear();
    _listed = 0;
}

KVXPresentationIndex::_Entry& KVXPresentationIndex::_entryOf(KVXPresentationIndexLinks& links)
{
    // An object has at most one entry per index, however often it is entered. The chain is as long
    // as the number of indexes holding the object, so a plain search will do.
    for (_Entry* entry = links._first; entry; entry = entry->next)
        if (entry->index == this)
            return *entry;
    _Entry* entry;
    if (!_recycled.empty()) {
        // A recycled entry still has its index set, as entries never pass to another index.
        entry = _recycled.back();
        _recycled.pop_back();
    } else {
        entry = &_newEntry();
        entry->index = this;
    }
    entry->links = &links;
    entry->next = links._first;
    links._first = entry;
    return *entry;
}

KVXPresentationIndex::_Entry& KVXPresentationIndex::_newEntry()
{
    if (_blocks.empty() || _usedInLast == _blocks.back().size) {
        // Block sizes run 8, 16, 32 and so on up to 1024: the ninth entry opens a block of 16.
        // When _blocks itself grows, only the owning pointers move and the entries stay where they
        // are.
        const size_t size = _blocks.empty() ? kFirstBlock : std::min(_blocks.back().size * 2, kLargestBlock);
        try {
            std::unique_ptr<_Entry[]> entries(new _Entry[size]);
            _blocks.push_back({std::move(entries), size});
        } catch (const std::bad_alloc&) {
            noMemory();
        }
        _usedInLast = 0;
    }
    return _blocks.back().entries[_usedInLast++];
}

void KVXPresentationIndex::_enterId(_Entry& entry, _IdTable& table, const KVXString& id)
{
    // Objects without an id are not found by id.
    if (id.isEmpty())
        return;
    entry.table = &table;
    _Id* held = nullptr;
    // The entry pointer is tested first because _leaveId leaves the old text in id; without an
    // entry that text means nothing.
    if (entry.id.entry && entry.id.id == id)
        held = &entry.id;
    for (size_t i = 0; !held && i < entry.otherIds.size(); ++i)
        if (entry.otherIds[i]->id == id)
            held = entry.otherIds[i].get();
    // Creates the slot if the id is new. A null slot therefore marks an id nobody holds, and the
    // failure path below has to remove it again or a lookup would follow the null.
    _Id*& newest = table[id];
    if (held && held == newest)
        return;
    if (!held) {
        try {
            if (entry.id.entry) {
                entry.otherIds.emplace_back(new _Id());
                held = entry.otherIds.back().get();
            } else {
                held = &entry.id;
            }
            // Copying the text may throw, so the record is tied to its entry and chain only
            // afterwards.
            held->id = id;
        } catch (...) {
            if (!newest)
                table.erase(id);
            if (held && held != &entry.id)
                entry.otherIds.pop_back();
            throw;
        }
        held->entry = &entry;
    } else {
        // Entered again, it answers as its latest entry.
        held->newer->older = held->older;
        if (held->older)
            held->older->newer = held->newer;
    }
    held->newer = nullptr;
    // The record becomes the head of its chain. With A and then B entered under one id, the slot
    // points to B and B.older is A; entering A again lifts it out and puts it before B.
    held->older = newest;
    if (newest)
        newest->newer = held;
    newest = held;
}

void KVXPresentationIndex::_leaveId(_Id& held)
{
    if (!held.entry)
        return;
    if (held.newer) {
        held.newer->older = held.older;
    } else {
        // Without a newer record this one is the head, so the table slot must change too: it
        // passes to the next older record, or goes when there is none. If B leaves the chain B, A,
        // the id answers A again.
        _IdTable& table = *held.entry->table;
        if (held.older)
            *table.find(held.id) = held.older;
        else
            table.erase(held.id);
    }
    if (held.older)
        held.older->newer = held.newer;
    held.entry = nullptr;
    held.newer = held.older = nullptr;
}

void KVXPresentationIndex::enterNode(KVXContentPresentationNode* node)
{
    if (!node)
        return;
    // Its place in the list first, so a failure leaves the list as it was.
    try {
        // The null only holds the place. Code that walks the list follows its pointers, so the
        // null has to be replaced or popped before this method ends.
        _nodeList.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        noMemory();
    }
    try {
        _Entry& entry = _entryOf(node->_indexLinks());
        entry.node = node;
        _enterId(entry, _nodeIds, node->id());
        _nodeList.back() = &entry;
        // Counts places, not objects: a node entered twice has listed 2 and adds 2 to _listed.
        ++entry.listed;
        ++_listed;
    } catch (...) {
        _nodeList.pop_back();
        throw;
    }
}

void KVXPresentationIndex::enterView(KVXContentPresentationView* view)
{
    if (!view)
        return;
    // Views take no place in the node list, so listed stays 0 and the entry can be reused as soon
    // as the view leaves.
    _Entry& entry = _entryOf(view->_indexLinks());
    entry.view = view;
    _enterId(entry, _viewIds, view->id());
}

KVXContentPresentationNode* KVXPresentationIndex::node(const KVXString& id)
{
    _Id* const* newest = _nodeIds.find(id);
    return newest ? (*newest)->entry->node : nullptr;
}

KVXContentPresentationView* KVXPresentationIndex::view(const KVXString& id)
{
    _Id* const* newest = _viewIds.find(id);
    return newest ? (*newest)->entry->view : nullptr;
}

KVXCore::KVXVectorIterator<KVXContentPresentationNode*>* KVXPresentationIndex::nodes() const
{
    try {
        std::vector<KVXContentPresentationNode*> listed;
        listed.reserve(_listed);
        for (const _Entry* entry : _nodeList)
            if (entry->node)
                listed.push_back(entry->node);
        return new (std::nothrow) KVXCore::KVXVectorIterator<KVXContentPresentationNode*>(listed);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void KVXPresentationIndex::_forget(_Entry& entry, bool unlink)
{
    // Ids go first, because _leaveId still needs the entry's table to repair the slot.
    _leaveId(entry.id);
    for (auto& other : entry.otherIds)
        _leaveId(*other);
    entry.otherIds.clear();
    if (unlink) {
        _Entry** link = &entry.links->_first;
        while (*link != &entry)
            link = &(*link)->next;
        *link = entry.next;
    }
    entry.links = nullptr;
    entry.next = nullptr;
    entry.view = nullptr;
    // Nulling the node turns all of its places in the list into gaps at once. Compaction waits
    // until the list exceeds 64 places and fewer than half are live: of 100 places, 50 live ones
    // leave it alone and 49 trigger it.
    if (entry.node) {
        entry.node = nullptr;
        _listed -= entry.listed;
    }
    // A place in the list keeps the entry until the list is compacted.
    if (entry.listed == 0)
        _recycle(entry);
    else if (_nodeList.size() > 64 && _listed * 2 < _nodeList.size())
        _compact();
}

// Call this only when no place in the node list points to the entry; otherwise an old place would
// show the next object that receives it.
void KVXPresentationIndex::_recycle(_Entry& entry) noexcept
{
    entry.table = nullptr;
    entry.id.id.clear();
    entry.listed = 0;
    try {
        _recycled.push_back(&entry);
    } catch (...) {
        // Not used again, and freed with the index.
    }
}

void KVXPresentationIndex::_compact()
{
    size_t kept = 0;
    for (_Entry* entry : _nodeList) {
        if (entry->node) {
            // Writing into the list while reading it works because kept never passes the place
            // being read. An entry listed twice is recycled at its second gap, when its count
            // reaches 0.
            _nodeList[kept++] = entry;
        } else if (--entry->listed == 0) {
            _recycle(*entry);
        }
    }
    _nodeList.resize(kept);
}

void KVXPresentationIndex::forgetPresentation(KVXContentPresentation* presentation)
{
    if (!presentation)
        return;
    auto forget = [this](KVXPresentationIndexLinks& links) {
        for (_Entry* entry = links._first; entry; entry = entry->next) {
            if (entry->index == this) {
                // The search must stop here, as _forget has cut the entry out and cleared its next
                // pointer.
                _forget(*entry, true);
                return;
            }
        }
    };
    std::vector<KVXContentPresentationNode*> nodes;
    each(presentation->getViews(), [&](KVXContentPresentationView* view) {
        each(view->getNodes(), [&](KVXContentPresentationNode* node) { nodes.push_back(node); });
        forget(view->_indexLinks());
    });
    // Down the trees from one list, never by recursion.
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Children are collected before their parent is forgotten. The list grows during the loop,
        // so it is walked by index and its size is read again on each pass.
        each(nodes[i]->getNodes(), [&](KVXContentPresentationNode* node) { nodes.push_back(node); });
        forget(nodes[i]->_indexLinks());
    }
}

} // namespace KVXToolkit
