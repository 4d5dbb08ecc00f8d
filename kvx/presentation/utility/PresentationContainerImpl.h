/*
 * Implements an owning, ordered list of elements with unique-id replacement on adding. A short
 * list is searched directly; once it grows long, an index by element and by id is built beside it
 * and kept in step by adding, releasing and id changes. The element's container link is the shared
 * state that decides who owns it: removal and release do nothing unless it names this container,
 * and it is cleared before an element is deleted so that the element's destructor does not call
 * back. Deletion of whole trees runs through one queue per thread and element type.
 */
#ifndef KVX_PRESENTATION_UTILITY_PRESENTATIONCONTAINERIMPL_H
#define KVX_PRESENTATION_UTILITY_PRESENTATIONCONTAINERIMPL_H

// The members of the container template, included only where the four
// containers are instantiated (the element classes must be complete).
#include "kvx/presentation/utility/PresentationContainer.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace KVXToolkit {

namespace KVXPresentationContainerDetail {

// Deleting an element deletes the elements it holds, and a node holds nodes
// to any depth. The outermost container of a deletion deletes every element
// below it from one queue, so a deep tree never nests destructors.
template <typename Element>
struct DeletionQueue {
    // Null while no container of this element type is being destroyed on this thread; otherwise it
    // points at the outermost destructor's local vector.
    static std::vector<Element*>*& Current()
    {
        static thread_local std::vector<Element*>* queue = nullptr;
        return queue;
    }
};

} // namespace KVXPresentationContainerDetail

template <typename Concrete, typename Element>
KVXPresentationContainer<Concrete, Element>::KVXPresentationContainer() : _serializer(this)
{
}

template <typename Concrete, typename Element>
KVXPresentationContainer<Concrete, Element>::~KVXPresentationContainer()
{
    const std::vector<Element*>& held = _elements.elements();
    if (held.empty())
        return;
    // Every link goes before the first delete: an element's destructor would otherwise call
    // _release on this half-destroyed container.
    for (Element* element : held)
        element->_setContainerLink(nullptr);
    std::vector<Element*>*& running = KVXPresentationContainerDetail::DeletionQueue<Element>::Current();
    if (running) {
        try {
            // Inserting pointers at the end adds all or none, so the fallback below cannot delete
            // an element that is also queued.
            running->insert(running->end(), held.begin(), held.end());
            return;
        } catch (...) {
            // Without room in the queue they go the nested way.
        }
        for (Element* element : held)
            delete element;
        return;
    }
    std::vector<Element*> queue;
    try {
        queue.assign(held.begin(), held.end());
    } catch (...) {
        for (Element* element : held)
            delete element;
        return;
    }
    running = &queue;
    // Each delete may append to the queue and move its storage, hence the index and the size read
    // anew. With A and B held and C below A, the queue starts as A, B; deleting A makes it A, B,
    // C, and C goes after B.
    for (size_t i = 0; i < queue.size(); ++i)
        delete queue[i];
    running = nullptr;
}

