/*
 * Takes the property sets, objects and instances that an object definition reader delivers and
 * brings them into a resource. The copy builds a resource of its own and adds everything at once,
 * remembering by id the references to sets that have not come yet. The merge works on an existing
 * resource and turns each delivered object into reversible steps, which it appends to the drop
 * command instead of changing the target's objects itself. Both resolve set ids through a shared
 * index that is filled from the target at the first lookup.
 */
#include "QuillsetEditor/commands/ObjectDefinitionMerge.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <algorithm>
#include <memory>

using KVXCore::KVXString;
using KVXToolkit::KVXDefinedObject;
using KVXToolkit::KVXDefinedObjectInstance;
using KVXToolkit::KVXProperty;
using KVXToolkit::KVXPropertyContainer;

namespace {

// Copies the text, so a key does not depend on the lifetime of the string it came from. A string
// without text becomes an empty key.
std::u16string keyOf(const KVXString& text)
{
    const KVXCore::KVXWChar* units = text;
    return units ? std::u16string(units, text.chars()) : std::u16string();
}

// Instances are left out here, so the merge does not ask for them; the copy adds that flag itself.
const uint8_t kObjectsAndSets = KVXToolkit::KVXObjectDefinitionReader::kProvideVersion |
                                KVXToolkit::KVXObjectDefinitionReader::kProvidePropertySets |
                                KVXToolkit::KVXObjectDefinitionReader::kProvideObjects;

} // namespace

// The common base.

ObjectDefinitionResourceOp::ObjectDefinitionResourceOp(KVXToolkit::KVXObjectDefinitionResource* target)
    : KVXObjectDefinitionReader(nullptr, kObjectsAndSets), _target(target), _indexed(false)
{
}

// Searches the given list, or the target's own sets if there is none, and does not touch the
// index. The local list may go at the end of the call because the result points to the container,
// not into the list.
KVXPropertyContainer* ObjectDefinitionResourceOp::findPropertyContainer(const KVXString& id,
                                                                        KVXPropertyContainer::ContainerList* list)
{
    KVXPropertyContainer::ContainerList owned;
    if (!list) {
        if (!_target)
            return nullptr;
        _target->getOwnedPropertyContainers(owned);
        list = &owned;
    }
    auto found = std::find_if(list->begin(), list->end(), _IsContainer(id));
    return found == list->end() ? nullptr : *found;
}

void ObjectDefinitionResourceOp::addPropertyContainer(KVXPropertyContainer* container)
{
    if (_target)
        _target->addPropertyContainer(container);
}

void ObjectDefinitionResourceOp::addProperty(KVXProperty* property, KVXPropertyContainer* container)
{
    container->addProperty(property, true);
}

void ObjectDefinitionResourceOp::referencePropertyContainer(KVXPropertyContainer* container,
                                                            KVXPropertyContainer* referencing)
{
    referencing->referencePropertyContainer(container);
}

// The index is a snapshot of the target at the first lookup. A set added to the target later is
// found only if _indexSet is called for it as well.
KVXPropertyContainer* ObjectDefinitionResourceOp::_findSet(const KVXString& id)
{
    if (!_target)
        return nullptr;
    // One look at the target's sets, then by index: objects name sets often.
    if (!_indexed) {
        KVXPropertyContainer::ContainerList owned;
        _target->getOwnedPropertyContainers(owned);
        for (KVXPropertyContainer* container : owned)
            _setsById.emplace(keyOf(container->id()), container);
        _indexed = true;
    }
    auto found = _setsById.find(keyOf(id));
    return found == _setsById.end() ? nullptr : found->second;
}

// Before the first lookup there is nothing to do, since that lookup reads all the target's sets
// anyway. In the copy the first set delivered triggers it on a still empty target, so each new set
// has to be entered here.
void ObjectDefinitionResourceOp::_indexSet(KVXPropertyContainer* container)
{
    if (_indexed)
        _setsById.emplace(keyOf(container->id()), container);
}

