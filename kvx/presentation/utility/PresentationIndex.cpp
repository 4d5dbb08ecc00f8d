#include "kvx/presentation/utility/PresentationIndex.h"

#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/ContentPresentationView.h"

#include "kvxcore/Exception.h"
#include "kvxcore/Pointer.h"

#include <algorithm>
#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

const char kForget[] = "KVXToolkit::KVXPresentationIndex::forgetPresentation";

template <typename Element, typename Visit>
void each(KVXCore::KVXIterator<Element*>* iterator, Visit visit)
{
    KVXCore::KVXPointer<KVXCore::KVXIterator<Element*>> owned(iterator);
    if (!owned)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate iterator", kForget);
    for (; owned->valid(); owned->next())
        visit(owned->get());
}

} // namespace

KVXPresentationIndex::~KVXPresentationIndex()
{
    clear();
}

void KVXPresentationIndex::clear()
{
    for (auto& entry : _entries)
        entry.first->unobserve(this);
    _entries.clear();
    _nodesById.clear();
    _viewsById.clear();
    _nodeList.clear();
    _listed = 0;
}

template <typename Element>
void KVXPresentationIndex::_ById<Element>::enter(const KVXString& id, uint64_t number, Element* element)
{
    std::map<uint64_t, Element*>* held = _entered.find(id);
    if (!held) {
        _entered.insert(id, std::map<uint64_t, Element*>(), false);
        held = _entered.find(id);
    }
    try {
        held->emplace(number, element);
    } catch (...) {
        if (held->empty())
            _entered.erase(id);
        throw;
    }
}

template <typename Element>
void KVXPresentationIndex::_ById<Element>::leave(const KVXString& id, uint64_t number)
{
    std::map<uint64_t, Element*>* held = _entered.find(id);
    if (!held)
        return;
    held->erase(number);
    if (held->empty())
        _entered.erase(id);
}

template <typename Element>
Element* KVXPresentationIndex::_ById<Element>::find(const KVXString& id) const
{
    const std::map<uint64_t, Element*>* held = _entered.find(id);
    return held && !held->empty() ? held->rbegin()->second : nullptr;
}

KVXPresentationIndex::Entry& KVXPresentationIndex::_watch(KVXCore::KVXOwnable* object)
{
    auto found = _entries.find(object);
    if (found != _entries.end())
        return found->second;
    Entry& entry = _entries[object];
    object->observe(this);
    return entry;
}

template <typename Element>
void KVXPresentationIndex::_enterId(Entry& entry, _ById<Element>& table, Element* element)
{
    const KVXString& id = element->id();
    // Objects without an id are not found by id.
    if (id.isEmpty())
        return;
    auto earlier = std::find_if(entry.ids.begin(), entry.ids.end(),
                                [&](const std::pair<KVXString, uint64_t>& held) { return held.first == id; });
    if (earlier == entry.ids.end()) {
        entry.ids.emplace_back(id, 0);
        earlier = entry.ids.end() - 1;
    }
    const uint64_t number = ++_lastEntry;
    try {
        table.enter(id, number, element);
    } catch (...) {
        if (earlier->second == 0)
            entry.ids.erase(earlier);
        throw;
    }
    // Entered again, it answers as its latest entry.
    if (earlier->second != 0)
        table.leave(id, earlier->second);
    earlier->second = number;
}

void KVXPresentationIndex::enterNode(KVXContentPresentationNode* node)
{
    if (!node)
        return;
    Entry& entry = _watch(node);
    entry.node = node;
    _enterId(entry, _nodesById, node);
    entry.places.push_back(_nodeList.size());
    _nodeList.push_back(node);
    ++_listed;
}

void KVXPresentationIndex::enterView(KVXContentPresentationView* view)
{
    if (!view)
        return;
    Entry& entry = _watch(view);
    entry.view = view;
    _enterId(entry, _viewsById, view);
}

KVXContentPresentationNode* KVXPresentationIndex::node(const KVXString& id)
{
    return _nodesById.find(id);
}

KVXContentPresentationView* KVXPresentationIndex::view(const KVXString& id)
{
    return _viewsById.find(id);
}

KVXCore::KVXVectorIterator<KVXContentPresentationNode*>* KVXPresentationIndex::nodes() const
{
    try {
        std::vector<KVXContentPresentationNode*> listed;
        listed.reserve(_listed);
        for (KVXContentPresentationNode* node : _nodeList)
            if (node)
                listed.push_back(node);
        return new (std::nothrow) KVXCore::KVXVectorIterator<KVXContentPresentationNode*>(listed);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void KVXPresentationIndex::ownableDeleted(KVXCore::KVXOwnable* gone)
{
    // The object is going: nothing of it may be touched but its address.
    _forget(gone, false);
}

void KVXPresentationIndex::_forget(KVXCore::KVXOwnable* object, bool observed)
{
    auto found = _entries.find(object);
    if (found == _entries.end())
        return;
    const Entry& entry = found->second;
    for (const auto& id : entry.ids) {
        if (entry.node)
            _nodesById.leave(id.first, id.second);
        if (entry.view)
            _viewsById.leave(id.first, id.second);
    }
    for (size_t place : entry.places) {
        if (place < _nodeList.size() && _nodeList[place] == entry.node) {
            _nodeList[place] = nullptr;
            --_listed;
        }
    }
    if (observed)
        object->unobserve(this);
    _entries.erase(found);
    if (_nodeList.size() > 64 && _listed * 2 < _nodeList.size())
        _compact();
}

void KVXPresentationIndex::_compact()
{
    size_t kept = 0;
    for (size_t i = 0; i < _nodeList.size(); ++i) {
        KVXContentPresentationNode* node = _nodeList[i];
        if (!node)
            continue;
        if (kept != i) {
            auto entry = _entries.find(node);
            if (entry != _entries.end())
                std::replace(entry->second.places.begin(), entry->second.places.end(), i, kept);
            _nodeList[kept] = node;
        }
        ++kept;
    }
    _nodeList.resize(kept);
}

void KVXPresentationIndex::forgetPresentation(KVXContentPresentation* presentation)
{
    if (!presentation)
        return;
    std::vector<KVXContentPresentationNode*> nodes;
    each(presentation->getViews(), [&](KVXContentPresentationView* view) {
        each(view->getNodes(), [&](KVXContentPresentationNode* node) { nodes.push_back(node); });
        _forget(view, true);
    });
    // Down the trees from one list, never by recursion.
    for (size_t i = 0; i < nodes.size(); ++i) {
        each(nodes[i]->getNodes(), [&](KVXContentPresentationNode* node) { nodes.push_back(node); });
        _forget(nodes[i], true);
    }
}

} // namespace KVXToolkit
