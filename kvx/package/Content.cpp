/*
 * Holds the elements of one content document in maps keyed by id, and owns them until unload
 * deletes them. A content built on a package reader starts unloaded; one built on a manager starts
 * loaded and can draw new ids from it. The add methods create an element, insert it and return a
 * pointer the content still owns. Instances arrive through provideInstance and are grouped by the
 * resource they came with, so one resource can be unloaded without the rest.
 */
#include "kvx/package/Content.h"

#include "kvx/package/Class.h"
#include "kvx/package/ContentManager.h"
#include "kvx/package/Entity.h"
#include "kvx/package/Feature.h"
#include "kvx/package/Group.h"
#include "kvx/package/Instance.h"
#include "kvx/package/Object.h"
#include "kvx/package/PropertySet.h"
#include "kvx/package/reader/PackageReader.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/Exception.h"
#include "kvxcore/Pointer.h"

#include <cstring>
#include <new>

namespace KVXToolkit {

namespace {

// Used in both directions: href() appends it to the id, and parseAttributeList cuts it off to get
// the id back.
const char16_t* const kDocumentSuffix = u".content.xml";

// The values of a map in key order.
template <typename Value>
std::vector<Value> valuesOf(const KVXCore::KVXStringKeySkipList<Value>& map)
{
    std::vector<Value> out;
    out.reserve(map.size());
    KVXCore::KVXPointer<typename KVXCore::KVXStringKeySkipList<Value>::ConstIterator> it(map.constIterator());
    // Thrown rather than returning an empty list, which unload would take for an empty map and so
    // lose the elements.
    if (!it)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate iterator", "KVXToolkit::KVXContent::unload");
    for (; it->valid(); it->next())
        out.push_back(it->value());
    return out;
}

// Gives null for an id that is not in the map, so it fits only maps whose values are pointers.
template <typename Value>
Value findIn(const KVXCore::KVXStringKeySkipList<Value>& map, const KVXCore::KVXString& id)
{
    const Value* found = map.find(id);
    return found ? *found : nullptr;
}

// Turns the null of a new (std::nothrow) into an exception that names the calling function.
template <typename Element>
Element* allocated(Element* element, const char* function)
{
    if (!element)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate content element", function);
    return element;
}

} // namespace

// There is no manager in this form, so getIDProvider throws, and the add methods work only when
// the caller passes an id.
KVXContent::KVXContent(KVXPackageReader* reader, const KVXCore::KVXString& contentId)
    : KVXContentReader(reader, KVXContentReader::kProvideAll),
      KVXContentResourceReader(reader, KVXContentResourceReader::kProvideAll), _contentId(contentId),
      _manager(nullptr), _loaded(false), _version(u"1.0")
{
    if (!reader)
        KVX_THROW(KVXCore::KVXInvalidArgumentException,
                  u"The package reader pointer cannot be NULL in the content constructor.",
                  "KVXToolkit::KVXContent::KVXContent");
    // Called for its side effect: it fixes _href from the id given here.
    if (!_contentId.isEmpty())
        href();
}

KVXContent::KVXContent(KVXContentManager* manager, const KVXCore::KVXString& contentId)
    : KVXContentReader(nullptr, KVXContentReader::kProvideAll),
      KVXContentResourceReader(nullptr, KVXContentResourceReader::kProvideAll), _contentId(contentId),
      _manager(manager), _loaded(true), _version(u"1.0")
{
    if (!manager)
        KVX_THROW(KVXCore::KVXInvalidArgumentException,
                  u"The content manager pointer cannot be NULL in the content constructor.",
                  "KVXToolkit::KVXContent::KVXContent");
    // The null test above must come first, since the id is drawn from the manager. With the id
    // settled, href() stores the matching path.
    if (_contentId.isEmpty())
        _contentId = manager->getIDProvider()->next(true);
    href();
}

KVXContent::~KVXContent()
{
    // The elements go before _notifyDelete is called, while this object's maps are still intact.
    unload();
    _notifyDelete();
}

void KVXContent::parseAttributeList(KVXXMLAttributes attributes)
{
    const char* function = "KVXToolkit::KVXContent::parseAttributeList";
    KVXXMLRequireAttributes(attributes, function);
    static const char* const kNames[] = {"href", "contentId"};
    KVXCore::KVXString href, id;
    // The index follows kNames: 0 is href, 1 is contentId. An attribute that is absent leaves its
    // string empty.
    KVXXMLReadAttributes(attributes, kKVXPrefixKVX, kNames, 2, [&](size_t index, const char* value) {
        (index == 0 ? href : id) = KVXCore::KVXString(value);
    });
    // The id is derived from the path only when neither the attribute nor this object has one:
    // "abc.content.xml" gives "abc". The cut is at the first occurrence of the suffix, and a path
    // without it is refused before any member has changed.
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
    // A path given explicitly replaces the one built from the id; without one the current path
    // stays.
    if (!href.isEmpty())
        _href = href;
}

void KVXContent::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // The manifest entry wins when flags are combined: it is written and the method returns before
    // the content flags are looked at. Those throw on their own, and with neither kind of flag
    // nothing is written.
    if (flags & kKVXXMLManifest) {
        serializer.startElement(u"Content", u"kvx:");
        serializer.addAttribute(u"href", href());
        serializer.addAttribute(u"contentId", _contentId);
        serializer.addAttribute(u"mime", u"text/xml");
        serializer.endElement();
        return;
    }
    if (flags & (kKVXXMLContent | kKVXXMLSectionContent))
        KVX_THROW(KVXCore::KVXNotImplementedException, u"Not supported", "KVXToolkit::KVXContent::serializeXML");
}