template <typename Concrete, typename Element>
void KVXPresentationContainer<Concrete, Element>::_add(Element* element)
{
    if (!element)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, Concrete::kNullElementMessage, Concrete::kAddFunction);
    Concrete* self = static_cast<Concrete*>(this);
    if (element->_containerLink() == self)
        return;
    Concrete::_CheckPlacement(self, element);

    const KVXCore::KVXString& id = element->id();
    // The end of the list, unless _firstWithId finds a match and overwrites it with the place to
    // take over.
    uint32_t position = uint32_t(_elements.size());
    Element* replaced = id.isEmpty() ? nullptr : _firstWithId(id, position);
    // With 30 elements held, 30 + 1 is below 32 and the newcomer is just appended; with 31 held,
    // the 32nd has the index built first. A replacement does not lengthen the list, so it needs no
    // index. Once made, the index stays even if the list shrinks.
    if (!_index) {
        // A short list is searched in place; a long one is indexed.
        if (replaced || _elements.size() + 1 < kIndexedFrom) {
            // Appending can fail, so it precedes the release: on failure the element is still in
            // its former container.
            if (!replaced)
                _elements.append(element);
            if (Concrete* former = element->_containerLink())
                former->_release(element);
            if (replaced) {
                _elements[position] = element;
                replaced->_setContainerLink(nullptr);
            }
            element->_setContainerLink(self);
            delete replaced;
            return;
        }
        _buildIndex();
    }
    _Index& index = *_index;

    // Whatever allocates comes first, so a failure leaves everything as it was.
    typename std::multimap<KVXCore::KVXString, Element*>::iterator indexed = index.byId.end();
    // Entered after the search above, which would otherwise find the newcomer itself.
    if (!id.isEmpty())
        indexed = index.byId.emplace(id, element);
    try {
        index.positions.emplace(element, position);
        if (!replaced) {
            try {
                _elements.append(element);
            } catch (...) {
                // The inner handler undoes the position entry, the outer one the id entry, so a
                // failed append leaves neither map naming an element that is not in the list.
                index.positions.erase(element);
                throw;
            }
        }
    } catch (...) {
        if (indexed != index.byId.end())
            index.byId.erase(indexed);
        throw;
    }

    // The former container checks the link before letting go, so this comes before the link is
    // changed. It also comes before the delete below: a newcomer taken from beneath the replaced
    // element would otherwise be deleted along with it.
    if (Concrete* former = element->_containerLink())
        former->_release(element);
    if (replaced) {
        _unindexId(replaced, id);
        index.positions.erase(replaced);
        _elements[position] = element;
        replaced->_setContainerLink(nullptr);
    }
    element->_setContainerLink(self);
    delete replaced;
}

template <typename Concrete, typename Element>
typename KVXPresentationContainer<Concrete, Element>::ElementIterator*
KVXPresentationContainer<Concrete, Element>::_get() const
{
    return new (std::nothrow) KVXCore::KVXVectorIterator<Element*>(_elements.elements());
}

template <typename Concrete, typename Element>
void KVXPresentationContainer<Concrete, Element>::_remove(Element* element, bool deleteElement)
{
    if (!element || element->_containerLink() != static_cast<Concrete*>(this))
        return;
    _release(element);
    if (deleteElement)
        delete element;
}

template <typename Concrete, typename Element>
void KVXPresentationContainer<Concrete, Element>::_release(Element* element)
{
    if (!element || element->_containerLink() != static_cast<Concrete*>(this))
        return;
    if (!_index) {
        const std::vector<Element*>& held = _elements.elements();
        const auto at = std::find(held.begin(), held.end(), element);
        if (at == held.end())
            return;
        _elements.eraseAt(uint32_t(at - held.begin()));
        element->_setContainerLink(nullptr);
        return;
    }
    if (!_index->positions.count(element))
        return;
    const uint32_t position = _positionOf(element);
    _elements.eraseAt(position);
    _index->positions.erase(element);
    // Removing the last element shifts nothing. Removing index 3 of 40 moves the 36 behind it down
    // by one, and their stored positions are then wrong.
    if (position < _elements.size())
        _index->positionsStale = true;
    _unindexId(element, element->id());
    element->_setContainerLink(nullptr);
}

template <typename Concrete, typename Element>
void KVXPresentationContainer<Concrete, Element>::_idChanged(Element* element, const KVXCore::KVXString& oldId)
{
    // Without an index there is nothing to correct, as a short list compares the current ids.
    if (!element || element->_containerLink() != static_cast<Concrete*>(this) || !_index)
        return;
    const KVXCore::KVXString& id = element->id();
    if (id == oldId)
        return;
    _unindexId(element, oldId);
    if (!id.isEmpty())
        _index->byId.emplace(id, element);
}

template <typename Concrete, typename Element>
uint32_t KVXPresentationContainer<Concrete, Element>::_positionOf(Element* element)
{
    // Stale positions are not rebuilt here: a plain search costs less than renumbering the list
    // after each of many removals.
    if (!_index->positionsStale) {
        auto found = _index->positions.find(element);
        if (found != _index->positions.end())
            return found->second;
    }
    const std::vector<Element*>& held = _elements.elements();
    return uint32_t(std::find(held.begin(), held.end(), element) - held.begin());
}