// Links the object to the sets it names by id. Ids without a set are collected in unresolved; if
// that is null, as in the merge, they are passed over silently.
void ObjectDefinitionResourceOp::_resolveReferences(KVXDefinedObject* object, std::vector<KVXString>* unresolved)
{
    if (object->propertyRefs().empty())
        return;
    KVXCore::KVXPointer<KVXCore::KVXStringVectorIterator<>> ids(object->getPropertyRefs());
    for (; ids->valid(); ids->next()) {
        if (KVXPropertyContainer* set = _findSet(ids->get()))
            referencePropertyContainer(set, object);
        else if (unresolved)
            unresolved->push_back(ids->get());
    }
}

// The copy.

ObjectDefinitionResourceCopy::ObjectDefinitionResourceCopy(KVXToolkit::KVXResource* original)
    : ObjectDefinitionResourceOp(nullptr)
{
    // Everything the original holds, instances too.
    setProviderFlags(kObjectsAndSets | kProvideInstances);
    // The destructor does not run if the constructor throws, so the unique_ptr holds the resource
    // until the copy owns it.
    std::unique_ptr<KVXToolkit::KVXObjectDefinitionResource> made(
        new KVXToolkit::KVXObjectDefinitionResource(KVXString(u"GlobalObjectDefinition"), original->role()));
    made->setHref(original->href());
    made->own(this);
    _target = made.release();
}

ObjectDefinitionResourceCopy::~ObjectDefinitionResourceCopy()
{
    // Deletes the resource only if nobody else has taken it over; otherwise the copy just stops
    // observing it.
    _letGoOf(_target);
}

void ObjectDefinitionResourceCopy::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    if (_target && ownable == static_cast<KVXCore::KVXOwnable*>(_target))
        _target = nullptr;
}

// Files the container under each missing id. If A names B and C before either exists, A waits
// under both, and provideProperties links it as each arrives. An id that never arrives leaves its
// entry here and makes no reference. The pointers are borrowed, so a waiting container must stay
// alive.
void ObjectDefinitionResourceCopy::_await(const std::vector<KVXString>& ids, KVXPropertyContainer* referencing)
{
    for (const KVXString& id : ids)
        _waiting[keyOf(id)].push_back(referencing);
}

// Takes over both lists and the properties in them. A second delivery for the same id adds to the
// set made by the first.
void ObjectDefinitionResourceCopy::provideProperties(const KVXString& id, References* references,
                                                     Properties* properties)
{
    std::unique_ptr<References> names(references);
    std::unique_ptr<Properties> held(properties);
    // The unique_ptr frees only the list, so the properties in it must be deleted one by one as
    // long as no set has them.
    auto freeProperties = [&held] {
        if (held)
            for (KVXProperty* property : *held)
                delete property;
    };
    // A set without properties leaves no trace, as in the section's model.
    if (!_target || !held) {
        freeProperties();
        return;
    }
    KVXPropertyContainer* set = _findSet(id);
    if (!set) {
        std::unique_ptr<KVXPropertyContainer> made;
        // If the set cannot be created, no one has the properties yet; they are freed before the
        // exception goes on.
        try {
            made.reset(new KVXPropertyContainer(id));
        } catch (...) {
            freeProperties();
            throw;
        }
        set = made.get();
        addPropertyContainer(made.release());
        // Entered before any references are linked, so that later sets and objects naming this id
        // find it.
        _indexSet(set);
    }
    // Each property goes to the set at once, so none is left to free twice.
    for (KVXProperty*& property : *held) {
        KVXProperty* taken = property;
        property = nullptr;
        addProperty(taken, set);
    }
    if (names) {
        std::vector<KVXString> later;
        for (const KVXString& name : *names) {
            if (KVXPropertyContainer* named = _findSet(name))
                referencePropertyContainer(named, set);
            else
                later.push_back(name);
        }
        _await(later, set);
    }
    // Those that named this set before it came.
    auto waiting = _waiting.find(keyOf(id));
    if (waiting != _waiting.end()) {
        std::vector<KVXPropertyContainer*> referencing;
        // The entry is taken out whole, so another delivery of the same id does not link these
        // containers a second time.
        referencing.swap(waiting->second);
        _waiting.erase(waiting);
        for (KVXPropertyContainer* container : referencing)
            referencePropertyContainer(set, container);
    }
}

