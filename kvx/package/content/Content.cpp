/*
 * Holds the elements of one content document and controls their lifetime, from creation or parsing
 * to unload. Elements enter through the add methods or the provide hooks and are stored by id in
 * one map per kind, with a hash index kept in step by _hold and _letGo. Instances are owned
 * through the sets kept per resource, and their id map is only a second way to reach them.
 * Replaced elements are set aside, not deleted, because others may still point to them.
 * Serializing writes either a short manifest reference or the whole document, section by section.
 */
#include "kvx/package/content/Content.h"

#include "kvx/package/content/Class.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/content/Instance.h"
#include "kvx/package/content/Object.h"
#include "kvx/package/content/PropertySet.h"
#include "kvx/package/reader/PackageReader.h"
#include "kvx/package/utility/ElementMaps.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <cstring>
#include <new>

namespace KVXToolkit {

namespace {

const char16_t* const kDocumentSuffix = u".content.xml";

const char kUnload[] = "KVXToolkit::KVXContent::unload";
const char16_t* const kSchemaLocation = u"http://www.quorvex.com/schemas/kvx/content.xsd";

bool isChildObject(KVXPropertySet*)
{
    return false;
}

bool isChildObject(KVXObject* object)
{
    return object->parent() != nullptr;
}

// One section of the document: its elements in id order, the objects
// without a parent only (each writes its children inside itself).
template <typename Value>
void writeSection(KVXXMLSerializer& serializer, uint32_t flags, const char16_t* name,
                  const KVXCore::KVXStringKeySkipList<Value>& map)
{
    // A kind with no elements leaves no trace in the document, not even an empty section.
    if (map.size() == 0)
        return;
    serializer.startElement(name, u"kvx:");
    KVXCore::KVXPointer<typename KVXCore::KVXStringKeySkipList<Value>::ConstIterator> it(map.constIterator());
    if (!it)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate iterator", "KVXToolkit::KVXContent::serializeXML");
    for (; it->valid(); it->next()) {
        Value element = it->value();
        if (element && !isChildObject(element))
            element->serializeXML(serializer, flags);
    }
    serializer.endElement();
}

// Turns the null of a nothrow allocation into an exception, so callers can use the result without
// a check.
template <typename Element>
Element* allocated(Element* element, const char* function)
{
    if (!element)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate content element", function);
    return element;
}

} // namespace

KVXContent::KVXContent(KVXPackageReader* reader, const KVXCore::KVXString& contentId)
    : KVXContentReader(reader, KVXContentReader::kProvideAll),
      KVXContentResourceReader(reader, KVXContentResourceReader::kProvideAll), _contentId(contentId),
      _manager(nullptr), _loaded(false), _version(u"1.0")
{
    if (!reader)
        KVX_THROW(KVXCore::KVXInvalidArgumentException,
                  u"The package reader pointer cannot be NULL in the content constructor.",
                  "KVXToolkit::KVXContent::KVXContent");
    // With an id at hand the document name is fixed now; otherwise it waits for the manifest's
    // attributes.
    if (!_contentId.isEmpty())
        href();
}

KVXContent::KVXContent(KVXContentManager* manager, const KVXCore::KVXString& contentId)
    : KVXContentReader(nullptr, KVXContentReader::kProvideAll),
      KVXContentResourceReader(nullptr, KVXContentResourceReader::kProvideAll), _contentId(contentId),
      _manager(manager), _loaded(true), _version(u"1.0")
{
    // Has to come before the empty-id case below, which calls into the manager.
    if (!manager)
        KVX_THROW(KVXCore::KVXInvalidArgumentException,
                  u"The content manager pointer cannot be NULL in the content constructor.",
                  "KVXToolkit::KVXContent::KVXContent");
    if (_contentId.isEmpty())
        _contentId = manager->getIDProvider()->next(true);
    href();
}

KVXContent::~KVXContent()
{
    // Within a destructor this call runs KVXContent's own unload, even if a derived class
    // overrides it. It has to happen here, since the maps hold plain pointers and would not delete
    // the elements themselves.
    unload();
    _notifyDelete();
}

void KVXContent::parseAttributeList(KVXXMLAttributes attributes)
{
    const char* function = "KVXToolkit::KVXContent::parseAttributeList";
    KVXXMLRequireAttributes(attributes, function);
    static const char* const kNames[] = {"href", "contentId"};
    KVXCore::KVXString href, id;
    // The index is the position in kNames, so 0 is "href" and 1 is "contentId". Values are
    // gathered in locals first, which leaves the content unchanged if a later step throws.
    KVXXMLReadAttributes(attributes, kKVXPrefixKVX, kNames, 2, [&](size_t index, const char* value) {
        (index == 0 ? href : id) = KVXCore::KVXString(value);
    });
    // The id is worked out from the name only when neither the attributes nor the constructor gave
    // one. For "abc.content.xml" the suffix is found at 3 and the id becomes "abc"; a name without
    // the suffix raises.
    if (!href.isEmpty() && id.isEmpty() && _contentId.isEmpty()) {
        const std::u16string text(static_cast<const KVXCore::KVXWChar*>(href), href.chars());
        const size_t at = text.find(kDocumentSuffix);
        if (at == std::u16string::npos)
            KVX_THROW(KVXCore::KVXUnexpectedException, u"The content ID could not be determined", function);
        id = KVXCore::KVXString(text.substr(0, at).c_str());
    }
    // The id is settled first: a manager may refuse it, and then nothing changes.
    if (!id.isEmpty())
        setContentId(id);
    if (!href.isEmpty())
        _href = href;
}

void KVXContent::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // Tested first, so the short reference wins if a caller sets both flags.
    if (flags & kKVXXMLManifest) {
        serializer.startElement(u"Content", u"kvx:");
        serializer.addAttribute(u"href", href());
        serializer.addAttribute(u"contentId", _contentId);
        serializer.addAttribute(u"mime", u"text/xml");
        serializer.endElement();
        return;
    }
    if (!(flags & kKVXXMLContent))
        return;
    // With version "1.0" this gives "KVX-Content:1.0", so setVersion changes the namespace as well
    // as the version attribute.
    KVXCore::KVXString namespaceValue(u"KVX-Content:");
    namespaceValue.append(_version);
    KVXCore::KVXString schemaLocation(namespaceValue);
    schemaLocation.append(u" ");
    schemaLocation.append(kSchemaLocation);
    serializer.startElement(u"Content", namespacePrefix(flags));
    serializer.addAttribute(u"kvx", namespaceValue, u"xmlns:");
    serializer.addAttribute(u"schemaLocation", schemaLocation, u"xmlns:");
    serializer.addAttribute(u"version", _version);
    writeSection(serializer, flags, u"SharedProperties", _sharedPropertySets);
    writeSection(serializer, flags, u"Classes", _classes);
    writeSection(serializer, flags, u"Features", _features);
    writeSection(serializer, flags, u"Entities", _entities);
    writeSection(serializer, flags, u"Objects", _objects);
    writeSection(serializer, flags, u"Groups", _groups);
    serializer.endElement();
}

