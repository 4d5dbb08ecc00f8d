#ifndef KVX_PACKAGE_DEFINEDOBJECTCONTAINER_H
#define KVX_PACKAGE_DEFINEDOBJECTCONTAINER_H

#include "kvx/package/resources/DefinedObject.h"
#include "kvx/package/xml/XML.h"
#include "kvx/package/utility/PropertyContainer.h"

#include "kvxcore/containers/SkipList.h"

#include <map>

namespace KVXToolkit {

// Owns defined objects in order-key order and finds them by id.
class KVXDefinedObjectContainer : public virtual KVXCore::KVXCoreMemory {
public:
    // Equal keys keep their insertion order.
    typedef std::multimap<unsigned, KVXDefinedObject*> Objects;

    // Writes the shared properties and the "Objects" element.
    class _Serializer : public KVXXMLSerializable {
    public:
        explicit _Serializer(KVXDefinedObjectContainer* container) : _container(container) {}
        void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    private:
        KVXDefinedObjectContainer* _container;
    };

    KVXDefinedObjectContainer();
    // Deletes every object.
    ~KVXDefinedObjectContainer() override;

    // Takes ownership; an object with an id replaces an earlier one of the
    // same id in the index (both stay held and are written).
    void addDefinedObject(KVXDefinedObject* object, unsigned orderKey);
    // The object belongs to the caller again. The index entry under its id
    // is dropped, whichever object it holds.
    void removeDefinedObject(KVXDefinedObject* object);
    KVXDefinedObject* findObject(const KVXCore::KVXString& id) const;

    const Objects& definedObjects() const { return _objects; }
    KVXPropertyContainer& sharedProperties() { return _sharedProperties; }
    KVXXMLSerializable& objectSerializer() { return _serializer; }

private:
    KVXDefinedObjectContainer(const KVXDefinedObjectContainer&) = delete;
    KVXDefinedObjectContainer& operator=(const KVXDefinedObjectContainer&) = delete;

    _Serializer _serializer;
    KVXCore::KVXWCharKeySkipList<KVXDefinedObject*> _index;
    KVXPropertyContainer _sharedProperties;
    Objects _objects;
};

// Owns defined-object instances in order-key order.
class KVXDefinedObjectInstanceContainer : public virtual KVXCore::KVXCoreMemory {
public:
    typedef std::multimap<unsigned, KVXDefinedObjectInstance*> Instances;

    // Writes the "Instances" element.
    class _Serializer : public KVXXMLSerializable {
    public:
        explicit _Serializer(KVXDefinedObjectInstanceContainer* container) : _container(container) {}
        void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    private:
        KVXDefinedObjectInstanceContainer* _container;
    };

    KVXDefinedObjectInstanceContainer();
    // Deletes every instance.
    ~KVXDefinedObjectInstanceContainer() override;

    // Takes ownership; nothing for a null instance.
    void addDefinedObjectInstance(KVXDefinedObjectInstance* instance, unsigned orderKey);
    // The instance belongs to the caller again.
    void removeDefinedObjectInstance(KVXDefinedObjectInstance* instance);

    const Instances& definedObjectInstances() const { return _instances; }
    KVXXMLSerializable& instanceSerializer() { return _serializer; }

private:
    KVXDefinedObjectInstanceContainer(const KVXDefinedObjectInstanceContainer&) = delete;
    KVXDefinedObjectInstanceContainer& operator=(const KVXDefinedObjectInstanceContainer&) = delete;

    _Serializer _serializer;
    Instances _instances;
};

} // namespace KVXToolkit

#endif
