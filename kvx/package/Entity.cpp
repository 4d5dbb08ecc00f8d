/*
 * Links entities into a graph in which a child may have several parents, and each link is recorded
 * at both ends. Every end pairs an ordered list, which fixes the order of written references, with
 * a set that answers membership quickly. Only the child side is written out.
 */
#include "kvx/package/Entity.h"

#include "kvx/package/utility/IdList.h"
#include "kvx/package/writer/XMLSerializer.h"

#include <utility>

namespace KVXToolkit {

KVXEntity::KVXEntity(const KVXCore::KVXString& id, KVXContent* content) : KVXContentElement(id, content) {}

KVXEntity::~KVXEntity()
{
    EntityList children;
    EntityList parents;
    std::swap(children, _children);
    std::swap(parents, _parents);
    // An entity may be its own child; its lists were swapped out above, so it is skipped here.
    for (KVXEntity* child : children.elements())
        if (child != this)
            _unlink(child->_parents, child->_parentSet, this);
    for (KVXEntity* parent : parents.elements())
        if (parent != this)
            _unlink(parent->_children, parent->_childSet, this);
}

void KVXEntity::_unlink(EntityList& list, std::unordered_set<const KVXEntity*>& set, const KVXEntity* entity)
{
    // The list is searched only when the set held the entity, which keeps the two in step.
    if (set.erase(entity))
        list.erase(const_cast<KVXEntity*>(entity));
}

void KVXEntity::addChildEntity(KVXEntity* child)
{
    if (!child)
        return;
    // Each end is checked separately, so adding the same child twice changes nothing.
    if (child->_parentSet.insert(this).second)
        child->_parents.append(this);
    if (_childSet.insert(child).second)
        _children.append(child);
}

void KVXEntity::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (_startElement(serializer, flags, u"Entity"))
        serializer.endElement();
}

void KVXEntity::_serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXContentElement::_serializeAttributes(serializer, flags);
    serializer.addAttribute(u"entityRefs", KVXIdList(serializer, _children.elements()));
    serializer.addAttribute(u"classRefs", KVXIdList(serializer, _classes.elements()));
    serializer.addAttribute(u"featureRefs", KVXIdList(serializer, _features.elements()));
}

void KVXEntity::_collectAncestors(ElementList& out)
{
    // Ancestors come from the entity's classes, not from its parent entities.
    KVXAppendAncestors(_classes, out);
}

void KVXEntity::parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved)
{
    // Names and kinds pair up by index, so a new reference attribute needs an entry in both arrays
    // and a higher count in the call.
    static const char* const kNames[] = {"entityRefs", "classRefs", "featureRefs"};
    static const int32_t kKinds[] = {1, 2, 3};
    _parseElementAttributes(attributes, unresolved, "KVXToolkit::KVXEntity::parseAttributeList", kNames, kKinds, 3);
}

} // namespace KVXToolkit