// The name is built on the first call that finds an id and is then cached, which is why _href is
// mutable. A later setContentId does not rebuild it: a content named "a" and then renamed "b"
// still answers "a.content.xml". Without an id the result is empty and nothing is cached.
const KVXCore::KVXString& KVXContent::href() const
{
    if (_href.isEmpty() && !_contentId.isEmpty()) {
        _href = _contentId;
        _href.append(kDocumentSuffix);
    }
    return _href;
}

KVXCore::KVXInputStream* KVXContent::getInputStream()
{
    KVXPackageReader* reader = packageReader();
    return reader ? reader->extract(href(), false) : nullptr;
}

KVXCore::KVXUUID* KVXContent::getIDProvider()
{
    if (!_manager)
        KVX_THROW(KVXCore::KVXNullPointerException, u"ContentManager was not set for Content",
                  "KVXToolkit::KVXContent::getIDProvider");
    return _manager->getIDProvider();
}

void KVXContent::setContentId(const KVXCore::KVXString& id)
{
    if (id == _contentId)
        return;
    // The manager is told while contentId() still returns the old id, and it may throw; the
    // assignment comes last so that a refusal leaves the id as it was.
    if (_manager)
        _manager->_contentIdChanging(this, id);
    _contentId = id;
}

// A given id is used as it stands and needs no manager. Only an empty one goes to the id provider,
// which raises when no manager is set.
KVXCore::KVXString KVXContent::_newId(const KVXCore::KVXString& id)
{
    return id.isEmpty() ? KVXCore::KVXString(getIDProvider()->next(true)) : id;
}

// The element is made before the id is known to be free. The guard owns it until _hold succeeds,
// so a taken id or a throw deletes it. Null comes back only when no key could be had, which is why
// callers test the result before linking it.
template <typename Element, typename Make>
Element* KVXContent::_add(KVXCore::KVXStringKeySkipList<Element*>& map, const KVXCore::KVXString& id, Make make,
                          const char16_t* taken, const char* function)
{
    const KVXCore::KVXString key = _newId(id);
    if (key.isEmpty())
        return nullptr;
    KVXCore::KVXPointer<Element> element(allocated(make(key), function));
    if (!_hold(map, key, element.get(), false))
        KVX_THROW(KVXCore::KVXInvalidArgumentException, taken, function);
    return element.release();
}

