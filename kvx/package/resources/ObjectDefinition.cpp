/*
 * Collects what a definition reader delivers: a version, property sets, defined objects and their
 * instances, each group kept in a list searched by id. Objects and instances are taken over on
 * delivery, and a later one with the same id replaces the earlier. Property sets may name each
 * other in any order, because a name not yet defined gets a record that is filled in later. The
 * destructor frees everything the lists hold.
 */
#include "kvx/package/resources/ObjectDefinition.h"

#include "kvxcore/base/Pointer.h"

#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXObjectDefinition::KVXObjectDefinition(KVXPackageReader* reader)
    : KVXObjectDefinitionReader(reader, kProvideAll), _version(0)
{
}

KVXObjectDefinition::~KVXObjectDefinition()
{
    std::vector<_tPropertySet*> sets;
    std::vector<KVXDefinedObject*> objects;
    // The owned pointers are copied out first, because the lists must be emptied before the
    // deletion and would then no longer yield them. Instances join the objects' vector and are
    // deleted through the base class's virtual destructor.
    PropertySets::ConstIterator* records = static_cast<const PropertySets&>(_propertySets).constIterator();
    for (; records && records->valid(); records->next())
        sets.push_back(records->value());
    delete records;
    Objects::ConstIterator* walk = static_cast<const Objects&>(_objects).constIterator();
    for (; walk && walk->valid(); walk->next())
        objects.push_back(walk->value());
    delete walk;
    Instances::ConstIterator* instances = static_cast<const Instances&>(_instances).constIterator();
    for (; instances && instances->valid(); instances->next())
        objects.push_back(instances->value());
    delete instances;
    // The lists key on the objects' own ids: empty them before the objects go.
    _propertySets.clear();
    _objects.clear();
    _instances.clear();
    for (_tPropertySet* set : sets) {
        // The set's references are not freed with it: they point to records that are themselves in
        // the list and get their own turn.
        _FreeLists(nullptr, set->properties);
        delete set;
    }
    for (KVXDefinedObject* object : objects)
        delete object;
}

double KVXObjectDefinition::provideVersion(double version)
{
    _version = version;
    return version;
}

void KVXObjectDefinition::provideProperties(const KVXString& id, References* references, Properties* properties)
{
    KVXCore::KVXPointer<References> referenceGuard(references);
    if (!properties)
        return;
    _tPropertySet* const* found = _propertySets.find(id);
    _tPropertySet* record = found ? *found : nullptr;
    if (!record) {
        record = new (std::nothrow) _tPropertySet;
        if (!record) {
            _FreeLists(nullptr, properties);
            return;
        }
        // Held by the list from here on, so a set that names itself finds
        // its own record.
        try {
            _propertySets.insert(id, record, true);
        } catch (...) {
            // The list did not take the record, so it and the delivered properties are freed here
            // before the exception goes on.
            delete record;
            _FreeLists(nullptr, properties);
            throw;
        }
    }
    // A repeated id refills the existing record instead of replacing it, so pointers to it held by
    // other sets stay valid.
    _FreeLists(nullptr, record->properties);
    record->properties = properties;
    if (!references)
        return;
    for (const KVXString& name : *references) {
        _tPropertySet* const* named = _propertySets.find(name);
        _tPropertySet* referenced = named ? *named : nullptr;
        // If "a" names "b" before "b" is delivered, a record for "b" is created here. When "b"
        // arrives, the lookup above finds that record and fills it, and "a" already points to it.
        if (!referenced) {
            referenced = new _tPropertySet;
            try {
                _propertySets.insert(name, referenced, true);
            } catch (...) {
                delete referenced;
                throw;
            }
        }
        record->references.push_back(referenced);
    }
}

// Takes ownership whatever the outcome: an object without an id is deleted and null returned, and
// a failed insertion deletes it before rethrowing. Callers should go on with the returned pointer
// and not the one they passed.
template <typename Kept>
Kept* KVXObjectDefinition::_keep(KVXCore::KVXWCharKeySkipList<Kept*>& list, Kept* object)
{
    if (!object)
        return nullptr;
    const KVXString& id = object->id();
    if (id.isEmpty()) {
        delete object;
        return nullptr;
    }
    // Delivering the same object twice must stop here; otherwise it would count as the replaced
    // one and be deleted while still listed.
    Kept** found = list.find(id);
    if (found && *found == object)
        return object;
    Kept* replaced = found ? *found : nullptr;
    try {
        list.insert(id, object, true);
    } catch (...) {
        delete object;
        throw;
    }
    delete replaced;
    return object;
}

KVXDefinedObject* KVXObjectDefinition::provideObject(KVXDefinedObject* object)
{
    return _keep(_objects, object);
}

KVXDefinedObjectInstance* KVXObjectDefinition::provideInstance(KVXDefinedObjectInstance* instance)
{
    return _keep(_instances, instance);
}

// May return a record that has so far been named by another set but not delivered itself.
const KVXObjectDefinition::_tPropertySet* KVXObjectDefinition::findPropertySet(const KVXString& id) const
{
    _tPropertySet* const* found = _propertySets.find(id);
    return found ? *found : nullptr;
}

KVXDefinedObject* KVXObjectDefinition::findObject(const KVXString& id) const
{
    if (id.isEmpty())
        return nullptr;
    KVXDefinedObject* const* found = _objects.find(id);
    return found ? *found : nullptr;
}

KVXDefinedObjectInstance* KVXObjectDefinition::findInstance(const KVXString& id) const
{
    if (id.isEmpty())
        return nullptr;
    KVXDefinedObjectInstance* const* found = _instances.find(id);
    return found ? *found : nullptr;
}

} // namespace KVXToolkit
