/*
 * Keeps defined objects and their instances in order-key order, owns them until they are removed,
 * and writes them out as XML through small nested serializers. Objects are held twice: an ordered
 * map decides ownership and output order, and an index answers lookups by id. Adding and removing
 * update both, while instances have the map alone.
 */
#include "kvx/package/resources/DefinedObjectContainer.h"

#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

using KVXCore::KVXString;

KVXDefinedObjectContainer::KVXDefinedObjectContainer() : _serializer(this), _sharedProperties(KVXString()) {}

KVXDefinedObjectContainer::~KVXDefinedObjectContainer()
{
    // The index keys on the id strings inside the objects, so it is emptied while those strings
    // still exist.
    _index.clear();
    for (Objects::value_type& entry : _objects)
        delete entry.second;
}

void KVXDefinedObjectContainer::addDefinedObject(KVXDefinedObject* object, unsigned orderKey)
{
    if (!object)
        return;
    _objects.emplace(orderKey, object);
    const KVXString& id = object->id();
    // An object without an id is held and written but cannot be looked up. With two objects of id
    // "a" under keys 1 and 2, added in that order, both are written and a lookup gives the second.
    if (!id.isEmpty())
        _index.insert(id, object, true);
}

void KVXDefinedObjectContainer::removeDefinedObject(KVXDefinedObject* object)
{
    if (!object)
        return;
    for (Objects::iterator it = _objects.begin(); it != _objects.end(); ++it) {
        if (it->second == object) {
            _objects.erase(it);
            // Erasing invalidates the iterator, so the loop has to end here.
            break;
        }
    }
    const KVXString& id = object->id();
    if (!id.isEmpty())
        _index.erase(id);
}

KVXDefinedObject* KVXDefinedObjectContainer::findObject(const KVXString& id) const
{
    if (id.isEmpty())
        return nullptr;
    KVXDefinedObject* const* found = _index.find(id);
    return found ? *found : nullptr;
}

void KVXDefinedObjectContainer::_Serializer::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXDefinedObjectContainer* c = _container;
    // Without objects nothing is written at all, not even the shared properties.
    if (c->_objects.empty())
        return;
    c->_sharedProperties.serializer().serializeXML(serializer, flags);
    serializer.startElement(u"Objects", flags & kKVXXMLDescriptor ? namespacePrefix(flags) : KVXString());
    for (Objects::value_type& entry : c->_objects) {
        KVXDefinedObject* object = entry.second;
        // The new id stays on the object, so a later write uses it again.
        if (object->id().isEmpty())
            object->setId(serializer.newObjectId(true));
        object->serializeXML(serializer, flags);
    }
    serializer.endElement();
}

KVXDefinedObjectInstanceContainer::KVXDefinedObjectInstanceContainer() : _serializer(this) {}

KVXDefinedObjectInstanceContainer::~KVXDefinedObjectInstanceContainer()
{
    for (Instances::value_type& entry : _instances)
        delete entry.second;
}

void KVXDefinedObjectInstanceContainer::addDefinedObjectInstance(KVXDefinedObjectInstance* instance,
                                                                 unsigned orderKey)
{
    if (instance)
        _instances.emplace(orderKey, instance);
}

void KVXDefinedObjectInstanceContainer::removeDefinedObjectInstance(KVXDefinedObjectInstance* instance)
{
    // The order key is not known here, so the search compares pointers. Null matches nothing,
    // because null is not stored.
    for (Instances::iterator it = _instances.begin(); it != _instances.end(); ++it) {
        if (it->second == instance) {
            _instances.erase(it);
            return;
        }
    }
}

void KVXDefinedObjectInstanceContainer::_Serializer::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXDefinedObjectInstanceContainer* c = _container;
    if (c->_instances.empty())
        return;
    serializer.startElement(u"Instances", flags & kKVXXMLDescriptor ? namespacePrefix(flags) : KVXString());
    for (Instances::value_type& entry : c->_instances)
        entry.second->serializeXML(serializer, flags);
    serializer.endElement();
}

} // namespace KVXToolkit
