/*
 * Keeps a tree of objects, each standing for an entity, and writes it as nested elements. Every
 * child is in its parent's _children and points back through _parent, and the methods that change
 * one side change the other. The tree does not own its objects: deleting one leaves its children
 * alive without a parent.
 */
#include "kvx/package/content/Object.h"

#include "kvx/package/utility/GraphWalk.h"
#include "kvx/package/utility/IdList.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

#include <unordered_set>
#include <utility>

namespace KVXToolkit {

// An object made this way has no entity, and _serializeAttributes throws while that is so.
KVXObject::KVXObject() : _entity(nullptr), _parent(nullptr) {}

KVXObject::KVXObject(const KVXCore::KVXString& id, KVXEntity* entity, KVXContent* content)
    : KVXRenderable(id, content), _entity(entity), _parent(nullptr)
{
    if (id.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"An new object ID was not provided",
                  "KVXToolkit::KVXObject::KVXObject");
    if (!entity)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Objects cannot be created without a valid entity",
                  "KVXToolkit::KVXObject::KVXObject");
}

KVXObject::~KVXObject()
{
    if (_parent)
        _parent->_children.erase(this);
    // The children are moved to a local list, then cut loose so that none keeps a pointer to the
    // deleted object.
    ObjectList children;
    std::swap(children, _children);
    for (KVXObject* child : children.elements())
        child->_parent = nullptr;
}

void KVXObject::DeleteAll(const std::vector<KVXObject*>& objects)
{
    std::unordered_set<const KVXObject*> doomed;
    const std::vector<KVXObject*> unique = KVXDistinct(objects, doomed);
    for (KVXObject* object : unique) {
        // Only links to objects that stay need undoing on the far side; links within the doomed
        // set are simply dropped below.
        if (object->_parent && !doomed.count(object->_parent))
            object->_parent->removeChildObject(object);
        for (KVXObject* child : object->_children.elements())
            if (!doomed.count(child))
                child->_parent = nullptr;
        // Clearing both directions before any delete keeps the destructors from touching objects
        // deleted earlier in the second loop.
        object->_parent = nullptr;
        object->_children.clear();
    }
    for (KVXObject* object : unique)
        delete object;
}

bool KVXObject::hasAncestor(const KVXObject* object) const
{
    // The walk ends at a root, because addChildObject refuses links that would close a loop.
    for (const KVXObject* up = _parent; up; up = up->_parent)
        if (up == object)
            return true;
    return false;
}

void KVXObject::addChildObject(KVXObject* child)
{
    // Adding a present child again changes nothing, so it keeps its place in the order.
    if (!child || child->_parent == this)
        return;
    // Checked before anything changes, so a throw leaves the tree as it was. With A above B above
    // C, adding A under C walks from C to B to A, finds it and throws.
    if (child == this || hasAncestor(child))
        KVX_THROW(KVXCore::KVXInvalidArgumentException,
                  u"An object cannot become a child of itself or of one of its descendants",
                  "KVXToolkit::KVXObject::addChildObject");
    // An object has at most one parent, so it leaves the old one's list first.
    if (child->_parent)
        child->_parent->removeChildObject(child);
    child->_parent = this;
    _children.append(child);
}

bool KVXObject::removeChildObject(KVXObject* child)
{
    // A failed erase means the object is not a child here, and its _parent, which may name another
    // object, is left alone.
    if (!child || !_children.erase(child))
        return false;
    child->_parent = nullptr;
    return true;
}

void KVXObject::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!_startElement(serializer, flags, u"Object"))
        return;
    // Children are written before the element is closed, so the XML nesting mirrors the tree.
    for (KVXObject* child : _children.elements())
        child->serializeXML(serializer, flags);
    serializer.endElement();
}

void KVXObject::_serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXRenderable::_serializeAttributes(serializer, flags);
    if (!_entity)
        KVX_THROW(KVXCore::KVXNullPointerException, u"The entity reference in object should not be NULL",
                  "KVXToolkit::KVXObject::_serializeAttributes");
    // The generated id is kept on the entity, so other objects sharing it refer to the same id.
    if (_entity->id().isEmpty())
        _entity->setId(serializer.newObjectId(true));
    serializer.addAttribute(u"entityRef", _entity->id());
    serializer.addAttribute(u"featureRefs", KVXIdList(serializer, _features.elements()));
}

void KVXObject::_collectAncestors(ElementList& out)
{
    // Properties are inherited through the entity, not from the parent object.
    if (_entity)
        out.push_back(_entity);
}

void KVXObject::parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved)
{
    // Position links name to kind: "entityRef" gives 1 and "featureRefs" gives 2.
    static const char* const kNames[] = {"entityRef", "featureRefs"};
    static const int32_t kKinds[] = {1, 2};
    _parseElementAttributes(attributes, unresolved, "KVXToolkit::KVXObject::parseAttributeList", kNames, kKinds, 2);
}

} // namespace KVXToolkit
