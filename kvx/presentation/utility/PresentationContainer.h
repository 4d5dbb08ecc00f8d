#ifndef KVX_PRESENTATION_UTILITY_PRESENTATIONCONTAINER_H
#define KVX_PRESENTATION_UTILITY_PRESENTATIONCONTAINER_H

#include "kvx/package/xml/XML.h"

#include "kvxcore/containers/Iterator.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/containers/Vector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

namespace KVXToolkit {

class KVXXMLSerializer;

// The one design behind the presentation containers. Elements stay in the
// order they were added and belong to the container; a newcomer whose id a
// held element has takes that element's place and the old one is deleted.
// In the presentation document the elements are written inside a wrapper
// element of the container's own.
//
// Concrete is the container class (it names the wrapper element, the
// message for a null element and the add operation); Element is what it
// holds, with id() and a link to the container that holds it
// (_containerLink, _setContainerLink), which the container keeps right: an
// element sits in one container at a time, the one its link names.
template <typename Concrete, typename Element>
class KVXPresentationContainer : public virtual KVXCore::KVXCoreMemory {
public:
    typedef KVXCore::KVXIterator<Element*> ElementIterator;

    // The serializable through which the object that embeds the container
    // writes the elements.
    class _Serializer : public KVXXMLSerializable {
    public:
        explicit _Serializer(KVXPresentationContainer* container) : _container(container) {}
        ~_Serializer() override = default;
        void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override
        {
            _container->_serialize(serializer, flags);
        }

    private:
        KVXPresentationContainer* _container;
    };

    // Deletes the elements still held, in list order.
    ~KVXPresentationContainer() override;

    KVXXMLSerializable& containerSerializer() { return _serializer; }
    size_t elementCount() const { return _elements.size(); }
    bool empty() const { return _elements.empty(); }

    // For the elements. A held element's id has changed from the old one.
    void _idChanged(Element* element, const KVXCore::KVXString& oldId);
    // A held element leaves without being deleted (it moves to another
    // container, or is being deleted by someone else); its link is cleared.
    void _release(Element* element);

protected:
    KVXPresentationContainer();

    // A null element raises. An element held already stays where it is; one
    // held by another container moves here.
    void _add(Element* element);
    // A new iterator over a copy of the list; null without memory for it.
    ElementIterator* _get() const;
    // Only an element this container holds is taken out (and deleted when asked).
    void _remove(Element* element, bool deleteElement);

    // What a container refuses to hold beyond a null element; nothing here.
    static void _CheckPlacement(Concrete*, Element*) {}

private:
    KVXPresentationContainer(const KVXPresentationContainer&) = delete;
    KVXPresentationContainer& operator=(const KVXPresentationContainer&) = delete;

    // Lists shorter than this are searched in place, without an index.
    static const size_t kIndexedFrom = 32;

    void _serialize(KVXXMLSerializer& serializer, uint32_t flags);
    // Indexes every element held.
    void _buildIndex();
    uint32_t _positionOf(Element* element);
    void _rebuildPositions();
    // The first held element, in list order, whose id is the given one.
    Element* _firstWithId(const KVXCore::KVXString& id, uint32_t& position);
    void _unindexId(Element* element, const KVXCore::KVXString& id);

    // What finds held elements fast in a long list; made once the list
    // grows long, so the many short ones (most of a tree) stay small.
    struct _Index {
        // Every held element with its index in the list. After a removal the
        // indexes behind it are stale until they are next needed.
        std::unordered_map<Element*, uint32_t> positions;
        bool positionsStale = false;
        // The held elements that have an id, by id; an id can be held twice
        // when a held element's id is changed to another's.
        std::multimap<KVXCore::KVXString, Element*> byId;
    };

    KVXCore::KVXOrderedVector<Element*> _elements;
    std::unique_ptr<_Index> _index;
    _Serializer _serializer;
};

// Replaces an element's id (its own field) and tells the container that
// holds the element, which finds elements by id.
template <typename Element>
void KVXPresentationReplaceId(Element* element, KVXCore::KVXString& field, const KVXCore::KVXString& id)
{
    if (field == id)
        return;
    auto* container = element->_containerLink();
    // An element no container holds yet (one being read) keeps no former id.
    if (!container) {
        field = id;
        return;
    }
    const KVXCore::KVXString former(field);
    field = id;
    container->_idChanged(element, former);
}

} // namespace KVXToolkit

#endif