void ObjectDefinitionResourceCopy::_resolveOrAwait(KVXDefinedObject* object)
{
    std::vector<KVXString> later;
    _resolveReferences(object, &later);
    _await(later, object);
}

// Returns the object once the target holds it, or null if it was not taken. The object is released
// only after the add has returned, so it is freed if the add throws.
KVXDefinedObject* ObjectDefinitionResourceCopy::provideObject(KVXDefinedObject* object)
{
    std::unique_ptr<KVXDefinedObject> held(object);
    if (!_target || !held)
        return nullptr;
    _resolveOrAwait(held.get());
    _target->addDefinedObject(held.get(), 0);
    return held.release();
}

// Instances take the same path as objects, including the wait for sets that come later.
KVXDefinedObjectInstance* ObjectDefinitionResourceCopy::provideInstance(KVXDefinedObjectInstance* instance)
{
    std::unique_ptr<KVXDefinedObjectInstance> held(instance);
    if (!_target || !held)
        return nullptr;
    _resolveOrAwait(held.get());
    _target->addDefinedObjectInstance(held.get(), 0);
    return held.release();
}

// The merge.

ObjectDefinitionResourceMerge::ObjectDefinitionResourceMerge(KVXToolkit::KVXObjectDefinitionResource* target,
                                                             CDropFileCmd* command)
    : ObjectDefinitionResourceOp(target), _command(command)
{
}

// Always returns null, because the object ends up either in a step or freed here after its content
// was merged.
KVXDefinedObject* ObjectDefinitionResourceMerge::provideObject(KVXDefinedObject* object)
{
    std::unique_ptr<KVXDefinedObject> held(object);
    if (!_target || !held || !_command)
        return nullptr;
    // Must come before the merge below, which reads the references back from the dropped object.
    // They are resolved against the target's sets, so the steps refer to containers of the target.
    _resolveReferences(held.get(), nullptr);
    if (KVXDefinedObject* existing = _target->findObject(held->id())) {
        _mergeProperties(existing, held.get());
        return nullptr;
    }
    std::unique_ptr<_InsertObjectCmd> step(new _InsertObjectCmd(_target, held.release()));
    _command->appendMiniCommand(step.get());
    // The step is let go only once the command has it; if appending throws, it is freed here
    // together with its object.
    step.release();
    return nullptr;
}

// Adds one step per property, then one per referenced set. A dropped object with properties p and
// q and a reference to S gives the steps p, q, S, which undo reverses as S, q, p.
void ObjectDefinitionResourceMerge::_mergeProperties(KVXPropertyContainer* existing, KVXPropertyContainer* dropped)
{
    // Collected first, because creating a step takes the property away from the dropped object,
    // which would disturb a running iteration.
    std::vector<KVXProperty*> properties;
    KVXCore::KVXPointer<KVXPropertyContainer::PropertyKVIterator> all(dropped->getProperties(KVXString()));
    for (; all && all->valid(); all->next())
        properties.push_back(all->value());
    for (KVXProperty* property : properties) {
        std::unique_ptr<_InsertPropertyCmd> step(new _InsertPropertyCmd(existing, property));
        _command->appendMiniCommand(step.get());
        step.release();
    }
    KVXPropertyContainer::ContainerList referenced;
    dropped->getReferencedPropertyContainers(referenced);
    for (KVXPropertyContainer* container : referenced) {
        std::unique_ptr<_InsertContainerRefCmd> step(new _InsertContainerRefCmd(existing, container));
        _command->appendMiniCommand(step.get());
        step.release();
    }
}

// Inserting an object.

ObjectDefinitionResourceMerge::_InsertObjectCmd::_InsertObjectCmd(KVXToolkit::KVXDefinedObjectContainer* container,
                                                                  KVXDefinedObject* object)
    : _container(container), _object(object), _owned(1)
{
}

ObjectDefinitionResourceMerge::_InsertObjectCmd::~_InsertObjectCmd()
{
    // The flag alone decides who deletes the object: it is set from creation to perform and again
    // after undo.
    if (_owned)
        delete _object;
}