KVXClass* KVXContent::addClass(KVXClass* baseClass, const KVXCore::KVXString& id)
{
    KVXClass* element = _add(
        _classes, id, [this](const KVXCore::KVXString& key) { return new (std::nothrow) KVXClass(key, this); },
        u"A class with the provided ID already exists", "KVXToolkit::KVXContent::addClass");
    // Linked only after registration, so a refused id never leaves a pointer to a deleted element
    // behind. The other add methods keep the same order.
    if (element && baseClass)
        element->addBaseClass(baseClass);
    return element;
}

KVXFeature* KVXContent::addFeature(KVXClass* element, const KVXCore::KVXString& id)
{
    KVXFeature* feature = _add(
        _features, id, [this](const KVXCore::KVXString& key) { return new (std::nothrow) KVXFeature(key, this); },
        u"A feature with the provided ID already exists", "KVXToolkit::KVXContent::addFeature");
    if (feature && element)
        feature->addClass(element);
    return feature;
}

KVXEntity* KVXContent::addEntity(KVXEntity* parent, const KVXCore::KVXString& id)
{
    KVXEntity* entity = _add(
        _entities, id, [this](const KVXCore::KVXString& key) { return new (std::nothrow) KVXEntity(key, this); },
        u"An entity with the provided ID already exists", "KVXToolkit::KVXContent::addEntity");
    // The new entity is linked to its parent in addition to being stored in _entities, so a lookup
    // by id finds it at any depth.
    if (entity && parent)
        parent->addChildEntity(entity);
    return entity;
}

KVXObject* KVXContent::addObject(KVXEntity* entity, KVXObject* parent, const KVXCore::KVXString& id)
{
    const char* function = "KVXToolkit::KVXContent::addObject";
    // Refused before an id is drawn for it.
    if (!entity)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Cannot create an object without a valid entity", function);
    KVXObject* object = _add(
        _objects, id,
        [this, entity](const KVXCore::KVXString& key) { return new (std::nothrow) KVXObject(key, entity, this); },
        u"An object with the provided ID already exists", function);
    // A child object also stays in _objects. That keeps it reachable by id, and it is why
    // writeSection has to pass over objects that have a parent.
    if (object && parent)
        parent->addChildObject(object);
    return object;
}

KVXGroup* KVXContent::addGroup(const KVXCore::KVXString& id)
{
    return _add(
        _groups, id, [this](const KVXCore::KVXString& key) { return new (std::nothrow) KVXGroup(key, this); },
        u"A group with the provided ID already exists", "KVXToolkit::KVXContent::addGroup");
}

KVXPropertySet* KVXContent::addSharedPropertySet(const KVXCore::KVXString& label, const KVXCore::KVXString& id)
{
    const char* function = "KVXToolkit::KVXContent::addSharedPropertySet";
    const KVXCore::KVXString key = _newId(id);
    if (key.isEmpty())
        return nullptr;
    KVXCore::KVXPointer<KVXPropertySet> set(allocated(new (std::nothrow) KVXPropertySet(label), function));
    set->setId(key);
    set->setContent(this);
    // Looked up before _hold overwrites the slot, as afterwards nothing would lead to the old set.
    KVXPropertySet* replaced = _held(_sharedPropertySets, key);
    if (replaced)
        _setAside.sets.push_back(replaced);
    // The old set is put aside first and taken back if _hold throws. In the reverse order, a
    // failing push_back would leave the old set in neither place, and unload would never delete
    // it.
    try {
        _hold(_sharedPropertySets, key, set.get(), true);
    } catch (...) {
        if (replaced)
            _setAside.sets.pop_back();
        throw;
    }
    return set.release();
}

KVXClass* KVXContent::findClass(const KVXCore::KVXString& id) const
{
    return _held(_classes, id);
}

KVXContentElement* KVXContent::findElement(const KVXCore::KVXString& id) const
{
    return _ids.findElement(id);
}