template <typename Concrete, typename Element>
void KVXPresentationContainer<Concrete, Element>::_buildIndex()
{
    std::unique_ptr<_Index> index(new (std::nothrow) _Index());
    if (!index)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate index", Concrete::kAddFunction);
    try {
        const std::vector<Element*>& held = _elements.elements();
        // One more than held, for the newcomer that _add is about to enter.
        index->positions.reserve(held.size() + 1);
        for (size_t i = 0; i < held.size(); ++i) {
            index->positions.emplace(held[i], uint32_t(i));
            if (!held[i]->id().isEmpty())
                index->byId.emplace(held[i]->id(), held[i]);
        }
    } catch (const std::bad_alloc&) {
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate index", Concrete::kAddFunction);
    }
    // Installed when complete, so a failure above leaves the container working as a short list.
    _index = std::move(index);
}

template <typename Concrete, typename Element>
void KVXPresentationContainer<Concrete, Element>::_rebuildPositions()
{
    const std::vector<Element*>& held = _elements.elements();
    // Released elements have already lost their entries, so overwriting those of the held ones is
    // enough.
    for (size_t i = 0; i < held.size(); ++i)
        _index->positions[held[i]] = uint32_t(i);
    _index->positionsStale = false;
}

template <typename Concrete, typename Element>
Element* KVXPresentationContainer<Concrete, Element>::_firstWithId(const KVXCore::KVXString& id, uint32_t& position)
{
    if (!_index) {
        const std::vector<Element*>& held = _elements.elements();
        for (size_t i = 0; i < held.size(); ++i) {
            if (held[i]->id() == id) {
                position = uint32_t(i);
                return held[i];
            }
        }
        return nullptr;
    }
    auto range = _index->byId.equal_range(id);
    if (range.first == range.second)
        return nullptr;
    if (_index->positionsStale)
        _rebuildPositions();
    Element* first = nullptr;
    // Equal keys come in the order they were entered, not in list order. If the element at 9 had
    // the id first and the one at 5 was changed to it later, 9 is met first and 5 must still win.
    for (auto it = range.first; it != range.second; ++it) {
        // An entry left behind by an id changed without a word is passed over.
        if (!(it->second->id() == id))
            continue;
        const uint32_t at = _index->positions[it->second];
        if (!first || at < position) {
            first = it->second;
            position = at;
        }
    }
    return first;
}

template <typename Concrete, typename Element>
void KVXPresentationContainer<Concrete, Element>::_unindexId(Element* element, const KVXCore::KVXString& id)
{
    // Elements without an id are not indexed.
    if (id.isEmpty())
        return;
    std::multimap<KVXCore::KVXString, Element*>& byId = _index->byId;
    auto range = byId.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == element) {
            byId.erase(it);
            return;
        }
    }
    // The id changed without a word to the container: find the entry by element.
    for (auto it = byId.begin(); it != byId.end(); ++it) {
        if (it->second == element) {
            byId.erase(it);
            return;
        }
    }
}

template <typename Concrete, typename Element>
void KVXPresentationContainer<Concrete, Element>::_serialize(KVXXMLSerializer& serializer, uint32_t flags)
{
    // No element, nothing to write in any form (and no iterator to make).
    if (_elements.empty())
        return;
    std::unique_ptr<ElementIterator> walk(_get());
    if (!walk)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate iterator", Concrete::kSerializeFunction);
    // In the other forms the elements are written one after another with no wrapper around them.
    const bool document = (flags & kKVXXMLPresentation) != 0;
    if (document) {
        KVXCore::KVXString prefix;
        if (flags & kKVXXMLDescriptor)
            prefix = _serializer.namespacePrefix(flags);
        serializer.startElement(Concrete::kWrapperElement, prefix);
    }
    for (; walk->valid(); walk->next())
        static_cast<KVXXMLSerializable*>(walk->get())->serializeXML(serializer, flags);
    if (document)
        serializer.endElement();
}

} // namespace KVXToolkit

#endif
