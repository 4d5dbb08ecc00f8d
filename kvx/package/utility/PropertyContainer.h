#ifndef KVX_PACKAGE_UTILITY_PROPERTYCONTAINER_H
#define KVX_PACKAGE_UTILITY_PROPERTYCONTAINER_H

#include "kvx/package/content/Property.h"
#include "kvx/package/xml/XML.h"

#include "kvxcore/containers/Iterator.h"
#include "kvxcore/base/Owner.h"
#include "kvxcore/containers/SkipList.h"
#include "kvxcore/containers/SmallVector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KVXToolkit {

// Properties by (category, name) and in the order they were added, plus
// property containers owned or only referenced, written as separate
// "Properties" elements that this one names by id. Most containers (nearly
// every resource) never hold anything: their lists are made on first write.
class KVXPropertyContainer : public KVXCore::KVXOwner {
public:
    typedef KVXCore::KVXKVIterator<KVXCore::KVXString, KVXProperty*> PropertyKVIterator;
    typedef KVXCore::KVXIterator<KVXProperty*> PropertyIterator;
    typedef std::vector<KVXPropertyContainer*> ContainerList;
    // What a container holds: most hold at most one of each, kept in place
    // where the heap pointer would be; more go to the heap.
    typedef KVXCore::KVXSmallVector<KVXProperty*, 1> HeldProperties;
    typedef KVXCore::KVXSmallVector<KVXPropertyContainer*, 1> HeldContainers;

    explicit KVXPropertyContainer(const KVXCore::KVXString& id = KVXCore::KVXString());
    // Deletes the properties and sub-containers it owns.
    ~KVXPropertyContainer() override;

    void ownershipReleased(KVXCore::KVXOwnable* ownable) override;
    // A property deleted elsewhere is forgotten.
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

    virtual const KVXCore::KVXString& id() const;
    virtual KVXProperty* findProperty(const KVXCore::KVXString& name, const KVXCore::KVXString& category);
    // (name, property) in name order for one category; every property,
    // category by category, for the empty category; null when no property
    // has the category. The caller deletes it.
    virtual PropertyKVIterator* getProperties(const KVXCore::KVXString& category);
    // In the order added; the caller deletes it.
    virtual PropertyIterator* getPropertiesInOrder(const KVXCore::KVXString& category);
    // A new owned property; an older one of the same category and name goes.
    virtual KVXProperty* addProperty(const KVXCore::KVXString& name, const KVXCore::KVXString& value,
                                     const KVXCore::KVXString& category, const KVXCore::KVXString& type,
                                     const KVXCore::KVXString& units);
    // Takes the property over, or a copy of it when own is false; returns what was added.
    virtual KVXProperty* addProperty(KVXProperty* property, bool own);
    // Removes the property held under the same category and name; an owned
    // one is deleted when asked, else it belongs to nobody afterwards.
    virtual void removeProperty(KVXProperty* property, bool deleteProperty);
    virtual void addPropertyContainer(KVXPropertyContainer* container);
    virtual void referencePropertyContainer(KVXPropertyContainer* container);
    virtual void getOwnedPropertyContainers(ContainerList& list);
    virtual void getReferencedPropertyContainers(ContainerList& list);
    virtual void getAllPropertyContainers(ContainerList& list);
    virtual void removeOwnedPropertyContainers(ContainerList& list, bool keepAsReferences);
    virtual void removeReferencedPropertyContainers(ContainerList& list);
    virtual void removeAllPropertyContainers(ContainerList& list);
    // Takes the last entry of the container out of the owned or else the
    // referenced ones, without deleting it; false when neither holds it.
    bool removePropertyContainer(KVXPropertyContainer* container);
    virtual void copyProperties(KVXPropertyContainer* source, bool takeOwned, bool keepReferencesInSource);
    virtual void setId(const KVXCore::KVXString& id);
    // The "Properties" elements: owned sub-containers first, then this one's.
    virtual void _serialize(KVXXMLSerializer& serializer, uint32_t flags);

    // The first owned sub-container with that id; referenced ones are not searched.
    KVXPropertyContainer* findPropertyContainer(const KVXCore::KVXString& id) const;

    // How other objects write the container.
    KVXXMLSerializable& serializer() { return _state().serializer; }

    uint32_t propertyCount() const { return _held() ? uint32_t(_held()->ordered.size()) : 0; }
    // Read-only views for the walks of derived containers.
    const HeldProperties& propertiesInOrder() const { return _held() ? _held()->ordered : _NoProperties(); }
    const HeldContainers& ownedContainers() const { return _held() ? _held()->owned : _NoContainers(); }
    const HeldContainers& referencedContainers() const { return _held() ? _held()->referenced : _NoContainers(); }

private:
    class _Serializer : public KVXXMLSerializable {
    public:
        explicit _Serializer(KVXPropertyContainer* container) : _container(container) {}
        void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override
        {
            _container->_serialize(serializer, flags);
        }

    private:
        KVXPropertyContainer* _container;
    };

    KVXPropertyContainer(const KVXPropertyContainer&) = delete;
    KVXPropertyContainer& operator=(const KVXPropertyContainer&) = delete;

    typedef KVXCore::KVXStringKeyChainedSkipList<KVXProperty*> KeyedList;
    // Everything the container holds, made when it is first written to. A
    // container of a few properties finds them in the ordered list; the
    // keyed list is made once it holds more, or is walked by key. Most
    // containers never need it, so it is held apart and the state stays small.
    struct _State {
        explicit _State(KVXPropertyContainer* container) : serializer(container) {}
        std::unique_ptr<KeyedList> byKey;
        HeldProperties ordered;
        HeldContainers owned;
        HeldContainers referenced;
        _Serializer serializer;
        KVXCore::KVXString id;
    };

    _State& _state();
    // The property held under the key, or null.
    KVXProperty* _lookup(const KVXCore::KVXString& category, const KVXCore::KVXString& name) const;
    // The keyed list, made from the ordered one when first needed.
    KeyedList& _keyed();
    static const HeldProperties& _NoProperties();
    static const HeldContainers& _NoContainers();
    void _forget(KVXProperty* property);
    void _dropOrdered(KVXProperty* property);
    bool _eraseKey(const KVXProperty* property);

    // The state, or null; on the heap, or in the room a derived object gave
    // (marked by the low bit).
    _State* _held() const { return reinterpret_cast<_State*>(_stateBits & ~uintptr_t(1)); }
    bool _heldInRoom() const { return (_stateBits & 1) != 0; }

    uintptr_t _stateBits = 0;

protected:
    // Room for the state inside an object of a kind that nearly always holds
    // something, so that the state takes no block of its own.
    struct StateRoom {
        alignas(_State) unsigned char bytes[sizeof(_State)];
    };
    // Given once, from the derived constructor, before anything is held:
    // the state is made there. A container already holding keeps its own.
    void _holdIn(StateRoom& room);
    // What setId stores, assigned from a document's text in place: a reader
    // makes no string to copy from. For kinds that keep setId as it is.
    void _setIdText(const char* id);
};

} // namespace KVXToolkit

#endif