const KVXCore::KVXString& KVXContent::href() const
{
    // Built on first use and then kept, so a later change of the id does not change the path. With
    // no id either, the result is an empty string.
    if (_href.isEmpty() && !_contentId.isEmpty()) {
        _href = _contentId;
        _href.append(kDocumentSuffix);
    }
    return _href;
}

KVXCore::KVXInputStream* KVXContent::getInputStream()
{
    // Without a package reader there is nothing to extract from, and the caller gets null.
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
    // Setting the same id again returns before the manager is asked.
    if (id == _contentId)
        return;
    // The manager is told while _contentId still holds the old id; if it throws, the id stays as
    // it was.
    if (_manager)
        _manager->_contentIdChanging(this, id);
    _contentId = id;
}

KVXCore::KVXString KVXContent::_newId(const KVXCore::KVXString& id)
{
    // An id that was passed in is used as it is. Only an empty one needs the provider, which
    // throws when there is no manager.
    return id.isEmpty() ? KVXCore::KVXString(getIDProvider()->next(true)) : id;
}

template <typename Element, typename Make>
Element* KVXContent::_add(KVXCore::KVXStringKeySkipList<Element*>& map, const KVXCore::KVXString& id, Make make,
                          const char16_t* taken, const char* function)
{
    // Null is returned only if the provider itself hands out an empty id.
    const KVXCore::KVXString key = _newId(id);
    if (key.isEmpty())
        return nullptr;
    // The pointer holds the element until the map has accepted it, so an exception on the way does
    // not leak it. After release the map's entry is what unload deletes it by.
    KVXCore::KVXPointer<Element> element(allocated(make(key), function));
    // With false an existing entry is not overwritten; a taken id is reported as an invalid
    // argument.
    if (!map.insert(key, element.get(), false))
        KVX_THROW(KVXCore::KVXInvalidArgumentException, taken, function);
    return element.release();
}

KVXClass* KVXContent::addClass(KVXClass* baseClass, const KVXCore::KVXString& id)
{
    KVXClass* element = _add(
        _classes, id, [this](const KVXCore::KVXString& key) { return new (std::nothrow) KVXClass(key, this); },
        u"A class with the provided ID already exists", "KVXToolkit::KVXContent::addClass");
    // Linked only after the map has accepted the class. A null base means a class without one.
    if (element && baseClass)
        element->addBaseClass(baseClass);
    return element;
}

KVXFeature* KVXContent::addFeature(KVXClass* element, const KVXCore::KVXString& id)
{
    KVXFeature* feature = _add(
        _features, id, [this](const KVXCore::KVXString& key) { return new (std::nothrow) KVXFeature(key, this); },
        u"A feature with the provided ID already exists", "KVXToolkit::KVXContent::addFeature");
    // The feature is already kept under its id when it is linked to the class; without a class it
    // stands alone.
    if (feature && element)
        feature->addClass(element);
    return feature;
}

