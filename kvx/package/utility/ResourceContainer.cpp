#include "kvx/package/utility/ResourceContainer.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/Exception.h"

#include <iterator>
#include <new>
#include <vector>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXResourceContainer::_TextIndex::iterator KVXResourceContainer::_Range::current(const char* function) const
{
    if (_current == _last)
        KVX_THROW(KVXCore::KVXDoesNotExistException, u"No more elements", function);
    return _current;
}

void KVXResourceContainer::_Serializer::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    _container->_serialize(serializer, flags);
}

KVXResourceContainer::KVXResourceContainer() : _serializer(this) {}

KVXResourceContainer::~KVXResourceContainer()
{
    // The indexes go first: they key on texts of resources about to go.
    // Then one at a time, so that a resource deleted meanwhile by another's
    // deletion has already left the list through ownableDeleted.
    _byHref.clear();
    _byObjectId.clear();
    _byRole.clear();
    _byMime.clear();
    _parentLinks.clear();
    while (!_held.empty()) {
        KVXResource* resource = _held.front().resource;
        _forget(resource);
        if (resource->owner() == this)
            delete resource;
        else
            resource->unobserve(this);
    }
}

void KVXResourceContainer::ownershipReleased(KVXCore::KVXOwnable*) {}

void KVXResourceContainer::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    // Found by address, so nothing is asked of an object that is being taken
    // apart beyond the texts the indexes key on.
    auto found = _heldIndex.find(ownable);
    if (found != _heldIndex.end())
        _removeResource(found->second->resource, false);
}

bool KVXResourceContainer::holdsResource(const KVXResource* resource) const
{
    return resource && _heldIndex.count(static_cast<const KVXCore::KVXOwnable*>(resource)) != 0;
}

void KVXResourceContainer::_forget(KVXResource* resource)
{
    auto found = _heldIndex.find(static_cast<const KVXCore::KVXOwnable*>(resource));
    if (found == _heldIndex.end())
        return;
    _held.erase(found->second);
    _heldIndex.erase(found);
}

KVXResource* KVXResourceContainer::addResource(KVXResource* resource, bool own, bool replace, bool deleteReplaced,
                                               KVXResource* parent)
{
    if (!resource)
        return nullptr;
    if (own)
        resource->own(this);
    else
        resource->observe(this);
    if (resource->href().isEmpty())
        resource->setHref(_ids.next(true));

    KVXResource* displaced = nullptr;
    if (replace) {
        KVXResource** found = _byHref.find(resource->href());
        if (found && *found != resource) {
            displaced = *found;
            _removeResource(displaced, deleteReplaced);
        }
    }
    if (!holdsResource(resource)) {
        _held.push_back(_Held{resource, !resource->objectId().isEmpty()});
        _heldIndex.emplace(static_cast<const KVXCore::KVXOwnable*>(resource), std::prev(_held.end()));
    }
    _byHref.insert(resource->href(), resource, replace);
    if (!resource->objectId().isEmpty())
        _byObjectId.insert(resource->objectId(), resource, replace);
    _byRole.emplace(resource->role(), resource);
    _byMime.emplace(resource->mimeType(), resource);
    if (parent)
        _parentLinks.emplace(parent, resource);
    return displaced;
}

KVXResource* KVXResourceContainer::removeResource(KVXResource* resource, bool deleteResource)
{
    if (!resource)
        return nullptr;
    KVXResource* const* found = _byHref.find(resource->href());
    if (!found)
        return nullptr;
    // A resource held beside another of the same href may leave as well.
    if (*found != resource && !holdsResource(resource))
        KVX_THROW(KVXCore::KVXTypeMismatchException, u"Resource with matching HREF was found but was not the same object",
                  "KVXToolkit::KVXResourceContainer::removeResource");
    return _removeResource(resource, deleteResource);
}

KVXCore::KVXIterator<KVXResource*>* KVXResourceContainer::removeResourcesByRole(const KVXString& role,
                                                                                  bool deleteResources)
{
    _TextIndex::iterator first = _byRole.lower_bound(role);
    if (first == _byRole.end())
        return nullptr;
    // Copies of the pointers: the index entries they come from are erased.
    KVXCore::KVXCachingIterator<KVXResource*>* removed = new (std::nothrow) KVXCore::KVXCachingIterator<KVXResource*>(16);
    if (!removed)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate memory",
                  "KVXToolkit::KVXResourceContainer::removeResourcesByRole");
    try {
        for (_TextIndex::iterator last = _byRole.upper_bound(role); first != last; ++first)
            removed->add(first->second);
        for (removed->reset(); removed->valid(); removed->next())
            _removeResource(removed->get(), deleteResources);
    } catch (...) {
        delete removed;
        throw;
    }
    if (deleteResources) {
        delete removed;
        return nullptr;
    }
    return removed;
}

