#include "kvx/package/utility/PropertyContainer.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/Exception.h"
#include "kvxcore/Pointer.h"

#include <algorithm>
#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXPropertyContainer::KVXPropertyContainer(const KVXString& id) : _serializer(this), _id(id) {}

KVXPropertyContainer::~KVXPropertyContainer()
{
    std::vector<KVXProperty*> properties;
    properties.swap(_ordered);
    _byKey.clear();
    for (KVXProperty* p : properties) {
        if (p->owner() == this)
            delete p;
        else
            p->unobserve(this);
    }
    ContainerList owned;
    owned.swap(_owned);
    for (KVXPropertyContainer* c : owned)
        delete c;
}

void KVXPropertyContainer::ownershipReleased(KVXCore::KVXOwnable*) {}

void KVXPropertyContainer::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    if (KVXProperty* property = dynamic_cast<KVXProperty*>(ownable))
        _forget(property);
}

const KVXString& KVXPropertyContainer::id() const
{
    return _id;
}

void KVXPropertyContainer::setId(const KVXString& id)
{
    _id = id;
}

KVXProperty* KVXPropertyContainer::findProperty(const KVXString& name, const KVXString& category)
{
    KVXProperty** found = _byKey.find(category, name);
    return found ? *found : nullptr;
}

KVXPropertyContainer::PropertyKVIterator* KVXPropertyContainer::getProperties(const KVXString& category)
{
    if (category.isEmpty())
        return _byKey.iterator();
    return _byKey.iterator(category);
}

KVXPropertyContainer::PropertyIterator* KVXPropertyContainer::getPropertiesInOrder(const KVXString& category)
{
    if (category.isEmpty())
        return new (std::nothrow) KVXCore::KVXVectorIterator<KVXProperty*, KVXCore::KVXTK_STL_Allocator<KVXProperty*>>(
            _ordered);
    KVXCore::KVXPointer<KVXCore::KVXCachingIterator<KVXProperty*>> matching(
        new (std::nothrow) KVXCore::KVXCachingIterator<KVXProperty*>(16));
    if (!matching)
        return nullptr;
    for (KVXProperty* p : _ordered)
        if (p->category() == category)
            matching->add(p);
    return matching.release();
}

// Removes the key only when it holds this very property, and a chain that
// becomes empty with it, so that an absent category has no chain.
bool KVXPropertyContainer::_eraseKey(const KVXProperty* property)
{
    KVXProperty** stored = _byKey.find(property->category(), property->name());
    if (!stored || *stored != property || !_byKey.erase(property->category(), property->name()))
        return false;
    if (_byKey.size(property->category()) == 0)
        _byKey.erase(property->category());
    return true;
}

void KVXPropertyContainer::_dropOrdered(KVXProperty* property)
{
    _ordered.erase(std::remove(_ordered.begin(), _ordered.end(), property), _ordered.end());
}

void KVXPropertyContainer::_forget(KVXProperty* property)
{
    _eraseKey(property);
    _dropOrdered(property);
}

KVXProperty* KVXPropertyContainer::addProperty(const KVXString& name, const KVXString& value,
                                               const KVXString& category, const KVXString& type,
                                               const KVXString& units)
{
    return addProperty(new (std::nothrow) KVXProperty(name, value, category, type, units), true);
}

KVXProperty* KVXPropertyContainer::addProperty(KVXProperty* property, bool own)
{
    const char* function = "KVXToolkit::KVXPropertyContainer::addProperty";
    if (!property)
        KVX_THROW(KVXCore::KVXNullPointerException, u"Property was null", function);
    KVXCore::KVXPointer<KVXProperty> copy;
    if (!own) {
        copy.reset(new (std::nothrow) KVXProperty(*property));
        if (!copy)
            KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate new property", function);
        property = copy.get();
    }
    KVXProperty** stored = _byKey.find(property->category(), property->name());
    if (stored && *stored == property)
        return property;
    property->own(this);
    try {
        if (stored) {
            KVXProperty* old = *stored;
            if (!_eraseKey(old)) {
                copy.release();
                delete property;
                return nullptr;
            }
            _dropOrdered(old);
            // Only what this container owns is deleted; another owner keeps its own.
            if (old->owner() == this)
                delete old;
            else
                old->unobserve(this);
        }
        _byKey.insert(property->category(), property->name(), property, true);
        _ordered.push_back(property);
    } catch (...) {
        _forget(property);
        if (!copy)
            property->disown(this, true);
        throw;
    }
    copy.release();
    return property;
}