void ObjectDefinitionResourceMerge::_InsertObjectCmd::perform(IDocumentEditorCommandContext*)
{
    if (!_object || !_owned)
        return;
    // Cleared before the add, so that a failure in it cannot leave both the step and the container
    // deleting the object. A second perform without an undo does nothing.
    _owned = 0;
    _container->addDefinedObject(_object, 0);
}

void ObjectDefinitionResourceMerge::_InsertObjectCmd::undo(IDocumentEditorCommandContext*)
{
    if (!_object || _owned)
        return;
    _container->removeDefinedObject(_object);
    // Set only after the removal, the reverse of perform: if removal throws, the step does not
    // claim an object the container may still hold.
    _owned = 1;
}

// Inserting a property.

ObjectDefinitionResourceMerge::_InsertPropertyCmd::_InsertPropertyCmd(KVXPropertyContainer* container,
                                                                      KVXProperty* property)
    : _container(container), _property(property), _replaced(nullptr)
{
    // The property leaves the dropped object, which goes right after.
    _property->own(this);
    // Saves a copy of the property with the same name and category as it stands when the step is
    // built, since the original may not survive the insertion. If there is none, _replaced stays
    // null and undo removes instead of restoring.
    if (KVXProperty* same = _container->findProperty(_property->name(), _property->category())) {
        _replaced = new KVXProperty(*same);
        _replaced->own(this);
    }
}

ObjectDefinitionResourceMerge::_InsertPropertyCmd::~_InsertPropertyCmd()
{
    _letGoOf(_property);
    _letGoOf(_replaced);
}

void ObjectDefinitionResourceMerge::_InsertPropertyCmd::perform(IDocumentEditorCommandContext*)
{
    if (_property)
        _container->addProperty(_property, false);
}

void ObjectDefinitionResourceMerge::_InsertPropertyCmd::undo(IDocumentEditorCommandContext*)
{
    // Where the container had value 10 and the drop brought 20, perform adds the 20 and undo adds
    // the saved 10 again.
    if (_replaced)
        _container->addProperty(_replaced, false);
    else if (_property)
        _container->removeProperty(_property, true);
}

void ObjectDefinitionResourceMerge::_InsertPropertyCmd::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    // One deletion concerns one object, so at most one of the two pointers is cleared; perform and
    // undo then skip it.
    if (_property && ownable == static_cast<KVXCore::KVXOwnable*>(_property))
        _property = nullptr;
    else if (_replaced && ownable == static_cast<KVXCore::KVXOwnable*>(_replaced))
        _replaced = nullptr;
}

// Referencing a set.

ObjectDefinitionResourceMerge::_InsertContainerRefCmd::_InsertContainerRefCmd(KVXPropertyContainer* referencing,
                                                                              KVXPropertyContainer* referenced)
    : _referencing(referencing), _referenced(referenced), _active(1)
{
    // If a set with this id is already referenced, the step stays inactive in both directions.
    // Otherwise undo would take away a reference the drop did not add.
    KVXPropertyContainer::ContainerList held;
    _referencing->getReferencedPropertyContainers(held);
    if (std::any_of(held.begin(), held.end(), ObjectDefinitionResourceOp::_IsContainer(_referenced->id())))
        _active = 0;
}

void ObjectDefinitionResourceMerge::_InsertContainerRefCmd::perform(IDocumentEditorCommandContext*)
{
    if (_active)
        _referencing->referencePropertyContainer(_referenced);
}

void ObjectDefinitionResourceMerge::_InsertContainerRefCmd::undo(IDocumentEditorCommandContext*)
{
    if (!_active)
        return;
    // The references are taken off as a whole and all but the added one are put back. With A and B
    // present and C added, held has A, B and C, and A and B return in that order. The match is by
    // id, as in the constructor.
    KVXPropertyContainer::ContainerList held;
    _referencing->removeReferencedPropertyContainers(held);
    const ObjectDefinitionResourceOp::_IsContainer added(_referenced->id());
    for (KVXPropertyContainer* container : held)
        if (!added(container))
            _referencing->referencePropertyContainer(container);
}