KVXEntity* KVXContent::addEntity(KVXEntity* parent, const KVXCore::KVXString& id)
{
    KVXEntity* entity = _add(
        _entities, id, [this](const KVXCore::KVXString& key) { return new (std::nothrow) KVXEntity(key, this); },
        u"An entity with the provided ID already exists", "KVXToolkit::KVXContent::addEntity");
    // The link is made from the parent's side; a null parent leaves the entity at the top.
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
    // The entity goes into the constructor, unlike the parent, which is optional and linked
    // afterwards.
    KVXObject* object = _add(
        _objects, id,
        [this, entity](const KVXCore::KVXString& key) { return new (std::nothrow) KVXObject(key, entity, this); },
        u"An object with the provided ID already exists", function);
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

// Unlike the other add methods, this one accepts an id already in use: the new set takes its place
// in the map. The old set moves to _replacedSets and lives until unload, so pointers handed out
// earlier stay valid.
KVXPropertySet* KVXContent::addSharedPropertySet(const KVXCore::KVXString& label, const KVXCore::KVXString& id)
{
    const char* function = "KVXToolkit::KVXContent::addSharedPropertySet";
    const KVXCore::KVXString key = _newId(id);
    if (key.isEmpty())
        return nullptr;
    KVXCore::KVXPointer<KVXPropertySet> set(allocated(new (std::nothrow) KVXPropertySet(label), function));
    set->setId(key);
    set->setContent(this);
    // Recorded before the insert: if push_back throws, the map is unchanged and the new set is
    // released by its pointer.
    KVXPropertySet* replaced = findIn(_sharedPropertySets, key);
    if (replaced)
        _replacedSets.push_back(replaced);
    try {
        _sharedPropertySets.insert(key, set.get(), true);
    } catch (...) {
        // The insert failed and the old set is still in the map, so it must leave the list again,
        // or unload would delete it twice.
        if (replaced)
            _replacedSets.pop_back();
        throw;
    }
    return set.release();
}

KVXClass* KVXContent::findClass(const KVXCore::KVXString& id) const
{
    return findIn(_classes, id);
}

// Ids are unique only within one map. If an object and a class share an id, the object is found,
// because the maps are searched in the order written here. Property sets and instances are not
// searched.
KVXContentElement* KVXContent::findElement(const KVXCore::KVXString& id) const
{
    if (KVXObject* object = findIn(_objects, id))
        return object;
    if (KVXGroup* group = findIn(_groups, id))
        return group;
    if (KVXEntity* entity = findIn(_entities, id))
        return entity;
    if (KVXFeature* feature = findIn(_features, id))
        return feature;
    return findIn(_classes, id);
}

void KVXContent::unload()
{
    // Taken out of the maps first, so nothing can find an element that is
    // being deleted; entities and objects go together, without walking
    // their links one deletion at a time.
    const std::vector<KVXClass*> classes = valuesOf(_classes);
    // valuesOf can throw, so all the copies are taken before the first map is cleared; a failure
    // up to here leaves the content as it was.
    const std::vector<KVXEntity*> entities = valuesOf(_entities);
    const std::vector<KVXFeature*> features = valuesOf(_features);
    const std::vector<KVXObject*> objects = valuesOf(_objects);
    const std::vector<KVXGroup*> groups = valuesOf(_groups);
    const std::vector<KVXPropertySet*> sets = valuesOf(_sharedPropertySets);
    std::vector<KVXPropertySet*> replaced;
    replaced.swap(_replacedSets);
    // The sets by resource are what instances are deleted from. _instances only finds them by id
    // and leaves out those without one, so it is just cleared below.
    ResourceInstanceMap instances;
    instances.swap(_instancesByResource);
    _classes.clear();
    _entities.clear();
    _features.clear();
    _objects.clear();
    _groups.clear();
    _instances.clear();
    _sharedPropertySets.clear();
    _propertySetsById.clear();
    _deferredBaseClasses.clear();
    _deferredChildEntities.clear();
    _deferredGroupMembers.clear();
    _deferredPropertySets.clear();
    _mergeMapping.clear();

    for (KVXClass* element : classes)
        delete element;
    // Takes the whole list at once, as KVXObject::DeleteAll does for the objects below.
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
    for (KVXPropertySet* set : replaced)
        delete set;
    // A second call finds the containers empty and deletes nothing, so the destructor may follow
    // an explicit unload.
    _loaded = false;
}

// Expects the instance to be out of its resource's set already, as unloadResource arranges.
void KVXContent::_dropInstance(KVXInstance* instance)
{
    // The entry is erased only if it points to this very instance, since another one may hold the
    // same id. This comes before the delete because the id is read from the instance.
    KVXInstance* const* held = _instances.find(instance->id());
    if (held && *held == instance)
        _instances.erase(instance->id());
    delete instance;
}

void KVXContent::unloadResource(const KVXCore::KVXString& resourceObjectId)
{
    auto found = _instancesByResource.find(resourceObjectId);
    if (found == _instancesByResource.end())
        return;
    // Swapped out and the entry erased before anything is deleted, so the resource no longer
    // counts as loaded while its instances go. An unknown resource id has already returned.
    std::set<KVXInstance*> instances;
    instances.swap(found->second);
    _instancesByResource.erase(found);
    for (KVXInstance* instance : instances)
        _dropInstance(instance);
}

bool KVXContent::isResourceLoaded(const KVXCore::KVXString& resourceObjectId) const
{
    // Goes by the entry, not by its contents: a resource whose instances were all replaced by
    // others keeps an empty set and still counts as loaded.
    return _instancesByResource.count(resourceObjectId) != 0;
}

KVXInstance* KVXContent::provideInstance(KVXInstance* instance, const KVXCore::KVXString& renderableRef,
                                         const KVXCore::KVXString& resourceObjectId)
{
    if (!instance)
        return nullptr;
    // Takes ownership at once, so an instance whose renderable is not found is released when the
    // exception leaves.
    KVXCore::KVXPointer<KVXInstance> held(instance);
    // Objects are tried before features, so an object wins when both have the referenced id.
    KVXRenderable* renderable = findIn(_objects, renderableRef);
    if (!renderable)
        renderable = findIn(_features, renderableRef);
    if (!renderable)
        KVX_THROW(KVXCore::KVXUnexpectedException, u"The renderable element for the instance could not be determined.",
                  "KVXToolkit::KVXContent::provideInstance");
    instance->setRenderable(renderable);
    // Creates the set on the first instance of a resource, which is what makes isResourceLoaded
    // answer true.
    std::set<KVXInstance*>& resource = _instancesByResource[resourceObjectId];
    if (!resource.insert(instance).second)
        return held.release(); // handed in twice: kept once
    // An instance without an id is kept by its resource only, so such
    // instances never take one another's place.
    if (!instance->id().isEmpty()) {
        // A newcomer with a known id replaces the old instance, even one from another resource.
        // The old one must leave its resource's set before it is deleted, or unloadResource would
        // delete it again.
        KVXInstance* const* previous = _instances.find(instance->id());
        if (previous && *previous != instance) {
            KVXInstance* replaced = *previous;
            for (auto& entry : _instancesByResource)
                if (entry.second.erase(replaced))
                    break;
            delete replaced;
        }
        // With true the entry is overwritten, so the id now leads to the new instance.
        _instances.insert(instance->id(), instance, true);
    }
    return held.release();
}

void KVXContent::_resetParse()
{
    // The base class resets its own state first. Only the tables of the parse are emptied after
    // it; elements already in the maps stay, and _mergeMapping is left to unload.
    KVXContentReader::_resetParse();
    _propertySetsById.clear();
    _deferredBaseClasses.clear();
    _deferredChildEntities.clear();
    _deferredGroupMembers.clear();
    _deferredPropertySets.clear();
}

void KVXContent::mergeContent(KVXContent*, bool)
{
    // Both arguments are ignored: any call ends in this exception and leaves the content
    // unchanged.
    KVX_THROW(KVXCore::KVXNotImplementedException, u"Not supported", "KVXToolkit::KVXContent::mergeContent");
}

} // namespace KVXToolkit