KVXResourceContainer::ResourceIterator* KVXResourceContainer::resourcesOfRole(const KVXString& role)
{
    std::pair<_TextIndex::iterator, _TextIndex::iterator> range = _byRole.equal_range(role);
    return new (std::nothrow) ResourceIterator(range.first, range.second);
}

KVXResourceContainer::ResourceKVIterator* KVXResourceContainer::allResourcesByRole()
{
    return new (std::nothrow) ResourceKVIterator(_byRole.begin(), _byRole.end());
}

KVXResourceContainer::ResourceIterator* KVXResourceContainer::resourcesOfMimeType(const KVXString& mimeType)
{
    std::pair<_TextIndex::iterator, _TextIndex::iterator> range = _byMime.equal_range(mimeType);
    return new (std::nothrow) ResourceIterator(range.first, range.second);
}

KVXResourceContainer::ResourceKVIterator* KVXResourceContainer::allResourcesByMimeType()
{
    return new (std::nothrow) ResourceKVIterator(_byMime.begin(), _byMime.end());
}

KVXResource* KVXResourceContainer::findResourceByHREF(const KVXString& href) const
{
    KVXResource* const* found = _byHref.find(href);
    return found ? *found : nullptr;
}

KVXResource* KVXResourceContainer::findResourceByObjectID(const KVXString& objectId) const
{
    if (objectId.isEmpty())
        return nullptr;
    KVXResource* const* found = _byObjectId.find(objectId);
    return found ? *found : nullptr;
}

void KVXResourceContainer::_eraseFirst(_TextIndex& index, const KVXString& key, KVXResource* resource)
{
    std::pair<_TextIndex::iterator, _TextIndex::iterator> range = index.equal_range(key);
    for (_TextIndex::iterator it = range.first; it != range.second; ++it) {
        if (it->second == resource) {
            index.erase(it);
            return;
        }
    }
}

void KVXResourceContainer::_promoteHref(const KVXString& href)
{
    for (const _Held& entry : _held) {
        if (entry.resource->href() == href) {
            _byHref.insert(entry.resource->href(), entry.resource, true);
            return;
        }
    }
}

void KVXResourceContainer::_promoteObjectId(const KVXString& objectId)
{
    for (const _Held& entry : _held) {
        if (entry.objectIdAtAdd && entry.resource->objectId() == objectId) {
            _byObjectId.insert(entry.resource->objectId(), entry.resource, true);
            return;
        }
    }
}

KVXResource* KVXResourceContainer::_removeResource(KVXResource* resource, bool deleteResource)
{
    if (!resource)
        return nullptr;
    _forget(resource);
    // An index entry leaves only when it holds this very resource; another
    // resource of the same text is not disturbed.
    KVXResource* const* byHref = _byHref.find(resource->href());
    if (byHref && *byHref == resource) {
        _byHref.erase(resource->href());
        _promoteHref(resource->href());
    }
    if (!resource->objectId().isEmpty()) {
        KVXResource* const* byObjectId = _byObjectId.find(resource->objectId());
        if (byObjectId && *byObjectId == resource) {
            _byObjectId.erase(resource->objectId());
            _promoteObjectId(resource->objectId());
        }
    }
    _eraseFirst(_byRole, resource->role(), resource);
    _eraseFirst(_byMime, resource->mimeType(), resource);
    _parentLinks.erase(resource);
    for (_ParentLinks::iterator it = _parentLinks.begin(); it != _parentLinks.end(); ++it) {
        if (it->second == resource) {
            _parentLinks.erase(it);
            break;
        }
    }
    if (resource->owner() == this) {
        if (deleteResource) {
            delete resource;
            return nullptr;
        }
        resource->disown(this, true);
    } else {
        resource->unobserve(this);
    }
    return resource;
}

void KVXResourceContainer::_serialize(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (flags & kKVXXMLManifest) {
        serializer.startElement(u"Toc", u"kvx:");
        for (_TextIndex::iterator it = _byRole.begin(); it != _byRole.end(); ++it) {
            KVXResource* resource = it->second;
            if (resource->role() != KVXResourceRole::kDescriptor) {
                resource->setPublishedName(_name, serializer.newObjectId(true));
                std::pair<_ParentLinks::iterator, _ParentLinks::iterator> children = _parentLinks.equal_range(resource);
                for (_ParentLinks::iterator child = children.first; child != children.second; ++child)
                    child->second->setParentResource(resource);
            }
            resource->serializeXML(serializer, flags);
        }
        serializer.endElement();
        return;
    }
    if (!(flags & kKVXXMLDescriptor) || _byRole.empty())
        return;
    if (_byRole.size() == 1 && _byRole.begin()->second->role() == KVXResourceRole::kDescriptor)
        return;
    serializer.startElement(u"Resources", _serializer.namespacePrefix(flags));
    for (_TextIndex::iterator it = _byRole.begin(); it != _byRole.end(); ++it)
        it->second->serializeXML(serializer, flags);
    serializer.endElement();
}

} // namespace KVXToolkit