void KVXContent::unload()
{
    // Taken out of the maps first, so nothing can find an element that is
    // being deleted; entities and objects go together, without walking
    // their links one deletion at a time.
    std::vector<KVXClass*> classes = KVXValuesInIdOrder(_classes, kUnload);
    std::vector<KVXEntity*> entities = KVXValuesInIdOrder(_entities, kUnload);
    std::vector<KVXFeature*> features = KVXValuesInIdOrder(_features, kUnload);
    std::vector<KVXObject*> objects = KVXValuesInIdOrder(_objects, kUnload);
    std::vector<KVXGroup*> groups = KVXValuesInIdOrder(_groups, kUnload);
    std::vector<KVXPropertySet*> sets = KVXValuesInIdOrder(_sharedPropertySets, kUnload);
    // Elements that were replaced earlier are in no map any more. They are moved out here and
    // joined to the lists below, so that they are deleted together with the current ones.
    _SetAside aside;
    std::swap(aside, _setAside);
    _replaced.clear();
    classes.insert(classes.end(), aside.classes.begin(), aside.classes.end());
    entities.insert(entities.end(), aside.entities.begin(), aside.entities.end());
    features.insert(features.end(), aside.features.begin(), aside.features.end());
    objects.insert(objects.end(), aside.objects.begin(), aside.objects.end());
    groups.insert(groups.end(), aside.groups.begin(), aside.groups.end());
    sets.insert(sets.end(), aside.sets.begin(), aside.sets.end());
    // Instances are collected from the resource sets and not from _instances. The sets also hold
    // those without an id, and deleting from both would free the others twice.
    ResourceInstanceMap instances;
    instances.swap(_instancesByResource);
    _classes.clear();
    _entities.clear();
    _features.clear();
    _objects.clear();
    _groups.clear();
    _instances.clear();
    _sharedPropertySets.clear();
    _ids.clear();
    _deferredBaseClasses.clear();
    _deferredChildEntities.clear();
    _deferredGroupMembers.clear();
    _deferredPropertySets.clear();
    _mergeMapping.clear();

    for (KVXClass* element : classes)
        delete element;
    KVXEntity::DeleteAll(entities);
    for (KVXFeature* element : features)
        delete element;
    KVXObject::DeleteAll(objects);
    for (KVXGroup* element : groups)
        delete element;
    for (auto& resource : instances)
        for (KVXInstance* instance : resource.second)
            delete instance;
    for (KVXPropertySet* set : sets)
        delete set;
    // Also applies to a content created through a manager, which began as loaded.
    _loaded = false;
}

// Deletes the instance and frees its id, but only if the id still leads to this very instance and
// not to another one. The caller must already have taken it out of _instancesByResource.
void KVXContent::_dropInstance(KVXInstance* instance)
{
    if (_held(_instances, instance->id()) == instance)
        _letGo(_instances, instance->id());
    delete instance;
}

void KVXContent::unloadResource(const KVXCore::KVXString& resourceObjectId)
{
    auto found = _instancesByResource.find(resourceObjectId);
    if (found == _instancesByResource.end())
        return;
    std::set<KVXInstance*> instances;
    // The set is moved out and its entry erased before the first deletion, so the resource already
    // counts as not loaded while its instances go.
    instances.swap(found->second);
    _instancesByResource.erase(found);
    for (KVXInstance* instance : instances)
        _dropInstance(instance);
}

// What counts is the entry, not what is in it: a resource whose last instance was replaced through
// provideInstance still counts as loaded.
bool KVXContent::isResourceLoaded(const KVXCore::KVXString& resourceObjectId) const
{
    return _instancesByResource.count(resourceObjectId) != 0;
}

KVXInstance* KVXContent::provideInstance(KVXInstance* instance, const KVXCore::KVXString& renderableRef,
                                         const KVXCore::KVXString& resourceObjectId)
{
    if (!instance)
        return nullptr;
    // Ownership passes to this method at once. If no renderable is found, the guard deletes the
    // instance, and the caller must not touch it after the exception.
    KVXCore::KVXPointer<KVXInstance> held(instance);
    // Objects are tried before features, so an id used by both leads to the object.
    KVXRenderable* renderable = _held(_objects, renderableRef);
    if (!renderable)
        renderable = _held(_features, renderableRef);
    if (!renderable)
        KVX_THROW(KVXCore::KVXUnexpectedException, u"The renderable element for the instance could not be determined.",
                  "KVXToolkit::KVXContent::provideInstance");
    instance->setRenderable(renderable);
    std::set<KVXInstance*>& resource = _instancesByResource[resourceObjectId];
    if (!resource.insert(instance).second)
        return held.release(); // handed in twice: kept once
    // An instance without an id is kept by its resource only, so such
    // instances never take one another's place.
    if (!instance->id().isEmpty()) {
        KVXInstance* replaced = _held(_instances, instance->id());
        // Suppose one resource gave an instance "i7" and another now gives a different "i7". The
        // old one is taken out of the first resource's set and deleted, and the id then leads to
        // the new one. Left in that set, it would be deleted a second time by unload or
        // unloadResource.
        if (replaced && replaced != instance) {
            for (auto& entry : _instancesByResource)
                if (entry.second.erase(replaced))
                    break;
            delete replaced;
        }
        _hold(_instances, instance->id(), instance, true);
    }
    return held.release();
}

void KVXContent::_resetParse()
{
    KVXContentReader::_resetParse();
    // Only the index entries go, since the nested sets belong to their owners. The deferred lists
    // hold plain pointers to elements of the broken-off parse, so they are emptied to keep a later
    // parse from resolving against them. Elements already in the maps are left to unload.
    _ids.nestedSets.clear();
    _deferredBaseClasses.clear();
    _deferredChildEntities.clear();
    _deferredGroupMembers.clear();
    _deferredPropertySets.clear();
}

} // namespace KVXToolkit