void KVXPropertyContainer::removeProperty(KVXProperty* property, bool deleteProperty)
{
    if (!property)
        KVX_THROW(KVXCore::KVXNullPointerException, u"Property was null",
                  "KVXToolkit::KVXPropertyContainer::removeProperty");
    KVXProperty** found = _byKey.find(property->category(), property->name());
    if (!found)
        return;
    KVXProperty* stored = *found;
    if (!_eraseKey(stored))
        return;
    _dropOrdered(stored);
    if (stored->owner() != this)
        stored->unobserve(this);
    else if (deleteProperty)
        delete stored;
    else
        stored->disown(this, true);
}

void KVXPropertyContainer::addPropertyContainer(KVXPropertyContainer* container)
{
    if (!container)
        KVX_THROW(KVXCore::KVXNullPointerException, u"Property container was null",
                  "KVXToolkit::KVXPropertyContainer::addPropertyContainer");
    _owned.push_back(container);
}

void KVXPropertyContainer::referencePropertyContainer(KVXPropertyContainer* container)
{
    _referenced.push_back(container);
}

void KVXPropertyContainer::getOwnedPropertyContainers(ContainerList& list)
{
    list.insert(list.end(), _owned.begin(), _owned.end());
}

void KVXPropertyContainer::getReferencedPropertyContainers(ContainerList& list)
{
    list.insert(list.end(), _referenced.begin(), _referenced.end());
}

void KVXPropertyContainer::getAllPropertyContainers(ContainerList& list)
{
    getOwnedPropertyContainers(list);
    getReferencedPropertyContainers(list);
}

void KVXPropertyContainer::removeOwnedPropertyContainers(ContainerList& list, bool keepAsReferences)
{
    list.insert(list.end(), _owned.begin(), _owned.end());
    if (keepAsReferences)
        _referenced.insert(_referenced.end(), _owned.begin(), _owned.end());
    _owned.clear();
}

void KVXPropertyContainer::removeReferencedPropertyContainers(ContainerList& list)
{
    list.insert(list.end(), _referenced.begin(), _referenced.end());
    _referenced.clear();
}

bool KVXPropertyContainer::removePropertyContainer(KVXPropertyContainer* container)
{
    for (ContainerList* list : {&_owned, &_referenced}) {
        for (size_t i = list->size(); i-- > 0;) {
            if ((*list)[i] == container) {
                list->erase(list->begin() + std::ptrdiff_t(i));
                return true;
            }
        }
    }
    return false;
}

void KVXPropertyContainer::removeAllPropertyContainers(ContainerList& list)
{
    removeOwnedPropertyContainers(list, false);
    removeReferencedPropertyContainers(list);
}

void KVXPropertyContainer::copyProperties(KVXPropertyContainer* source, bool takeOwned, bool keepReferencesInSource)
{
    // Copying a container into itself would replace what is being walked.
    if (!source || source == this)
        return;
    KVXCore::KVXPointer<PropertyKVIterator> properties(source->getProperties(KVXString()));
    if (properties)
        for (; properties->valid(); properties->next())
            addProperty(properties->value(), false);
    if (takeOwned) {
        ContainerList taken;
        source->removeOwnedPropertyContainers(taken, keepReferencesInSource);
        _owned.insert(_owned.end(), taken.begin(), taken.end());
        source->getReferencedPropertyContainers(_referenced);
    } else {
        source->getOwnedPropertyContainers(_referenced);
        source->getReferencedPropertyContainers(_referenced);
    }
}

KVXPropertyContainer* KVXPropertyContainer::findPropertyContainer(const KVXString& id) const
{
    if (id.isEmpty())
        return nullptr;
    for (KVXPropertyContainer* c : _owned)
        if (c->id() == id)
            return c;
    return nullptr;
}

void KVXPropertyContainer::_serialize(KVXXMLSerializer& serializer, uint32_t flags)
{
    for (KVXPropertyContainer* c : _owned)
        c->serializer().serializeXML(serializer, flags);
    if (_ordered.empty() && _referenced.empty())
        return;
    KVXString prefix;
    if (flags & (kKVXXMLDescriptor | kKVXXMLContent | kKVXXMLSectionContent))
        prefix = _serializer.namespacePrefix(flags);
    serializer.startElement(u"Properties", prefix);
    if (id().isEmpty())
        setId(serializer.newObjectId(true));
    serializer.addAttribute(u"id", id());
    KVXString refs;
    for (KVXPropertyContainer* c : _referenced) {
        if (c->id().isEmpty())
            c->setId(serializer.newObjectId(true));
        refs.append(c->id());
        refs.append(u" ");
    }
    serializer.addAttribute(u"refs", refs);
    for (KVXProperty* p : _ordered)
        p->serializeXML(serializer, flags);
    serializer.endElement();
}

} // namespace KVXToolkit
